/*
 * Carries out what plugins and property inspectors ask for keys, tracks whether a key's plugin is
 * available, and uploads the current profile's actions to the device. Handlers that target a key
 * walk the keys and stop at the first one they accept, matched by the key's own context or by its
 * inspector's. New titles, images and states are stored on the key at once, while drawing is
 * gathered by refreshChangedKey into one queued pass. Settings changed by one side are passed to
 * the other, and global settings are kept as JSON text under the plugin's folder name through
 * KVController.
 */
#include "canvas/KVActionCanvasWidget.h"

#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/KVTimer.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/KVController.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/UtilitiesMac.h"
#include "keys/KVKeyPictureComposer.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVDeviceAddress.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cmath>
#include <utility>

// Commands of plugins and property inspectors addressed to keys, plugin
// availability and the settings upload.

namespace {

const int kFeedbackTickMs = 1000;
// Compared with the time since the last command at each tick: with exact ticks, 5000 ms is still
// too short and the tick at 6000 ms ends the feedback.
const int kFeedbackLastsMs = 5001;
// Dynamic property on the feedback timer holding the time in milliseconds of the latest alert or
// OK command; checkFeedback measures from it.
const char *const kRestartedAtProperty = "restartedAt";
// Object name by which startFeedback finds the timer it created earlier on the same key.
const QString kFeedbackTimerName = QStringLiteral("warnOrOkFeedback");

// redrawChangedKey leaves keys with this action or the random one untouched.
const QString kRoutineUUID = QStringLiteral("com.brightwell.keyvane.multiactions.routine");
const QString kRandomUUID = QStringLiteral("com.brightwell.keyvane.multiactions.random");
// An action with this UUID refers to a child profile, whose actions sendSettingsToDevice uploads
// as a group of their own.
const QString kFolderUUID = QStringLiteral("com.brightwell.keyvane.profile.openchild");
// On three models the availability of this plugin follows the store's list even though it uses the
// private API; see isPluginHaveBeenDeleted.
const QString kObsPluginName = QStringLiteral("com.brightwell.keyvane.obsstudio.kvPlugin");
const QString kSettingsUploadModel = QStringLiteral("Keyvane[Q67]");

// Models whose pictures go to the device only while their view is in keystroke mode.
bool isModeModel(const QString &model)
{
    static const QStringList models = {QStringLiteral("Keyvane[Q275H]"), QStringLiteral("UX39Gd4"),
                                       QStringLiteral("VN-8261"), QStringLiteral("Keyvane[Q46H]"),
                                       QStringLiteral("Gm8")};
    return models.contains(model);
}

// Null once the manager's instance has been released, so callers must test the result before using
// it.
KVPluginManager *pluginManager()
{
    return KVPluginManager::isInstancePointerRelease() ? nullptr : KVPluginManager::instance();
}

QString pluginPathOf(const QString &actionUUID)
{
    KVPluginManager *manager = pluginManager();
    return manager ? manager->findPluginPathByUUID(actionUUID) : QString();
}

// Last component of a plugin path, which names the plugin's global settings entry:
// "/plugins/a.kvPlugin" gives "a.kvPlugin".
QString folderNameOf(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

// Each element one byte: a number's integer part modulo 256, anything else 0.
QList<unsigned char> lampBytes(const QJsonArray &array)
{
    QList<unsigned char> bytes;
    bytes.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isDouble()) {
            bytes.append(0);
            continue;
        }
        // 2.9 becomes 2, 300 becomes 44 and -1 becomes 255. The reduction is done on doubles
        // because converting one outside the int range straight to int is undefined.
        const double whole = std::trunc(value.toDouble());
        const double wrapped = std::fmod(whole, 256.0);
        // fmod keeps the sign of its first operand, so a negative remainder is lifted by 256 into
        // the byte range.
        const int byte = int(wrapped < 0 ? wrapped + 256.0 : wrapped);
        bytes.append(static_cast<unsigned char>(byte & 0xFF));
    }
    return bytes;
}

// Form in which an action is stored in an upload record; appendSettingsRecord writes it as compact
// JSON.
QJsonObject actionJson(const ActionData &action)
{
    return QJsonObject{{QStringLiteral("Position"), action.coordinates},
                       {QStringLiteral("Name"), action.Name},
                       {QStringLiteral("Settings"), action.Settings},
                       {QStringLiteral("State"), action.State},
                       {QStringLiteral("States"), action.States},
                       {QStringLiteral("UUID"), action.UUID}};
}

