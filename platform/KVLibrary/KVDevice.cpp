/*
 * Hands pictures and commands to a virtual keypad from one writer thread and brings its reports
 * back as signals. Callers append batches to m_pending through queue(), which posts a drain() to
 * m_worker; drain() delivers display records directly and passes uploads and settings to
 * runUpload(), which reports progress. m_mutex guards the keypad pointer and the pending list,
 * while the open flag, brightness and upload generation are atomics. Commands are accepted only
 * after openHidDevice() has succeeded, and closing is itself queued so that it follows earlier
 * commands.
 */
#include "KVLibrary/KVDevice.h"

#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"

#include <QDebug>
#include <QJsonObject>
#include <QThread>

// The worker has no parent because moveToThread() refuses an object that has one; the destructor
// deletes both it and the thread. The thread's event loop runs the functors posted to the worker
// one after another.
KVDevice::KVDevice(LanguageUtilities *, QObject *parent)
    : QObject(parent)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("KVDeviceWriter"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

// Takes the keypad away and empties the list first, so that a drain() still running finds no
// further batch to send.
KVDevice::~KVDevice()
{
    VirtualKeypad *keypad;
    {
        QMutexLocker lock(&m_mutex);
        keypad = m_keypad;
        m_keypad = nullptr;
        m_pending.clear();
    }
    m_open = 0;
    if (keypad)
        keypad->unbind(this);
    // The worker may be deleted from here only once its thread has ended. Since wait() blocks
    // until then, a device must not be destroyed on its own write thread.
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

// Queues even when called on the write thread, so work runs in posting order and not inside the
// caller. The keypad's callbacks rely on this, as they arrive with its mutex held.
void KVDevice::onWorker(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_worker, std::move(work), Qt::QueuedConnection);
}

// ---- identity ----

void KVDevice::setSoftwareUUID(const QString &softwareUUID)
{
    QMutexLocker lock(&m_mutex);
    m_softwareUUID = softwareUUID;
}

QString KVDevice::getSoftwareUUID() const
{
    QMutexLocker lock(&m_mutex);
    return m_softwareUUID;
}

void KVDevice::setCurrentDeviceUUID(const QString &deviceUUID)
{
    QMutexLocker lock(&m_mutex);
    m_deviceUUID = deviceUUID;
}

QString KVDevice::getCurrentDeviceUUID() const
{
    QMutexLocker lock(&m_mutex);
    return m_deviceUUID;
}

void KVDevice::setMaxPacketSubtractLenght(int length)
{
    QMutexLocker lock(&m_mutex);
    m_packetSubtract = length;
}

int KVDevice::getVid() const
{
    QMutexLocker lock(&m_mutex);
    return m_vid;
}

int KVDevice::getPid() const
{
    QMutexLocker lock(&m_mutex);
    return m_pid;
}

QString KVDevice::getSerialNumber() const
{
    QMutexLocker lock(&m_mutex);
    return m_serial;
}

QString KVDevice::getFirmwareVersion() const
{
    return getHardwareFirmwareVersion();
}

QString KVDevice::getHardwareFirmwareVersion() const
{
    VirtualKeypad *keypad;
    {
        QMutexLocker lock(&m_mutex);
        keypad = m_keypad;
    }
    // Never call the keypad under the device's lock (the keypad calls back under its own).
    return keypad ? keypad->firmwareVersion() : QString();
}

QJsonArray KVDevice::getAllConnectedDevices()
{
    QJsonArray devices;
    for (VirtualKeypad *keypad : VirtualDeviceRegistry::instance()->keypads()) {
        devices.append(QJsonObject{{QStringLiteral("VID"), keypad->vid()},
                                   {QStringLiteral("PID"), keypad->pid()},
                                   {QStringLiteral("SerialNumber"), keypad->serialNumber()}});
    }
    return devices;
}

bool KVDevice::findDevice(int vid, int pid)
{
    return VirtualDeviceRegistry::instance()->find(vid, pid) != nullptr;
}

void KVDevice::debugHidDeviceInformation(int vid, int pid)
{
    const auto keypads = VirtualDeviceRegistry::instance()->keypads();
    int count = 0;
    for (VirtualKeypad *keypad : keypads) {
        if (keypad->vid() != vid || keypad->pid() != pid)
            continue;
        ++count;
        qInfo().noquote() << QStringLiteral("Virtual HID device %1:%2 serial %3 firmware %4 %5")
                                 .arg(vid, 4, 16, QLatin1Char('0'))
                                 .arg(pid, 4, 16, QLatin1Char('0'))
                                 .arg(keypad->serialNumber(), keypad->firmwareVersion(),
                                      keypad->isOpen() ? QStringLiteral("open") : QStringLiteral("closed"));
    }
    if (!count)
        qInfo().noquote() << QStringLiteral("No HID device %1:%2 attached")
                                 .arg(vid, 4, 16, QLatin1Char('0'))
                                 .arg(pid, 4, 16, QLatin1Char('0'));
}

// ---- connection ----

namespace {
// The keypad a device object has open, read under its lock; the caller talks
// to it after the lock is released (the keypad calls back under its own).
VirtualKeypad *openKeypad(QMutex &mutex, const QAtomicInt &open, VirtualKeypad *const &keypad)
{
    // The pointer comes in by reference so that it is read only under the lock. While a close is
    // pending, m_open is already 0 but m_keypad still set; the result is then null.
    QMutexLocker lock(&mutex);
    return open.loadRelaxed() ? keypad : nullptr;
}
} // namespace

// Finds the keypad, closes a different one that is open, binds the new one and then stores it in
// the members. False means that no keypad matched or that the bind was refused; in the second case
// the former keypad has already been given up.
bool KVDevice::openHidDevice(int vid, int pid, const QString &serialNumber)
{
    VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->find(vid, pid, serialNumber);
    if (!keypad) {
        qInfo().noquote() << QStringLiteral("No HID device %1:%2 %3 to open")
                                 .arg(vid, 4, 16, QLatin1Char('0'))
                                 .arg(pid, 4, 16, QLatin1Char('0'))
                                 .arg(serialNumber);
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (m_open.loadRelaxed() && m_keypad == keypad)
            return true;
    }
    if (isHidDeviceOpen())
        closeHidDevice();
    if (!keypad->bind(this)) {
        qWarning() << "HID device" << vid << pid << "is already open elsewhere";
        return false;
    }
    const bool screenOn = keypad->isScreenOn();
    {
        QMutexLocker lock(&m_mutex);
        m_keypad = keypad;
        m_vid = vid;
        m_pid = pid;
        m_serial = keypad->serialNumber();
        m_screenOn = screenOn;
    }
    // Later relative steps start from the level the keypad reports, not from the default of 80.
    m_brightness = keypad->brightness();
    m_open = 1;
    onWorker([this] {
        emit sigPrintLog(QStringLiteral("HID device opened, write thread started"));
        emit sigWriteThreadHasStarted();
    });
    return true;
}

bool KVDevice::openHidDevice(int vid, int pid, const QString &serialNumber, int, int, unsigned char)
{
    return openHidDevice(vid, pid, serialNumber);
}

VirtualKeypad *KVDevice::virtualKeypad() const
{
    QMutexLocker lock(&m_mutex);
    return m_keypad;
}

bool KVDevice::isHidDeviceOpen() const
{
    return m_open.loadRelaxed() != 0;
}

// Closes in two steps: clearing m_open makes queue() refuse new commands at once, while m_keypad
// stays set until the posted step runs behind the drains posted earlier. A second call finds
// m_open at 0 and does nothing.
void KVDevice::closeHidDevice()
{
    VirtualKeypad *keypad;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_open.loadRelaxed())
            return;
        keypad = m_keypad;
        m_open = 0;
    }
    // Commands already queued still reach the keypad before it lets go.
    onWorker([this, keypad] {
        {
            // A keypad opened again before this step ran must stay bound. If another one took its
            // place, m_keypad is left alone and the old one is still unbound.
            QMutexLocker lock(&m_mutex);
            if (m_keypad == keypad && m_open.loadRelaxed())
                return; // reopened meanwhile
            if (m_keypad == keypad)
                m_keypad = nullptr;
        }
        if (keypad)
            keypad->unbind(this);
        emit sigClosedHidDeviceConnection(QStringLiteral("HID device closed"));
    });
}

