#include "keys/KVActionCanvasLabel.h"

#include "KVLibrary/KVDevice.h"
#include "keys/KVKeyInteraction.h"
#include "editors/KVMultiActionListWidget.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidgetAction>

namespace {

const char *kBackToParent = "com.brightwell.keyvane.profile.backtoparent";
const char *kOpenChild = "com.brightwell.keyvane.profile.openchild";

QPoint roundedPosition(const QMouseEvent *event)
{
    const QPointF position = event->position();
    return QPoint(qRound(position.x()), qRound(position.y()));
}

// The property panel of the main window that holds the key's device view.
KVPropertyInspectorWidget *propertyPanelOf(KVDevice *device)
{
    QObject *view = device ? device->parent() : nullptr;
    auto *canvas = qobject_cast<QWidget *>(view ? view->parent() : nullptr);
    QWidget *mainWindow = canvas ? canvas->parentWidget() : nullptr;
    return mainWindow ? mainWindow->findChild<KVPropertyInspectorWidget *>() : nullptr;
}

QString menuText(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

// A menu entry shown greyed: a disabled widget action made of a label.
void addDisabledEntry(QMenu *menu, const QString &text)
{
    auto *action = new QWidgetAction(menu);
    auto *label = new QLabel(text);
    action->setDefaultWidget(label);
    action->setText(text);
    action->setEnabled(false);
    menu->addAction(action);
}

} // namespace

void KVActionCanvasLabel::mousePressEvent(QMouseEvent *event)
{
    doubleClicked = false;
    leftPressed = false;
    rightPressed = false;

    if (event->button() == Qt::RightButton) {
        rightPressed = true;
    } else if (event->button() == Qt::LeftButton) {
        leftPressed = true;
        if (!clickStyle) {
            changeStyles(true);
            clickStyle = true;
        }
        KVPropertyInspectorWidget *panel = propertyPanelOf(device);
        if (panel && panel->isMultiActionConfigWidgetShown()) {
            if (KVMultiActionListWidget *list = KVMultiActionListWidget::GetInstance())
                list->setActionCanvasLabel(this);
        }
        if (!actionData.UUID.isEmpty())
            emit sigShowActionPropertyInspectorWidget(this);
        else
            emit sigShowAddActionTipsWidget();
        emit sigControllerChanged(controller);
        pressPosition = roundedPosition(event);
    }
    event->accept();
}

void KVActionCanvasLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (actionData.UUID.isEmpty() || actionData.UUID == QLatin1String(kBackToParent) || !leftPressed)
        return;
    const QPoint position = roundedPosition(event);
    if ((position - pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;

    // The drag is made first: when the key goes while both wait for their
    // release, its children are deleted in creation order and the drag takes
    // its data along before the data's own turn.
    auto *drag = new QDrag(this);
    auto *mimeData = new QMimeData;
    mimeData->setParent(this);
    mimeData->setText(!fileInformation.targetFilePath.isEmpty() ? fileInformation.targetFilePath
                                                                : QStringLiteral("kvActionCanvasLabel"));
    drag->setMimeData(mimeData);
    if (!pixmap().isNull())
        drag->setPixmap(pixmap().scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    drag->setHotSpot(pressPosition);
    KVKeyInteraction::runDrag(drag, Qt::MoveAction);
    drag->deleteLater();
    mimeData->deleteLater();
}

void KVActionCanvasLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        doubleClicked = true;
    event->accept();
}

void KVActionCanvasLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (doubleClicked) {
        doubleClicked = false;
        const QString &uuid = actionData.UUID;
        if (uuid == QLatin1String(kBackToParent)) {
            emit doubleClickedReturnAction(actionData);
            emit sigShowSelectActionTipsWidget();
        } else if (uuid == QLatin1String(kOpenChild)) {
            emit doubleClickedFolderAction(actionData);
            emit sigShowSelectActionTipsWidget();
        } else if (uuid == QLatin1String("com.brightwell.keyvane.multiactions.routine")
                   || uuid == QLatin1String("com.brightwell.keyvane.multiactions.random")) {
            emit doubleClickedMultiAction(this);
        } else if (uuid == QLatin1String("com.brightwell.keyvane.system.KnobOperatingGroup")) {
            emit doubleClickedKnobOperatingGroupAction(this);
        } else if (uuid == QLatin1String("com.brightwell.keyvane.page.previous")) {
            emit sigPreviousPage();
        } else if (uuid == QLatin1String("com.brightwell.keyvane.page.next")) {
            emit sigNextPage();
        }
        return;
    }
    if (leftPressed) {
        leftPressed = false;
        return;
    }
    if (rightPressed) {
        rightPressed = false;
        if (actionData.UUID != QLatin1String(kBackToParent))
            showMenu();
    }
}

void KVActionCanvasLabel::keyPressEvent(QKeyEvent *event)
{
    if (actionData.UUID == QLatin1String(kBackToParent)) {
        QLabel::keyPressEvent(event);
        return;
    }
    if (clickStyle && event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        requestDeleteAction();
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier) {
        if (event->key() == Qt::Key_V) {
            if (havePasteData())
                myPaste();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_C) {
            if (!actionData.UUID.isEmpty())
                myCopy();
            event->accept();
            return;
        }
    }
    QLabel::keyPressEvent(event);
}

void KVActionCanvasLabel::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
}

void KVActionCanvasLabel::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
}

void KVActionCanvasLabel::requestDeleteAction()
{
    if (!Utilities::getShowQueryDeleteActionDialogFlag() || showQueryDeleteActionDialog())
        deleteAction();
}

void KVActionCanvasLabel::showMenu()
{
    QFile sheet(QStringLiteral(":/qss/QMenu.qss"));
    QString styleSheet;
    if (sheet.open(QIODevice::ReadOnly))
        styleSheet = QString::fromUtf8(sheet.readAll());

    auto *menu = new QMenu;
    menu->clear();
    menu->setStyleSheet(styleSheet);

    const bool canPaste = havePasteData();
    const bool hasAction = !actionData.UUID.isEmpty();
    const QString copyText = menuText("Copy", QStringLiteral("拷贝        Ctrl+C"));
    const QString pasteText = menuText("Paste", QStringLiteral("粘贴        Ctrl+V"));
    const QString deleteText = menuText("Delete", QStringLiteral("删除"));

    if (hasAction)
        menu->addAction(copyText, this, &KVActionCanvasLabel::copyAction);
    else
        addDisabledEntry(menu, copyText);
    if (canPaste)
        menu->addAction(pasteText, this, &KVActionCanvasLabel::pasteAction);
    else
        addDisabledEntry(menu, pasteText);
    if (hasAction) {
        menu->addSeparator();
        QAction *deleteEntry = menu->addAction(deleteText, this, &KVActionCanvasLabel::requestDeleteAction);
        deleteEntry->setFont(QFont());
    }

    KVKeyInteraction::runMenu(menu, QCursor::pos());
    menu->clear();
    menu->deleteLater();
}