// Reports the key's present settings, position and state. Callers pass an inspector's context as
// target, or an empty one when the message is not meant for the inspector, so settings must be
// stored on the key before this is called.
void sendSettingsTo(const QString &target, KVActionCanvasLabel *key)
{
    KVPluginServer::instance()->didReceiveSettings(target, key->getActionUUID(), key->getContext(),
                                                   key->getCurrentDeviceUUID(), key->getSettings(),
                                                   key->getColumn(), key->getRow(), key->getState(),
                                                   key->isInMultiAction());
}

} // namespace

// ---- Registration -----------------------------------------------------------------------

void KVActionCanvasWidget::onRegisterPlugin(QString context)
{
    if (context.isEmpty())
        return;
    KVPluginServer *server = KVPluginServer::instance();
    // Iterating over a copy keeps both loops valid if the list of views changes during the calls;
    // the same views are told first of devices and later of appearing actions.
    const QList<KVDeviceDisplayWidget *> shownViews = views;
    for (KVDeviceDisplayWidget *view : shownViews) {
        // A view may have no device, or one whose HID connection is closed; neither is announced
        // to the plugin.
        KVDevice *device = view->getCurrentDevice();
        if (!device || !device->isHidDeviceOpen())
            continue;
        const QString model = device->getCurrentDeviceUUID();
        server->deviceDidConnect(context, model, KVCoreConfiguration::getDeviceInfoName(model));
    }
    // Lamp devices have no view and are announced by VID, PID and serial number instead of by
    // model.
    for (KVDevice *lamp : std::as_const(lampDevices)) {
        if (lamp && lamp->isHidDeviceOpen())
            server->deviceDidConnect(context, lamp->getVid(), lamp->getPid(), lamp->getSerialNumber());
    }

    KVPluginManager *manager = pluginManager();
    if (!manager)
        return;
    // The context given at registration also looks up the plugin's folder. Without a manager, a
    // folder or a manifest with actions, the plugin has still been told of the devices but no key
    // appears to it.
    const QString folder = manager->getPluginCode(context).pluginPath;
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return;
    const QJsonObject manifest = Utilities::getManifestJsonData(folder);
    const QJsonArray actions = manifest.value(QStringLiteral("Actions")).toArray();
    if (manifest.isEmpty() || actions.isEmpty())
        return;
    QStringList uuids;
    for (const QJsonValue &action : actions)
        uuids.append(action.toObject().value(QStringLiteral("UUID")).toString());
    // Sent after the device announcements, so the plugin knows the devices before it hears of keys
    // on them.
    for (KVDeviceDisplayWidget *view : shownViews)
        view->willAppear(uuids);
}

void KVActionCanvasWidget::onRegisterPropertyInspector(QString context)
{
    // An inspector is matched against the current view's keys alone, so nothing happens while no
    // view is current.
    if (context.isEmpty() || !currentView)
        return;
    KVDeviceDisplayWidget *view = currentView;
    // Comes before the loop, which compares the inspector contexts held by the keys with this one.
    view->propertyInspectorDidAppear(context);
    for (KVActionCanvasLabel *key : view->getKeySlots()) {
        if (!key->haveAction() || key->getPropertyInspectorContext() != context)
            continue;
        sendSettingsTo(context, key);
        KVPluginManager *manager = pluginManager();
        const QStringList applications =
            manager ? manager->getApplicationToMonitorByActionUUID(key->getActionUUID()) : QStringList();
        // Monitored applications that were running before the inspector registered are reported
        // now, since their launch has already passed.
        for (const QString &application : applications) {
            if (!application.isEmpty() && UtilitiesMac::applicationIsLaunched(application))
                KVPluginServer::instance()->applicationDidLaunch(context, application);
        }
        return;
    }
}

void KVActionCanvasWidget::onPropertyInspectorDidDisappear(QString context)
{
    if (currentView)
        currentView->propertyInspectorDidDisappear(context);
}

// ---- Titles, images and states ------------------------------------------------------------