void KVDevice::unplugged()
{
    // Called by the keypad with its own lock held: no call back into it.
    {
        QMutexLocker lock(&m_mutex);
        m_keypad = nullptr;
        m_pending.clear();
    }
    // The exchange returns the former value, so these notices go out only if the device was still
    // open. After closeHidDevice() the flag is already 0, and that close reports itself.
    if (m_open.fetchAndStoreOrdered(0)) {
        onWorker([this] {
            emit sigSoftwareNotification(this, QStringLiteral("The device was disconnected"));
            emit sigClosedHidDeviceConnection(QStringLiteral("HID device removed"));
        });
    }
}

void KVDevice::sendWakeUpScreenPack()
{
    queueCommand(WakeUpScreenCommand);
}

void KVDevice::sendScreenOffPack()
{
    queueCommand(ScreenOffCommand);
}

void KVDevice::sendDisconnectCommand()
{
    queueCommand(DisconnectCommand);
}

// A value of -1 sends the stored time again, while other values replace it: after 300000, a call
// with -1 queues 300000 once more.
void KVDevice::resetScreenOffTimer(qlonglong milliseconds)
{
    {
        QMutexLocker lock(&m_mutex);
        if (milliseconds != -1)
            m_screenOffTime = milliseconds;
        milliseconds = m_screenOffTime;
    }
    // The location is an int, so 3000000000 is queued as 2147483647 while m_screenOffTime keeps
    // the full number.
    queueCommand(ScreenOffTimerCommand, int(qBound(qlonglong(INT_MIN), milliseconds, qlonglong(INT_MAX))));
}

