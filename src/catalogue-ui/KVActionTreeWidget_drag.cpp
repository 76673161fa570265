/*
 * Handles the mouse on the catalogue: a left press toggles a category or arms a drag on an action
 * row, and a right press on an action row opens its menu. The press is kept in the members that
 * resetPressState clears; moving far enough then calls startDrag, while a release or an ignored
 * drop disarms it.
 */
#include "catalogue-ui/KVActionTreeWidget.h"

#include "KVCommon/src/KVClock.h"
#include "keys/KVKeyInteraction.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

void KVActionTreeWidget::resetPressState()
{
    pressArmed = false;
    pressPosition = QPoint(0, 0);
    pressedItem = nullptr;
    pressedItemRect = QRect();
}

bool KVActionTreeWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        // The second press of a quick pair arrives as a double click, so it has to act like a
        // press or fast clicks on a category would be lost.
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint position = mouse->position().toPoint();
            QTreeWidgetItem *item = itemAt(position);
            if (!item)
                break;
            const bool isCategory = item->data(0, IsCategoryRole).toBool();
            if (mouse->button() == Qt::RightButton && !isCategory) {
                KVClock::singleShot(0, this, [this, item] {
                    // The row may have gone meanwhile (an uninstall, an update).
                    for (int i = 0; i < topLevelItemCount(); ++i) {
                        // Compares addresses only, so the item is not read unless it is found in
                        // the tree.
                        if (topLevelItem(i)->indexOfChild(item) >= 0) {
                            showRightClickMenu(item, QCursor::pos());
                            return;
                        }
                    }
                });
            } else if (mouse->button() == Qt::LeftButton && isCategory) {
                item->setExpanded(!item->isExpanded());
                item->setData(0, CategoryExpandedRole, item->isExpanded());
                viewport()->update();
            } else if (mouse->button() == Qt::LeftButton) {
                pressArmed = true;
                pressPosition = position;
                pressedItem = itemAt(position);
                pressedItemRect = visualRect(indexAt(position));
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            resetPressState();
            break;
        case QEvent::MouseMove: {
            if (!pressArmed || !pressedItem || pressedItem->data(0, IsCategoryRole).toBool())
                break;
            const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
            // With a drag distance of 10, a move by (6, 3) counts 9 and waits, while (6, 4) counts
            // 10 and starts the drag.
            if ((position - pressPosition).manhattanLength() < QApplication::startDragDistance())
                break;
            startDrag();
            break;
        }
        default:
            break;
        }
    }
    // No case above consumes the event, so the view can still do its own work with it.
    return QAbstractItemView::eventFilter(watched, event);
}

void KVActionTreeWidget::startDrag()
{
    auto *drag = new QDrag(this);
    auto *mimeData = new QMimeData;
    // The row's data travels as object properties, not as MIME formats, so it reaches only drop
    // targets in this process that read these names. The drag takes ownership of mimeData below.
    mimeData->setObjectName(QStringLiteral("kvAction"));
    mimeData->setProperty("kvActionData", pressedItem->data(0, ActionObjectRole).toJsonObject());
    mimeData->setProperty("kvPluginData", pressedItem->data(0, PluginManifestRole).toJsonObject());
    mimeData->setProperty("kvPluginDirPath", pressedItem->data(0, PluginsDirRole).toString());
    mimeData->setProperty("kvPluginName", pressedItem->data(0, PluginFolderRole).toString());
    drag->setMimeData(mimeData);
    const QPixmap pixmap = grab(pressedItemRect);
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    const Qt::DropAction result = KVKeyInteraction::runDrag(drag, Qt::MoveAction);
    drag->deleteLater();
    if (result == Qt::IgnoreAction)
        resetPressState();
}