void KVActionCanvasWidget::refreshChangedKey(KVActionCanvasLabel *key)
{
    // Title, image and state changes to one key before the queued pass runs put it in the list
    // once, so it is drawn once with the last values.
    if (!changedKeys.contains(key))
        changedKeys.append(key);
    if (changedKeysPosted)
        return;
    // The flag keeps a second pass from being posted while one is waiting; refreshChangedKeys
    // clears it.
    changedKeysPosted = true;
    QMetaObject::invokeMethod(this, &KVActionCanvasWidget::refreshChangedKeys, Qt::QueuedConnection);
}

void KVActionCanvasWidget::refreshChangedKeys()
{
    // Flag and list are reset before drawing, so a key that changes during the pass is listed anew
    // and gets a pass of its own.
    changedKeysPosted = false;
    const QList<QPointer<KVActionCanvasLabel>> keys = std::exchange(changedKeys, {});
    const KVKeyPictureComposer::Batch batch;
    for (const QPointer<KVActionCanvasLabel> &key : keys) {
        // A key destroyed between the request and this pass has become null and is skipped.
        if (key)
            redrawChangedKey(key);
    }
}

void KVActionCanvasWidget::redrawChangedKey(KVActionCanvasLabel *key)
{
    const QString uuid = key->getActionUUID();
    if (uuid == kRoutineUUID || uuid == kRandomUUID)
        return;
    // The picture is rebuilt before it is sent or offered to the choosing label, so both get the
    // new content.
    key->updateThisPixmap();
    const QString model = Utilities::getCurrentDevice();
    if (Utilities::isSoftwareSupportDevice(model)) {
        // Mode models receive the picture only if the current view allows sending; the others
        // receive it at once. The model tested is the selected device's, not one read from the
        // key.
        if (!isModeModel(model))
            key->sendThisPixmap();
        else if (currentView && currentView->canSendData())
            key->sendThisPixmap();
    }
    emit key->tryToUpdateChoosingLabelPixmap(key);
}

void KVActionCanvasWidget::reportRefusedPicture(KVActionCanvasLabel *key, const QString &reason)
{
    // Once per plugin action and key; the record stays small.
    const QString entry = key->getActionUUID() + QLatin1Char(' ') + key->getContext();
    if (refusedPictureKeys.contains(entry))
        return;
    // At 1024 entries the whole record is dropped, so memory stays bounded and a refusal reported
    // earlier may be logged once more.
    if (refusedPictureKeys.size() >= 1024)
        refusedPictureKeys.clear();
    refusedPictureKeys.insert(entry);
    qWarning().noquote() << QStringLiteral("Refused a plugin picture for %1 (%2): %3")
                                .arg(key->getActionUUID(), key->getContext(), reason);
}

void KVActionCanvasWidget::onSetTitle(QString context, QString title, int target, int state)
{
    // A key shows only the start of a title.
    const QString shown = KVKeyPictureComposer::shownTitle(title);
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        // Comparing the shortened text means that a repeated title, or one differing only beyond
        // the shown part, causes no redraw.
        if (!key->haveAction() || key->getContext() != context || key->getTmpDisplayString() == shown)
            continue;
        key->setTmpDisplayString(shown);
        key->setTarget(target);
        // A state of -1 means the command names none, and the key keeps its own.
        if (state != -1)
            key->setState(state);
        refreshChangedKey(key);
        return;
    }
}

void KVActionCanvasWidget::onSetImage(QString context, QString image, int target, int state)
{
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        if (!key->haveAction() || key->getContext() != context)
            continue;
        // Three inputs are told apart: text without the data:image prefix goes to setImage as it
        // is, an empty text clears the temporary picture, and a data URL must pass
        // acceptPluginPicture first.
        if (!image.isEmpty() && !image.startsWith(QLatin1String("data:image"))) {
            key->setImage(image);
        } else {
            QByteArray bytes;
            QString refusal;
            // A refused picture leaves the key as it was, including target and state, because the
            // return comes before any of them is set.
            if (!image.isEmpty() && !KVKeyPictureComposer::acceptPluginPicture(image, &bytes, &refusal)) {
                reportRefusedPicture(key, refusal);
                return;
            }
            // An animated picture is started in addition to storing its bytes, and only after the
            // data has been accepted.
            if (image.startsWith(QLatin1String("data:image/gif;base64,"), Qt::CaseInsensitive))
                key->tryToStartMotionGraphMovie(image);
            key->setTmpDisplayImageData(bytes);
        }
        key->setTarget(target);
        if (state != -1)
            key->setState(state);
        refreshChangedKey(key);
        return;
    }
}