// ---- queue ----

ImageStruct KVDevice::command(int type, int location, const QByteArray &data)
{
    ImageStruct record;
    record.type = type;
    record.location = location;
    record.imageData = data;
    return record;
}

void KVDevice::queueCommand(int type, int location, const QByteArray &data)
{
    queue({command(type, location, data)}, BatchKind::Display);
}

// Drops the records silently when the device is not open. The batch is stamped with the current
// upload generation, which a later cancelUpload() makes outdated.
void KVDevice::queue(const QList<ImageStruct> &records, BatchKind kind)
{
    if (!isHidDeviceOpen() || records.isEmpty())
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_pending.append({records, kind, m_uploadGeneration.loadRelaxed()});
    }
    // One drain empties the whole list, so drains posted for batches already taken find nothing
    // and return.
    onWorker([this] { drain(); });
}

// Takes one batch at a time and releases the lock before delivering it, so callers can go on
// queueing while the keypad is being served.
void KVDevice::drain()
{
    for (;;) {
        Batch batch;
        VirtualKeypad *keypad;
        {
            QMutexLocker lock(&m_mutex);
            if (m_pending.isEmpty()) {
                // m_delivering changes under the same lock as the list, so a holder of m_mutex
                // sees a batch either waiting or on its way.
                m_delivering = false;
                return;
            }
            batch = m_pending.takeFirst();
            m_delivering = true;
            keypad = m_keypad;
        }
        if (!keypad) {
            // A transfer the device can no longer take fails instead of vanishing.
            if (batch.kind != BatchKind::Display && batch.generation == m_uploadGeneration.loadRelaxed())
                emit sigLogoUploadError(QStringLiteral("The device was disconnected"));
            continue;
        }
        if (batch.kind != BatchKind::Display) {
            runUpload(batch);
            continue;
        }
        for (const ImageStruct &record : std::as_const(batch.records)) {
            // Only a wake-up that finds the screen off asks for a refresh, and only after the
            // keypad has received the command.
            bool wasOff = false;
            if (record.type == WakeUpScreenCommand) {
                QMutexLocker lock(&m_mutex);
                wasOff = !m_screenOn;
                m_screenOn = true;
            } else if (record.type == ScreenOffCommand) {
                QMutexLocker lock(&m_mutex);
                m_screenOn = false;
            }
            // Called without m_mutex: the keypad calls back with its own mutex held, so taking the
            // two in the opposite order could deadlock.
            keypad->receive(record);
            if (wasOff)
                emit sigRefreshDisplay();
        }
    }
}

