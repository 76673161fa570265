/*
 * Turns drag and drop events into changes of the edited key's step array. eventFilter() separates
 * rows of this list, which are reordered, from catalogue actions and canvas keys, which are
 * checked and then added as new steps. An added step is written into the array first, then
 * announced to the plugin by its index, and the rows are rebuilt last. Steps handed over whole
 * skip the event handling and join at the adding stage.
 */
#include "editors/KVMultiActionDefaultSettings.h"
#include "editors/KVMultiActionListWidget.h"
#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

// Steps dragged in from the action catalogue and from canvas keys, steps
// handed over whole, and rows dragged within the list.

namespace {

const char *kKnobGroup = "com.brightwell.keyvane.system.KnobOperatingGroup";
const char *kRoutine = "com.brightwell.keyvane.multiactions.routine";
const char *kKeyDragText = "kvActionCanvasLabel";

bool isHotkey(const QString &uuid)
{
    return uuid == QLatin1String("com.brightwell.keyvane.system.hotkey")
        || uuid == QLatin1String("com.brightwell.keyvane.system.super.hotkey")
        || uuid == QLatin1String("com.brightwell.keyvane.hardware.system.hotkey");
}

bool hasKnobHotkeyPicture(const QString &model)
{
    return model == QLatin1String("Vorsk-Wb8") || model == QLatin1String("UX37Wb8Y8")
        || model == QLatin1String("Vorsk-Wb8E");
}

bool isCatalogueDrag(const QMimeData *data)
{
    return data->objectName() == QLatin1String("kvAction");
}

// A key dragged on the device canvas; other data without a name (files,
// text from other programs) is no key.
bool isKeyDrag(const QMimeData *data)
{
    return (data->objectName().isEmpty() || data->objectName() == QLatin1String(kKeyDragText))
        && data->text() == QLatin1String(kKeyDragText);
}

} // namespace

// ---- Event routing -------------------------------------------------------------------------

bool KVMultiActionListWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this && watched != viewport())
        return QListWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QListWidget::eventFilter(watched, event);

    // Drag enter and drag move events derive from QDropEvent, so one pointer serves all three
    // types.
    auto *drop = static_cast<QDropEvent *>(event);
    // Other item views use the same format for their rows, so it only shows that rows are being
    // dragged; the source check below tells whether they come from this list.
    const QString ownFormat = model()->mimeTypes().value(0);
    const bool ownRows = drop->mimeData() && drop->mimeData()->hasFormat(ownFormat);
    QPoint position = drop->position().toPoint();
    // Events that reach the list itself are mapped to the viewport, because itemAt() and
    // visualItemRect() work in its coordinates.
    if (watched == this)
        position = viewport()->mapFrom(this, position);

    if (ownRows) {
        if (watched != viewport() || KVKeyInteraction::dragSource(drop) != this) {
            drop->ignore();
            return true;
        }
        // Returning true afterwards keeps the view's own drop handling away, which would move rows
        // without changing the array.
        if (type == QEvent::Drop)
            handleItemDragAndDrop(position);
        drop->acceptProposedAction();
        return true;
    }
    if (!drop->mimeData())
        return false;
    // A drop that is neither a catalogue action nor a key returns false and goes on to the watched
    // widget.
    if (type == QEvent::Drop)
        return handleExternalDrop(drop, position);
    // Only enter and move events get this far, so the cast holds. The answer is carried by the
    // event's accepted state, not by the return value.
    handleExternalDragEnter(static_cast<QDragMoveEvent *>(drop));
    return true;
}

// Unlike the base class, this removes no rows after a move: the order changes only through the
// array, in handleItemDragAndDrop().
void KVMultiActionListWidget::startDrag(Qt::DropActions supportedActions)
{
    QModelIndexList rows = selectedIndexes();
    if (rows.isEmpty() && currentIndex().isValid())
        rows << currentIndex();
    if (rows.isEmpty())
        return;
    auto *drag = new QDrag(this);
    // The model's own mime data carries the format by which eventFilter() recognises dragged rows.
    // The drag owns it.
    drag->setMimeData(model()->mimeData(rows));
    KVKeyInteraction::runDrag(drag, supportedActions);
    drag->deleteLater();
}

// ---- Drags from outside ----------------------------------------------------------------------