void KVActionCanvasWidget::onSetState(QString context, int state)
{
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        // The state must be an index into the key's states: with two states, 0 and 1 are accepted
        // and 2 is ignored. The state already set causes no redraw.
        if (!key->haveAction() || key->getContext() != context || key->getState() == state || state < 0
            || state >= key->getStates().size())
            continue;
        key->setState(state);
        refreshChangedKey(key);
        return;
    }
}

// ---- Alert and OK feedback ---------------------------------------------------------------

void KVActionCanvasWidget::onShowAlert(QString context)
{
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        if (key->haveAction() && key->getContext() == context) {
            sendwarnning(key);
            return;
        }
    }
}

void KVActionCanvasWidget::onShowOk(QString context)
{
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        if (key->haveAction() && key->getContext() == context) {
            sendOk(key);
            return;
        }
    }
}

void KVActionCanvasWidget::sendwarnning(KVActionCanvasLabel *key)
{
    startFeedback(key, true);
}

void KVActionCanvasWidget::sendOk(KVActionCanvasLabel *key)
{
    startFeedback(key, false);
}

// Starts the alert or OK display on a key, or prolongs the one that is running. While one runs, a
// further command of either kind only moves its end; the kind shown stays that of the first.
void KVActionCanvasWidget::startFeedback(KVActionCanvasLabel *key, bool alert)
{
    if (!key)
        return;
    key->warnOrOkTimer.restart();
    // The feedback's timer belongs to the key, so a key destroyed meanwhile
    // ends the feedback without an upload; it keeps the time of the last command.
    KVTimer *timer = key->findChild<KVTimer *>(kFeedbackTimerName, Qt::FindDirectChildrenOnly);
    // Moves the end of a running feedback: a command 3000 ms after the first makes checkFeedback
    // count its 5001 ms from there.
    if (timer)
        timer->setProperty(kRestartedAtProperty, KVClock::nowMs());
    if (key->isWarnOrOkActive)
        return;
    key->isWarnOrOkActive = true;
    if (alert)
        key->isWarnActive = true;
    else
        key->isOkActive = true;

    if (!timer) {
        timer = new KVTimer(key);
        timer->setObjectName(kFeedbackTimerName);
    }
    timer->setProperty(kRestartedAtProperty, KVClock::nowMs());
    timer->setInterval(kFeedbackTickMs);
    timer->setSingleShot(false);
    // The timer is reused for later feedback, and its old connection holds the kind of the earlier
    // one. Without this, an OK after an alert would run both checks at each tick.
    disconnect(timer, &KVTimer::timeout, this, nullptr);
    // The raw pointers stay valid because the timer is a child of the key and dies with it, which
    // ends the connection.
    connect(timer, &KVTimer::timeout, this, [this, timer, key, alert] { checkFeedback(timer, key, alert); });
    timer->start();
    // Shown at once, even when nothing else redraws the key meanwhile.
    key->sendThisPixmap();
}

// Runs at each tick and does nothing until enough time has passed since the last command; then it
// clears the mark of the kind that was started and sends the key's picture again.
void KVActionCanvasWidget::checkFeedback(KVTimer *timer, KVActionCanvasLabel *key, bool alert)
{
    if (KVClock::nowMs() - timer->property(kRestartedAtProperty).toLongLong() < kFeedbackLastsMs)
        return;
    timer->stop();
    if (alert)
        key->isWarnActive = false;
    else
        key->isOkActive = false;
    // Sent after the mark is cleared, so that the picture is no longer drawn for an active alert
    // or OK.
    key->sendThisPixmap();
    key->isWarnOrOkActive = false;
}

// ---- Settings --------------------------------------------------------------------------------

void KVActionCanvasWidget::onGetSettings(QString context)
{
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        if (!key->haveAction())
            continue;
        // The context tells who asks: an inspector gets the answer at its own context, while a
        // request under the key's context is answered with an empty target.
        if (key->getPropertyInspectorContext() == context) {
            sendSettingsTo(context, key);
            return;
        }
        if (key->getContext() == context) {
            sendSettingsTo(QString(), key);
            return;
        }
    }
}