// Sends one transfer record by record and ends with the uploaded, error or size limit signal. A
// transfer found to be cancelled returns without any of these.
void KVDevice::runUpload(const Batch &batch)
{
    if (batch.generation != m_uploadGeneration.loadRelaxed())
        return; // cancelled before it started
    VirtualKeypad *keypad;
    {
        QMutexLocker lock(&m_mutex);
        keypad = m_keypad;
    }
    if (!keypad) {
        emit sigLogoUploadError(QStringLiteral("The device was disconnected"));
        return;
    }
    qint64 total = 0;
    for (const ImageStruct &record : batch.records)
        total += record.imageData.size() + record.settingsData.size();
    // The limit is read from the first record, which exists because queue() refuses empty lists. A
    // total equal to the limit passes, and settings are exempt.
    const qint64 limit = batch.records.first().parameter5;
    if (batch.kind == BatchKind::Upload && total > limit) {
        emit sigExceededLogoSizeLimit();
        return;
    }
    if (batch.kind == BatchKind::Upload)
        emit sigSetUploadProgressMaxSize(int(qMin<qint64>(total, INT_MAX)));
    int progress = 0;
    for (const ImageStruct &record : batch.records) {
        // A cancel or disconnect may happen during the delay, so both are checked after it, before
        // each record goes out.
        if (const int delay = keypad->transferDelay())
            QThread::msleep(delay);
        if (batch.generation != m_uploadGeneration.loadRelaxed())
            return;
        {
            QMutexLocker lock(&m_mutex);
            if (m_keypad != keypad) {
                // QMutex is not recursive by default, so the lock must go before the signal: a
                // directly connected slot may call a method that takes it.
                lock.unlock();
                emit sigLogoUploadError(QStringLiteral("The device was disconnected"));
                return;
            }
        }
        keypad->receive(record);
        // Settings uploads count records, picture uploads count bytes.
        progress += batch.kind == BatchKind::Settings ? 1 : int(record.imageData.size());
        // The sum is cumulative: pictures of 1000 and 500 bytes report 1000 and then 1500, while
        // three settings records report 1, 2 and 3.
        emit sigUpdateLogoUploadProgress(progress);
    }
    emit sigLogoUploaded();
}

void KVDevice::appendSendData(const ImageStruct &record, bool upload)
{
    appendSendData(QList<ImageStruct>{record}, upload);
}

// One record of a transfer type turns the whole list into an upload, which is held to the size
// limit and can be cancelled. Otherwise it is display data, which clearAllData() may remove.
void KVDevice::appendSendData(const QList<ImageStruct> &records, bool upload)
{
    // Logos, screensavers and animations are transfers that report progress.
    const bool transfer = upload || std::any_of(records.begin(), records.end(), [](const ImageStruct &record) {
                              return record.type == 2 || record.type == 3 || record.type == 4 || record.type == 20;
                          });
    queue(records, transfer ? BatchKind::Upload : BatchKind::Display);
}

// Builds the record for a caller's own list; unlike addFinishCommand(), it queues nothing.
ImageStruct KVDevice::getFinishCommand() const
{
    return command(FinishCommand);
}

void KVDevice::addFinishCommand()
{
    queueCommand(FinishCommand);
}

void KVDevice::addClearCommand(unsigned char location)
{
    queueCommand(ClearCommand, location);
}

void KVDevice::addClearAllCommand()
{
    queueCommand(ClearAllCommand);
}

void KVDevice::addModeChangedCommand(unsigned char code)
{
    queueCommand(ModeChangedCommand, code);
}

void KVDevice::insertSettings(QList<ImageStruct> &records)
{
    queue(records, BatchKind::Settings);
}

ImageStruct KVDevice::getUploadFinishedCommand() const
{
    return command(UploadFinishedCommand);
}

