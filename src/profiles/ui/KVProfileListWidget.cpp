/*
 * Keeps profile rows whose icon path, name and binding are stored under item data roles, and
 * reports what the user does with them through signals. A left press is remembered as the start of
 * a drag; the drop is caught in the viewport's event filter, which moves the row itself and then
 * sends the old and new index. A right click opens a menu whose entries act on the current row.
 * Records and storage stay outside: receivers of the signals have to keep them in step with the
 * rows.
 */
#include "profiles/ui/KVProfileListWidget.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "keys/KVKeyInteraction.h"
#include "profiles/ui/KVProfileListWidgetItemDelegate.h"

#include <QCursor>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace {

// Turns null when the list is destroyed, so GetInstance does not return a dangling pointer; the
// list constructed last is the one returned.
QPointer<KVProfileListWidget> &instanceHandle()
{
    static QPointer<KVProfileListWidget> handle;
    return handle;
}

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), defaultText, QString());
}

} // namespace

KVProfileListWidget::KVProfileListWidget(QWidget *parent)
    : QListWidget(parent)
    , contextMenu(new QMenu)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setIconSize(QSize(40, 40));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(38, 38, 38));
    colours.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
    colours.setColor(QPalette::Text, QColor(230, 230, 230));
    setPalette(colours);
    setAlternatingRowColors(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    installEventFilter(this);
    // Drop events arrive at the viewport, not at the list, so eventFilter has to watch it to
    // handle them ahead of QListWidget.
    viewport()->installEventFilter(this);
    // A view does not own its delegate; the parent passed here is what gets it deleted.
    setItemDelegate(new KVProfileListWidgetItemDelegate(this));
    setStyleSheet(QStringLiteral(
        "QListWidget{color:rgb(230,230,230);background-color:rgb(45,45,45);border:none;padding:0px;}"
        "QScrollBar:vertical{max-width:10px;background:rgb(41,41,41);}"
        "QScrollBar::handle:vertical{min-height:30px;background:rgb(80,80,80);border-radius:3px;}"));
    contextMenu->setStyleSheet(QStringLiteral("QMenu{background-color:rgb(71,71,71);padding:4px;}"
                                              "QMenu::item{color:white;padding:6px;}"
                                              "QMenu::item:selected{background-color:rgb(0,120,255);}"));
    instanceHandle() = this;
}

// The menu was created without a parent, so it has to be released here. deleteLater puts that off
// until control is back in the event loop.
KVProfileListWidget::~KVProfileListWidget()
{
    contextMenu->clear();
    contextMenu->deleteLater();
}

KVProfileListWidget *KVProfileListWidget::GetInstance()
{
    return instanceHandle().data();
}

// The editable flag is needed for editItem to open an editor on the row. The name is stored under
// ProfileNameRole and not as the item's text, so it must be read through that role.
QListWidgetItem *KVProfileListWidget::makeItem(const QString &iconPath, const QString &name,
                                               const QString &appIdentifier) const
{
    auto *item = new QListWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setSizeHint(QSize(width(), itemHeight));
    item->setData(IconPathRole, iconPath);
    item->setData(ProfileNameRole, name);
    item->setData(AppIdentifierRole, appIdentifier);
    return item;
}

QListWidgetItem *KVProfileListWidget::addCustomItem(const QString &iconPath, const QString &name,
                                                    const QString &appIdentifier)
{
    QListWidgetItem *item = makeItem(iconPath, name, appIdentifier);
    addItem(item);
    return item;
}

QListWidgetItem *KVProfileListWidget::insertCustomItem(int row, const QString &iconPath, const QString &name,
                                                       const QString &appIdentifier)
{
    QListWidgetItem *item = makeItem(iconPath, name, appIdentifier);
    insertItem(row, item);
    return item;
}

void KVProfileListWidget::setAppIdentifier(QListWidgetItem *item, const QString &appIdentifier)
{
    if (!item)
        return;
    item->setData(AppIdentifierRole, appIdentifier);
    viewport()->update();
}

// Only passes the new name on; it is not written to ProfileNameRole here.
void KVProfileListWidget::editorTextChanged(QListWidgetItem *item, const QString &newName)
{
    if (item)
        emit sigProfileNameChanged(item, newName);
}

QStringList KVProfileListWidget::traverseItems() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names.append(item(i)->data(ProfileNameRole).toString());
    return names;
}

// The menu is refilled on each call, so the action pointers are valid for this run only. A result
// that matches none of the three does nothing.
void KVProfileListWidget::showItemMenu(const QPoint &globalPos)
{
    contextMenu->clear();
    QAction *rename = contextMenu->addAction(text("Rename", QStringLiteral("重命名")));
    QAction *remove = contextMenu->addAction(text("Delete", QStringLiteral("删除")));
    contextMenu->addSeparator();
    QAction *exportAction = contextMenu->addAction(text("Export", QStringLiteral("导出")));
    QAction *chosen = KVKeyInteraction::runMenu(contextMenu, globalPos);
    if (chosen == rename)
        onTriggeredRenameProfile();
    else if (chosen == remove)
        onTriggeredDeleteProfile();
    else if (chosen == exportAction)
        onTriggeredExportProfile();
}

void KVProfileListWidget::onTriggeredRenameProfile()
{
    if (QListWidgetItem *row = currentItem())
        editItem(row);
}

void KVProfileListWidget::onTriggeredDeleteProfile()
{
    emit sigRemoveProfile();
}

void KVProfileListWidget::onTriggeredExportProfile()
{
    emit sigExportProfile();
}

// Moves one row, the one under the last left press, even when several are selected. A drop below
// the last row moves it to the end, and `to` is the index after the move.
void KVProfileListWidget::handleItemDragAndDrop(QDropEvent *event)
{
    if (count() < 2) {
        setCurrentItem(nullptr);
        return;
    }
    // Rows as they stand on screen, scrolling included.
    QListWidgetItem *dragged = itemAt(pressPosition);
    if (!dragged)
        return;
    const int from = row(dragged);
    const QPoint drop = event->position().toPoint();
    QListWidgetItem *under = itemAt(drop);
    int to = 0;
    if (!under) {
        to = count() - 1;
    } else {
        const int target = row(under);
        if (target == from)
            return;
        // Taking the row out shifts the later ones up, hence the -1 when moving down. With 40
        // pixel rows, row 0 dropped on row 2 lands at 1 for an offset up to 20 and at 2 below
        // that; row 3 dropped on row 1 lands at 1 or 2.
        const bool before = drop.y() - visualItemRect(under).top() <= itemHeight / 2;
        if (from < target)
            to = before ? target - 1 : target;
        else
            to = before ? target : target + 1;
    }
    // Catches drops that change nothing, such as row 0 on the upper half of row 1.
    if (to == from)
        return;
    // The same item object goes back in, so pointers to it, such as the keys of the editor's
    // itemMap, stay valid. The signal follows the insertion, so receivers see the new order.
    QListWidgetItem *moved = takeItem(from);
    insertItem(to, moved);
    emit sigProfileItemPositionChanged(from, to);
    setCurrentItem(nullptr);
}

bool KVProfileListWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        handleItemDragAndDrop(drop);
        drop->accept();
        // Returning true keeps the event from QListWidget, which would otherwise carry out a drop
        // of its own.
        return true;
    }
    return QListWidget::eventFilter(watched, event);
}

void KVProfileListWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pressPosition = event->position().toPoint();
    QListWidget::mousePressEvent(event);
}

// The preceding press has already made the row under the pointer current, so the menu acts on that
// row.
void KVProfileListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        showItemMenu(QCursor::pos());
    QListWidget::mouseReleaseEvent(event);
}