void KVActionCanvasWidget::onSetSettings(QString context, QJsonObject payload)
{
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        if (!key->haveAction())
            continue;
        const bool fromInspector = key->getPropertyInspectorContext() == context;
        if (!fromInspector && key->getContext() != context)
            continue;
        // Stored first, because sendSettingsTo reads the settings back from the key.
        key->setSettings(payload);
        // The side that made the change gets no echo: a change by the inspector is reported with
        // an empty target, any other goes to the inspector if the key has one.
        if (fromInspector)
            sendSettingsTo(QString(), key);
        else if (!key->getPropertyInspectorContext().isEmpty())
            sendSettingsTo(key->getPropertyInspectorContext(), key);
        return;
    }
}

void KVActionCanvasWidget::onSetPrivatePluginActionSettings(QString context, QJsonObject settings)
{
    // An empty context could match a key that has none yet, so it is turned away. Unlike
    // onSetSettings, this stores the settings without telling the other side.
    if (context.isEmpty())
        return;
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        if (key->haveAction() && key->getContext() == context) {
            key->setSettings(settings);
            return;
        }
    }
}

void KVActionCanvasWidget::onGetGlobalSettings(QString context)
{
    QString entry;
    bool matched = false;
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        // An inspector's context leads through its key's action to the plugin folder; any other
        // context is looked up below as that of a plugin. Both ways yield the name under which the
        // settings are stored.
        if (key->haveAction() && key->getPropertyInspectorContext() == context) {
            entry = folderNameOf(pluginPathOf(key->getActionUUID()));
            matched = true;
            break;
        }
    }
    if (!matched) {
        KVPluginManager *manager = pluginManager();
        entry = manager ? manager->getPluginCode(context).pluginName : QString();
    }
    if (entry.isEmpty())
        return;

    // Answered from the event loop, like a keychain job that completes later.
    QPointer<KVActionCanvasWidget> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, context, entry] {
            if (!self)
                return;
            bool found = false;
            const QString text = KVController::instance()->readKey(entry, &found);
            QJsonObject settings;
            // A missing entry is logged but still answered with an empty object, so the asker is
            // not left waiting.
            if (found)
                settings = QJsonDocument::fromJson(text.toUtf8()).object();
            else
                qCritical().noquote() << QStringLiteral("Read key failed: %1")
                                             .arg(QStringLiteral("The entry could not be read from the keychain"));
            // The call is queued, and the server may be gone by the time it runs; instance() is
            // used only if one exists.
            if (KVPluginServer::hasInstance())
                KVPluginServer::instance()->didReceiveGlobalSettings(context, settings);
        },
        Qt::QueuedConnection);
}

void KVActionCanvasWidget::onSetGlobalSettings(QString context, QJsonObject settings)
{
    // One compact text is written whichever branch below finds the plugin; the receivers get the
    // object itself.
    const QString text = QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    KVPluginServer *server = KVPluginServer::instance();
    KVPluginManager *manager = pluginManager();
    const QList<KVActionCanvasLabel *> keys = getAllActionCanvasLabel();
    for (KVActionCanvasLabel *key : keys) {
        if (!key->haveAction())
            continue;
        const bool fromInspector = key->getPropertyInspectorContext() == context;
        if (!fromInspector && key->getContext() != context)
            continue;
        const QString folder = pluginPathOf(key->getActionUUID());
        KVController::instance()->writeKey(folderNameOf(folder), text);
        // As in onSetSettings, the other side is informed: the plugin, found by its folder, when
        // the inspector wrote, otherwise the key's inspector if it has one.
        if (fromInspector) {
            const QString plugin = manager ? manager->getPluginCode(QString(), folder).pluginUUID : QString();
            if (!plugin.isEmpty())
                server->didReceiveGlobalSettings(plugin, settings);
        } else if (!key->getPropertyInspectorContext().isEmpty()) {
            server->didReceiveGlobalSettings(key->getPropertyInspectorContext(), settings);
        }
        return;
    }

    // Reached when no key matched, so the context can only be that of a plugin itself; if it is
    // unknown, nothing is stored.
    const PluginCode code = manager ? manager->getPluginCode(context) : PluginCode();
    if (code.pluginName.isEmpty())
        return;
    KVController::instance()->writeKey(code.pluginName, text);
    // Both paths are cleaned before comparison, so "a//b" and "a/b/" count as the same folder.
    const QString folder = QDir::cleanPath(code.pluginPath);
    for (KVActionCanvasLabel *key : keys) {
        if (!key->haveAction() || key->getPropertyInspectorContext().isEmpty())
            continue;
        if (QDir::cleanPath(pluginPathOf(key->getActionUUID())) != folder)
            continue;
        // The first key of this plugin with an inspector is told, and the search ends there.
        server->didReceiveGlobalSettings(key->getPropertyInspectorContext(), settings);
        return;
    }
}