// Raising the generation outdates the uploads and settings queued so far: a batch stamped 3 no
// longer matches 4, so it stops before its next record or does not start. One queued afterwards
// carries 4 and runs. Display batches ignore the number.
void KVDevice::cancelUpload()
{
    m_uploadGeneration.fetchAndAddOrdered(1);
    if (VirtualKeypad *keypad = openKeypad(m_mutex, m_open, m_keypad))
        keypad->noteRequest(QStringLiteral("cancelUpload"));
}

// Removes waiting display batches only; uploads and settings keep their places, and a batch
// drain() has already taken is still delivered.
void KVDevice::clearAllData()
{
    {
        QMutexLocker lock(&m_mutex);
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [](const Batch &batch) { return batch.kind == BatchKind::Display; }),
                        m_pending.end());
    }
    if (VirtualKeypad *keypad = openKeypad(m_mutex, m_open, m_keypad))
        keypad->noteRequest(QStringLiteral("clearAllData"));
}

void KVDevice::sendChangeDirectionCommand(int first, int second)
{
    QByteArray data;
    data.append(char(first));
    data.append(char(second));
    queueCommand(ChangeDirectionCommand, first, data);
}

void KVDevice::updateUploadLogoState(bool chosen, bool displaysLogo)
{
    emit sigPrintLog(QStringLiteral("Upload logo state %1 %2").arg(chosen).arg(displaysLogo));
    if (VirtualKeypad *keypad = openKeypad(m_mutex, m_open, m_keypad))
        keypad->noteRequest(QStringLiteral("uploadLogoState %1 %2").arg(int(chosen)).arg(int(displaysLogo)));
}

// ---- keyboard, brightness, light ----

namespace {
// Writes two bytes per pair, the code and then 1 or 0: (4, true), (5, false) become 4, 1, 5, 0.
// The callers put the number of pairs, here 2, into the location.
QByteArray pairBytes(const KVDevice::KeyPairs &pairs)
{
    QByteArray data;
    for (const auto &pair : pairs) {
        data.append(char(pair.first));
        data.append(char(pair.second ? 1 : 0));
    }
    return data;
}
} // namespace

void KVDevice::addKeyboardDownCommand(const KeyPairs &pairs)
{
    queueCommand(KeyboardDownCommand, int(pairs.size()), pairBytes(pairs));
}

void KVDevice::addKeyboardUpCommand(const KeyPairs &pairs)
{
    queueCommand(KeyboardUpCommand, int(pairs.size()), pairBytes(pairs));
}

// Steps from the last requested level, so quick calls add up before anything is sent. From 95, a
// step of 10 asks for 105 and ends at 100.
void KVDevice::increaseBrightness(int step)
{
    addAdjustBrightnessPack(m_brightness.loadRelaxed() + step, false);
}

void KVDevice::decreaseBrightness(int step)
{
    addAdjustBrightnessPack(m_brightness.loadRelaxed() - step, false);
}

// The clamped level is stored even when no device is open and queue() drops the command; opening a
// keypad overwrites it.
void KVDevice::addAdjustBrightnessPack(int value, bool)
{
    value = qBound(0, value, 100);
    m_brightness = value;
    queueCommand(BrightnessCommand, value);
}

int KVDevice::getCurrentBrightness() const
{
    return m_brightness.loadRelaxed();
}

// The response flag travels as the record's location, 1 or 0.
void KVDevice::addLampControlCommand(const QString &text, bool response)
{
    queueCommand(LampControlCommand, response ? 1 : 0, text.toUtf8());
}

void KVDevice::addLampControlCommand(const QList<unsigned char> &bytes, bool response)
{
    QByteArray data;
    for (unsigned char byte : bytes)
        data.append(char(byte));
    queueCommand(LampControlCommand, response ? 1 : 0, data);
}

// ---- reports from the keypad ----

void KVDevice::deliverReport(int location, int keyEvent)
{
    // The keypad's mutex is held here, so the signal is posted instead of emitted. The open flag
    // is read at delivery, which drops events overtaken by a close.
    onWorker([this, location, keyEvent] {
        if (isHidDeviceOpen())
            emit sigHandleKeyEvents(location, keyEvent);
    });
}

void KVDevice::deliverMode(char mode)
{
    onWorker([this, mode] {
        if (isHidDeviceOpen())
            emit sigGetModeCmd(mode);
    });
}
