/*
 * Turns mouse, keyboard and drag events on a key into selection, signals, menus and drags. A press
 * records the button and position, a move uses them to decide whether a drag starts, and the
 * release opens the menu or carries out a double click. Drops are handed to dropHandler, and the
 * action is read through keyData.
 */
#include "keys/KVActionCanvasLabel.h"

#include "editors/KVMultiActionListWidget.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "keys/KVKeyInteraction.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {

const char *kBackToParent = "com.brightwell.keyvane.profile.backtoparent";
const char *kOpenChild = "com.brightwell.keyvane.profile.openchild";

// Rounds to the nearest pixel rather than cutting off: 10.6, 3.2 becomes 11, 3. Press and move
// both use it, so their difference is consistent.
QPoint roundedPosition(const QMouseEvent *event)
{
    const QPointF position = event->position();
    return QPoint(qRound(position.x()), qRound(position.y()));
}

} // namespace

void KVActionCanvasLabel::setPropertyInspectorWidget(KVPropertyInspectorWidget *panel)
{
    propertyInspector = panel;
}

void KVActionCanvasLabel::setMultiActionListWidget(KVMultiActionListWidget *list)
{
    multiActionList = list;
}

void KVActionCanvasLabel::mousePressEvent(QMouseEvent *event)
{
    // Each press starts from a clean state, so a flag left over from an earlier gesture cannot
    // affect this one.
    doubleClicked = false;
    leftPressed = false;
    rightPressed = false;

    if (event->button() == Qt::RightButton) {
        rightPressed = true;
    } else if (event->button() == Qt::LeftButton) {
        leftPressed = true;
        showSelected();
        // While the inspector shows the multi-action configuration, its step list has to follow
        // the selected key. The shared list instance serves when none was set on this key.
        if (propertyInspector && propertyInspector->isMultiActionConfigWidgetShown()) {
            KVMultiActionListWidget *list =
                multiActionList ? multiActionList.data() : KVMultiActionListWidget::GetInstance();
            if (list)
                list->setActionCanvasLabel(this);
        }
        if (!keyData.action().UUID.isEmpty())
            emit sigShowActionPropertyInspectorWidget(this);
        else
            emit sigShowAddActionTipsWidget();
        emit sigControllerChanged(keyData.getController());
        // The position serves twice during a later move: as the origin for the drag distance and
        // as the hot spot of the drag picture.
        pressPosition = roundedPosition(event);
    }
    event->accept();
}

void KVActionCanvasLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QString &uuid = keyData.action().UUID;
    // Empty keys and the back-to-parent key cannot be dragged, nor can a key whose greyedNoDragOut
    // is set.
    if (uuid.isEmpty() || uuid == QLatin1String(kBackToParent) || !leftPressed || greyedNoDragOut)
        return;
    const QPoint position = roundedPosition(event);
    // The distance is |dx| + |dy|. With a start distance of 10, a move by (6, 3) is still a click
    // and one by (6, 4) starts the drag.
    if ((position - pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;

    // The drag is made first: when the key goes while both wait for their
    // release, its children are deleted in creation order and the drag takes
    // its data along before the data's own turn.
    auto *drag = new QDrag(this);
    auto *mimeData = new QMimeData;
    // The parent is how the receiving key finds the source: keyDrop casts the mime data's parent
    // back to a key. Without it the drop ends with no exchange.
    mimeData->setParent(this);
    const QString filePath = keyData.fileInformation().targetFilePath;
    mimeData->setText(!filePath.isEmpty() ? filePath : QStringLiteral("kvActionCanvasLabel"));
    drag->setMimeData(mimeData);
    // Scaling to the widget's size keeps the picture in the same coordinates as pressPosition, so
    // it sits under the cursor where it was grabbed.
    if (!pixmap().isNull())
        drag->setPixmap(pixmap().scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    drag->setHotSpot(pressPosition);
    KVKeyInteraction::runDrag(drag, Qt::MoveAction);
    // The drag must be released before its data. QDrag owns the mime data and deletes it, which
    // also cancels the data's own pending deletion; in the reverse order the drag would delete it
    // a second time.
    drag->deleteLater();
    mimeData->deleteLater();
}

void KVActionCanvasLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only marks the double click; the release that follows acts on it. The first click's release
    // has already cleared leftPressed, so moving the mouse in between starts no drag.
    if (event->button() == Qt::LeftButton)
        doubleClicked = true;
    event->accept();
}

void KVActionCanvasLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (doubleClicked) {
        doubleClicked = false;
        // Works on a copy because receivers of the signals below may change the key's action while
        // uuid still refers to it.
        const ActionData action = keyData.getActionData();
        const QString &uuid = action.UUID;
        if (uuid == QLatin1String(kBackToParent)) {
            emit doubleClickedReturnAction(action);
            emit sigShowSelectActionTipsWidget();
        } else if (uuid == QLatin1String(kOpenChild)) {
            emit doubleClickedFolderAction(action);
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
    // A left release has nothing more to do, since selection and inspector were handled at the
    // press.
    if (leftPressed) {
        leftPressed = false;
        return;
    }
    if (rightPressed) {
        rightPressed = false;
        // The menu opens on release, not on press, and is withheld from the back-to-parent key and
        // from keys with greyedNoReleaseMenu set.
        if (keyData.action().UUID != QLatin1String(kBackToParent) && !greyedNoReleaseMenu)
            showMenu();
    }
}

void KVActionCanvasLabel::keyPressEvent(QKeyEvent *event)
{
    // The back-to-parent key takes no shortcut at all, so it cannot be deleted, copied or pasted
    // over from the keyboard.
    if (keyData.action().UUID == QLatin1String(kBackToParent)) {
        QLabel::keyPressEvent(event);
        return;
    }
    // Deleting needs clickStyle and no modifier. The comparison is exact, so Shift+Delete goes on
    // to QLabel.
    if (clickStyle && event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        requestDeleteAction();
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier) {
        if (event->key() == Qt::Key_V) {
            // Ctrl+V is accepted even with nothing to paste, which keeps it from travelling on to
            // the parent widget; Ctrl+C on an empty key behaves the same.
            if (havePasteData())
                myPaste();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_C) {
            if (!keyData.action().UUID.isEmpty())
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

// ---- Drag and drop ------------------------------------------------------------------

void KVActionCanvasLabel::dragEnterEvent(QDragEnterEvent *event)
{
    // The handler takes a non-const pointer while the event offers only a const one.
    auto *mimeData = const_cast<QMimeData *>(event->mimeData());
    if (dropHandler.acceptDrag(mimeData, KVKeyInteraction::dragSource(event)))
        event->accept();
    else
        event->ignore();
}

void KVActionCanvasLabel::dropEvent(QDropEvent *event)
{
    dropHandler.drop(event);
}

QString KVActionCanvasLabel::fileUrlToPath(const QString &text)
{
    return KVKeyDropHandler::fileUrlToPath(text);
}

bool KVActionCanvasLabel::isSoundboardFile(const QString &path)
{
    return KVKeyDropHandler::isSoundboardFile(path);
}