KVActionCanvasLabel *KVMultiActionListWidget::draggedKey(const QDropEvent *event) const
{
    if (!isKeyDrag(event->mimeData()))
        return nullptr;
    // The drag's source is preferred; if it is not a canvas key, the key last pressed is used,
    // which may be null.
    if (auto *source = qobject_cast<KVActionCanvasLabel *>(KVKeyInteraction::dragSource(event)))
        return source;
    return pressedCanvasLabel;
}

bool KVMultiActionListWidget::handleExternalDragEnter(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    bool accepted = false;
    if (isCatalogueDrag(data)) {
        accepted = mayBeStep(ActionData::fromJson(data->property("kvActionData").toJsonObject()));
    } else if (KVActionCanvasLabel *key = draggedKey(event)) {
        const QString uuid = key->getThisActionUUID();
        // For a key this only asks for an action that is not a routine. The manifest is consulted
        // at the drop, so a key accepted while hovering can still be refused there.
        accepted = !uuid.isEmpty() && uuid != QLatin1String(kRoutine);
    }
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
    return accepted;
}

bool KVMultiActionListWidget::handleExternalDrop(QDropEvent *event, const QPoint &viewportPosition)
{
    const QMimeData *data = event->mimeData();
    if (isCatalogueDrag(data)) {
        const ActionData action = ActionData::fromJson(data->property("kvActionData").toJsonObject());
        PluginData plugin = PluginData::fromManifest(data->property("kvPluginData").toJsonObject());
        plugin.kvPluginPath = data->property("kvPluginDirPath").toString();
        plugin.kvPluginName = data->property("kvPluginName").toString();
        if (mayBeStep(action)) {
            addMultiActionItem(plugin, action, viewportPosition);
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
        return true;
    }

    KVActionCanvasLabel *key = draggedKey(event);
    if (!key)
        return false;
    const ActionData action = key->getActionData();
    KVPluginManager *plugins = KVPluginManager::instance();
    // The plugin folder gives both parts: for "/plugins/demo" the name is "demo" and the path is
    // "/plugins". Third-party plugins are searched before private ones.
    const QString folder = plugins->findPluginPathByUUID(action.UUID);
    const QFileInfo folderInfo(folder);
    QJsonObject manifest = plugins->getThirdPartyPluginData(folderInfo.fileName());
    if (manifest.isEmpty())
        manifest = plugins->getPrivatePluginData(folderInfo.fileName());
    PluginData plugin = PluginData::fromManifest(manifest);
    plugin.kvPluginPath = folderInfo.absoluteDir().absolutePath();
    plugin.kvPluginName = folderInfo.fileName();
    const ActionData declared = ActionData::fromJson(plugins->findActionDataFromPluginByUUID(action.UUID));
    // Both the action stored in the key and the one declared in the plugin's manifest have to
    // allow it.
    if (!action.UUID.isEmpty() && action.UUID != QLatin1String(kRoutine) && mayBeStep(action)
        && mayBeStep(declared)) {
        addMultiActionItem(plugin, action, viewportPosition);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
    // A refused key is handled as well: the event is ignored but not passed on.
    return true;
}

// ---- Rows dragged within the list --------------------------------------------------------------

void KVMultiActionListWidget::handleItemDragAndDrop(const QPoint &viewportPosition)
{
    // One row has no other place to go, so the rows are only rebuilt.
    if (count() < 2 || !editedKey) {
        UpDateDelay();
        setCurrentItem(nullptr);
        return;
    }
    // The moved row is the one under the point where the mouse was pressed, not the selected one;
    // it is -1 if no row was there.
    const int source = row(itemAt(pressPosition));
    QListWidgetItem *targetRow = itemAt(viewportPosition);
    if (source < 0) {
        UpDateDelay();
        return;
    }
    // A place is a gap between rows, from 0 to count(). A drop below the last row keeps the end.
    int place = count();
    if (targetRow) {
        const int target = row(targetRow);
        if (target == source) {
            UpDateDelay();
            return;
        }
        const QRect rect = visualItemRect(targetRow);
        const int offset = viewportPosition.y() - rect.top();
        // With row 3 at 40 pixels high, an offset of 20 gives gap 3, before the row, and 21 gives
        // gap 4, after it.
        place = offset <= rect.height() / 2 ? target : target + 1;
    }
    // The gaps on either side of the source leave the order as it is: row 2 stays put for both 2
    // and 3.
    if (place == source || place == source + 1) {
        UpDateDelay();
        return;
    }
    // The second argument is the gap found above, which may equal count(), and not a row to
    // exchange with.
    swapMultiActionItemData(source, place);
    UpDateDelay();
    setCurrentItem(nullptr);
}

// ---- Adding steps ------------------------------------------------------------------------------

void KVMultiActionListWidget::useAddMultiActionItem(const PluginData &plugin, const ActionData &action,
                                                    QPoint position)
{
    addWholeMultiActionItem(plugin, action, position);
}

void KVMultiActionListWidget::addMultiActionItem(const PluginData &plugin, const ActionData &action,
                                                 QPoint position)
{
    Q_UNUSED(plugin)
    if (!editedKey)
        return;
    ActionData step = action;
    step.ActionID = KVProfileManager::instance()->getTheUniqueActionID();
    // The step starts from the default settings for its action, so a dragged canvas key passes on
    // its action but not its own settings.
    step.Settings = KVMultiActionDefaultSettings::forAction(step.UUID);
    step.Settings.insert(QStringLiteral("delay"), 1000);
    // The first state is replaced as a whole, so its other values go too. The check for an empty
    // list protects the access to element 0.
    if (isHotkey(step.UUID) && editedKey->getThisActionUUID() == QLatin1String(kKnobGroup)
        && hasKnobHotkeyPicture(editedKey->getCurrentDeviceUUID()) && !step.States.isEmpty())
        step.States[0] = QJsonObject{{"Image", "Images/Wb8_Knob_btn_custom_trigger_hotkey"}};
    const QJsonObject entry = Utilities::getActionDataObject(step);

    QListWidgetItem *under = itemAt(position);
    // A drop on a row inserts before it, whichever half was hit; a drop on empty space appends.
    int added = under ? row(under) : count();
    if (under)
        insertMultiActionItemData(added, entry);
    else
        addMultiActionItemData(entry);
    // count() comes from the rows and the index must fit the array, so it is limited to the last
    // step there.
    added = qMin(added, int(editedKey->getMultiActionData().size()) - 1);
    announceNewStep(added, step.UUID, true);
    raiseKnobGroupIndex();
    UpDateDelay();
}

// Keeps the settings it is given except for the delay, and appends wherever the position is. The
// index addressed before is kept, so this does not redirect the editor.
void KVMultiActionListWidget::addWholeMultiActionItem(const PluginData &plugin, const ActionData &action,
                                                      QPoint position)
{
    Q_UNUSED(plugin)
    Q_UNUSED(position)
    if (!editedKey)
        return;
    ActionData step = action;
    step.Settings.insert(QStringLiteral("delay"), 1000);
    step.ActionID = KVProfileManager::instance()->getTheUniqueActionID();
    addMultiActionItemData(Utilities::getActionDataObject(step));
    announceNewStep(int(editedKey->getMultiActionData().size()) - 1, step.UUID, false);
    raiseKnobGroupIndex();
    UpDateDelay();
}

void KVMultiActionListWidget::announceNewStep(int row, const QString &actionUUID, bool moveItemIndex)
{
    // A stand-in row until the rebuild, so the new step can be current.
    insertItem(row, new QListWidgetItem);
    setCurrentRow(row);
    int &itemIndex = editedKey->multiActionItemIndex;
    const int kept = itemIndex;
    itemIndex = row;
    editedKey->willAppear();
    editedKey->titleParametersDidChange();
    if (moveItemIndex)
        emit sigMultiActionCurrentItemChanged(row, actionUUID);
    else
        itemIndex = kept >= row ? kept + 1 : kept;
}

void KVMultiActionListWidget::raiseKnobGroupIndex()
{
    if (editedKey->getThisActionUUID() != QLatin1String(kKnobGroup))
        return;
    QJsonObject settings = editedKey->getThisSettings();
    // An Index of -1, left when the group was emptied, or a missing one becomes 0, so the knob has
    // a step again; 2 stays 2.
    settings.insert(QStringLiteral("Index"), qMax(0, settings.value(QLatin1String("Index")).toInt(0)));
    editedKey->setThisSettings(settings);
    editedKey->tryToStopMotionGraphMovie();
    editedKey->sendThisPixmap();
}