void KVActionCanvasWidget::onSwitchToProfile(QString context, QString action, QString device, QString profile)
{
    Q_UNUSED(context);
    Q_UNUSED(action);
    Q_UNUSED(device);
    Q_UNUSED(profile);
}

// ---- Messages between a plugin, its inspector and devices ----------------------------------

void KVActionCanvasWidget::onSendToPropertyInspector(QString context, QString message, QString action)
{
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        // The plugin addresses the key by the action's context; onSendToPlugin is the mirror image
        // and matches the inspector's context. Both also require the action UUID and
        // isOnClickStyles to hold.
        if (key->haveAction() && key->isOnClickStyles() && key->getActionUUID() == action
            && key->getContext() == context) {
            key->sendToPropertyInspector(message);
            return;
        }
    }
}

void KVActionCanvasWidget::onSendToPlugin(QString context, QString message, QString action, QJsonObject payload)
{
    Q_UNUSED(payload);
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        if (key->haveAction() && key->isOnClickStyles() && key->getActionUUID() == action
            && key->getPropertyInspectorContext() == context) {
            key->sendToPlugin(message);
            return;
        }
    }
}

void KVActionCanvasWidget::onSendToDevice(QString context, QString action, QJsonObject payload)
{
    // The key is looked up first but needed only without a lampType; lamp devices are addressed by
    // VID and PID, whether or not a key matched.
    KVActionCanvasLabel *matched = nullptr;
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        if (key->haveAction() && key->getActionUUID() == action && key->getContext() == context) {
            matched = key;
            break;
        }
    }
    if (payload.value(QStringLiteral("controlType")).toString() != QLatin1String("lampControl"))
        return;
    const QString lampType = payload.value(QStringLiteral("lampType")).toString();
    const QString file = payload.value(QStringLiteral("lampControlFile")).toString();
    const QList<unsigned char> bytes = lampBytes(payload.value(QStringLiteral("lampControlArray")).toArray());

    // A lampType selects the lamp devices: those with the given VID and PID receive the commands,
    // and the key is left out even if none of them matches.
    if (!lampType.isEmpty()) {
        emit sigPrintLog(QStringLiteral("发送灯控的数据了  【】"));
        const QJsonObject device = payload.value(QStringLiteral("device")).toObject();
        const int vid = device.value(QStringLiteral("vid")).toInt(0);
        const int pid = device.value(QStringLiteral("pid")).toInt(0);
        const QList<KVDevice *> lamps = lampDevices;
        for (KVDevice *lamp : lamps) {
            if (!lamp || lamp->getVid() != vid || lamp->getPid() != pid)
                continue;
            emit sigPrintLog(QStringLiteral("找到pid vid了 %1 %2  【】").arg(vid).arg(pid));
            // File and bytes are independent: a payload with both sends two commands, the file
            // first, and one with neither sends nothing.
            if (!file.isEmpty())
                lamp->addLampControlCommand(file, false);
            if (!bytes.isEmpty())
                lamp->addLampControlCommand(bytes, false);
        }
        return;
    }
    if (!matched)
        return;
    if (!file.isEmpty())
        matched->sendToDevice(file);
    if (!bytes.isEmpty()) {
        matched->sendToDevice(bytes);
        emit sigPrintLog(QStringLiteral("发送灯控的数组 ") + QString::number(bytes.size()));
    }
}

void KVActionCanvasWidget::privatePluginActionWillAppear()
{
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        if (!key->haveAction())
            continue;
        const QString uuid = key->getActionUUID();
        // Keys whose plugin counts as removed on their device are not announced to the private
        // plugin actions.
        if (KVPluginManager::isPluginRemoved(key->getCurrentDeviceUUID(), uuid))
            continue;
        emit key->sigWillAppearForPrivatePluginAction(uuid, key->getContext(), key->getSettings());
    }
}

// ---- Plugin availability ---------------------------------------------------------------------

void KVActionCanvasWidget::isPluginHaveBeenDeleted(QString deviceUUID, QString kvPluginName, QString kvPluginPath)
{
    resetActionCanvasLabelClickState();
    // An empty deviceUUID stands for the keys of all devices.
    const QList<KVActionCanvasLabel *> keys =
        deviceUUID.isEmpty() ? getAllActionCanvasLabel() : getDeviceActionCanvasLabel(deviceUUID, QString());
    // Without a plugin name and path there is nothing to judge, so the keys are merely redrawn.
    if (kvPluginName.isEmpty() || kvPluginPath.isEmpty()) {
        for (KVActionCanvasLabel *key : keys)
            key->updateThisPixmap();
        return;
    }

    // Converted to native separators like the path it is compared with below, since a mixed
    // spelling would match no key.
    const QString folder = QDir::toNativeSeparators(kvPluginPath + "/" + kvPluginName);
    const bool exists = QFileInfo::exists(folder);
    QJsonObject manifest;
    if (exists) {
        if (KVPluginManager *manager = pluginManager()) {
            // Third-party data is tried first and private data only if that is empty. With
            // neither, or without a manager, the manifest stays empty and counts as having no
            // actions.
            manifest = manager->getThirdPartyPluginData(kvPluginName);
            if (manifest.isEmpty())
                manifest = manager->getPrivatePluginData(kvPluginName);
        }
    }
    const bool noActions = manifest.value(QStringLiteral("Actions")).toArray().isEmpty();
    const bool privateApi = manifest.value(QStringLiteral("PrivateAPI")).toBool(false);
    const QStringList storeModels = KVStoreCacheHandler::getDeviceArrayByPluginName(kvPluginName);

    for (KVActionCanvasLabel *key : keys) {
        const QString uuid = key->getActionData().UUID;
        if (uuid.isEmpty() || QDir::toNativeSeparators(pluginPathOf(uuid)) != folder)
            continue;
        // A missing folder means removed. With the folder present, a plugin without actions stays;
        // one without the private API must be in the store's list for the key's model; the OBS
        // plugin with the private API needs that on three models. Any other private plugin stays,
        // for instance on "Gm8", even if the store does not list it.
        bool removed = true;
        if (exists) {
            const QString model = key->getCurrentDeviceUUID();
            if (noActions)
                removed = false;
            else if (!privateApi && !storeModels.contains(model))
                removed = true;
            else if ((model == QLatin1String("Keyvane[Q275H]") || model == QLatin1String("UX39Gd4")
                      || model == QLatin1String("VN-8261"))
                     && kvPluginName == kObsPluginName && privateApi)
                removed = !storeModels.contains(model);
            else
                removed = false;
        }
        key->thePluginHaveBeenRemoved(removed, true);
    }
}

void KVActionCanvasWidget::onPluginLoaded(QString kvPluginName, QString kvPluginPath)
{
    if (kvPluginName.isEmpty() || kvPluginPath.isEmpty())
        return;
    const QString folder = QDir::toNativeSeparators(kvPluginPath + "/" + kvPluginName);
    // A plugin whose folder is not on disk cannot make its keys available again.
    if (!QFileInfo::exists(folder))
        return;
    for (KVActionCanvasLabel *key : getAllActionCanvasLabel()) {
        const QString uuid = key->getActionData().UUID;
        if (uuid.isEmpty() || QDir::toNativeSeparators(pluginPathOf(uuid)) != folder)
            continue;
        // This handler only lifts the removed mark; keys for which the plugin still counts as
        // removed keep theirs.
        if (!KVPluginManager::isPluginRemoved(key->getCurrentDeviceUUID(), uuid))
            key->thePluginHaveBeenRemoved(false, false);
    }
}

// ---- Settings upload -------------------------------------------------------------------------

void KVActionCanvasWidget::appendSettingsRecord(KVActionCanvasLabel *scratch, const ActionData &action, int group,
                                                QList<ImageStruct> &records)
{
    // The scratch key takes on the action so that its picture can be rendered; each call
    // overwrites the action of the one before.
    scratch->setActionData(action, false);
    ImageStruct record;
    record.type = 7;
    record.settingsGroup = group;
    record.settingsLocation = Utilities::getLocationByCoordinates(Utilities::getCurrentDevice(), action.coordinates);
    // The record is appended even without a picture, then with empty image data, so the action's
    // settings still reach the device.
    const QPixmap picture = scratch->getThisPixmap();
    if (!picture.isNull())
        record.imageData = DataFormatConversion::QPixmapToQByteArrayUseQBuffer(picture, "JPG", -1, false, 0.0);
    else
        emit sigPrintLog(QStringLiteral("无法获取图标数据"));
    record.settingsData = QJsonDocument(actionJson(action)).toJson(QJsonDocument::Compact);
    records.append(record);
}

void KVActionCanvasWidget::sendSettingsToDevice()
{
    // Settings are uploaded to this one model; for any other the call ends silently.
    if (Utilities::getCurrentDevice() != kSettingsUploadModel)
        return;
    LanguageUtilities *language = LanguageUtilities::instance();
    if (!currentView) {
        CustomMessageBox::showInformation(
            language, this, language->getTranslation(QStringLiteral("Tips"), QStringLiteral("提示")),
            language->getTranslation(QStringLiteral("MakeSureDeviceConnedted"), QStringLiteral("请确保已连接设备！")));
        return;
    }
    KVDevice *device = currentView->getCurrentDevice();
    if (!device || !device->isHidDeviceOpen())
        return;
    // One upload is prepared at a time.
    if (!settingsUploadMutex.tryLock())
        return;

    KVProfileManager *profiles = KVProfileManager::instance();
    const QString name = profiles->getCurrentMainKVProfileName();
    const QString path = profiles->getCurrentMainKVProfilePath();
    const QList<ActionData> actions = ActionData::listFromProfileData(profiles->getProfileData(name, path));
    if (actions.isEmpty()) {
        // Unlocked before the message is shown, so the mutex is not held while the user reads it.
        settingsUploadMutex.unlock();
        CustomMessageBox::showInformation(
            language, this, language->getTranslation(QStringLiteral("Tips"), QStringLiteral("提示")),
            language->getTranslation(QStringLiteral("PleaseSetOperations"),
                                     QStringLiteral("请先配置相关操作，再进行保存！")));
        return;
    }

    // Has no parent, so it must be deleted by hand below. It stays hidden and serves only to
    // render the pictures.
    auto *scratch = new KVActionCanvasLabel(device, nullptr);
    scratch->setLocation(-10086);
    scratch->hide();
    scratch->setCurrentProfileName(name);
    scratch->setCurrentProfilePath(path);
    scratch->setCurrentMainProfileName(name);
    scratch->setCurrentMainProfilePath(path);

    const QString model = Utilities::getCurrentDevice();
    QList<ImageStruct> records;
    for (const ActionData &action : actions) {
        // Actions of the main profile form group 1; a folder's own record comes directly before
        // those of its contents.
        appendSettingsRecord(scratch, action, 1, records);
        if (action.UUID != kFolderUUID)
            continue;
        // A folder without a child profile contributes only its own record.
        const QString folderName = action.Settings.value(QStringLiteral("ProfileUUID")).toString();
        if (folderName.isEmpty())
            continue;
        const QString folder = QDir::toNativeSeparators(path + "/" + "profiles" + "/" + folderName);
        const QList<ActionData> inner = ActionData::listFromProfileData(profiles->getProfileData(folderName, folder));
        // The group number ties the contents to their folder: a folder at location 3 has its
        // actions in group 4.
        const int group = Utilities::getLocationByCoordinates(model, action.coordinates) + 1;
        // Goes one level deep: a folder inside this one is uploaded as an action, but its contents
        // are not.
        for (const ActionData &child : inner)
            appendSettingsRecord(scratch, child, group, records);
    }
    // The last picture has been taken by now, and the deletion waits for the event loop.
    scratch->deleteLater();

    const QJsonDocument address = KVDeviceAddress::getDeviceAddress();
    // The address record is left out when no address is stored.
    if (!address.isEmpty()) {
        ImageStruct record;
        record.type = 10;
        record.settingsData = address.toJson(QJsonDocument::Compact);
        records.append(record);
    }
    // Must stay the last record, since it tells the device that the upload is finished.
    records.append(device->getUploadFinishedCommand());

    // The count covers the closing command and the address as well: two main actions, three in a
    // folder, an address and the closing command make 7. The signal goes out before the records
    // are handed over, so the dialog can be told of the upload before it starts.
    emit sigShowUploadProgressDialog(device, int(records.size()));
    device->insertSettings(records);
    // The mutex covers preparing and handing over the records; each return after tryLock succeeds
    // has to unlock it.
    settingsUploadMutex.unlock();
}
