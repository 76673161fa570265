/*
 * Plays the part of a keypad in memory. A KVDevice claims it with bind; the records passed to
 * receive are added to a bounded history and applied to the state a real keypad would show:
 * pictures, secondary screen areas, brightness and screen power. In the other direction, the
 * inject methods pass key and mode reports to the bound device. m_mutex guards this state, and
 * signals are emitted after it is released, so that a slot can read the keypad back.
 */
#include "KVLibrary/VirtualKeypad.h"

#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"

#include <QDebug>
#include <QTransform>

VirtualKeypad::VirtualKeypad(int vid, int pid, const QString &serialNumber, QObject *parent)
    : QObject(parent)
    , m_vid(vid)
    , m_pid(pid)
    , m_serial(serialNumber)
{
}

// Tells a device that is still bound, so it learns that the keypad is going away.
VirtualKeypad::~VirtualKeypad()
{
    unplug();
}

// The device is told and forgotten under one lock, so no report can reach it in between. With no
// device bound nothing happens and changed is not emitted.
void VirtualKeypad::unplug()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_device)
            return;
        m_device->unplugged();
        m_device = nullptr;
    }
    emit changed();
}

QList<ImageStruct> VirtualKeypad::records() const
{
    QMutexLocker lock(&m_mutex);
    return m_records;
}

qint64 VirtualKeypad::receivedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

// Empties the history and its counters only; pictures, brightness and screen state stay as they
// are.
void VirtualKeypad::clearRecords()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
    m_recordBytes = 0;
    m_received = 0;
    m_requests.clear();
}

QStringList VirtualKeypad::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void VirtualKeypad::noteRequest(const QString &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
    // Drops the oldest requests, so the list never holds more than HistoryRecords.
    while (m_requests.size() > HistoryRecords)
        m_requests.removeFirst();
}

// Gives a readable name for a record type. An unlisted number keeps its value in the name, so 99
// becomes "type99".
QString VirtualKeypad::kindName(int type)
{
    switch (type) {
    case 2: return QStringLiteral("logo");
    case 3: return QStringLiteral("screensaver");
    case 4: return QStringLiteral("animation");
    case 5: return QStringLiteral("picture");
    case 7: return QStringLiteral("settingsPicture");
    case 10: return QStringLiteral("settings");
    case 15: return QStringLiteral("keyMap");
    case 19: return QStringLiteral("secondaryScreen");
    case 20: return QStringLiteral("animationFrame");
    case KVDevice::FinishCommand: return QStringLiteral("finish");
    case KVDevice::ClearCommand: return QStringLiteral("clear");
    case KVDevice::ClearAllCommand: return QStringLiteral("clearAll");
    case KVDevice::ModeChangedCommand: return QStringLiteral("modeChanged");
    case KVDevice::KeyboardDownCommand: return QStringLiteral("keyboardDown");
    case KVDevice::KeyboardUpCommand: return QStringLiteral("keyboardUp");
    case KVDevice::BrightnessCommand: return QStringLiteral("brightness");
    case KVDevice::LampControlCommand: return QStringLiteral("lampControl");
    case KVDevice::UploadFinishedCommand: return QStringLiteral("uploadFinished");
    case KVDevice::ScreenOffCommand: return QStringLiteral("screenOff");
    case KVDevice::WakeUpScreenCommand: return QStringLiteral("wakeUpScreen");
    case KVDevice::DisconnectCommand: return QStringLiteral("disconnect");
    case KVDevice::ChangeDirectionCommand: return QStringLiteral("changeDirection");
    case KVDevice::ScreenOffTimerCommand: return QStringLiteral("screenOffTimer");
    default: return QStringLiteral("type%1").arg(type);
    }
}

// A location without a picture gives a null image.
QImage VirtualKeypad::picture(int location) const
{
    QMutexLocker lock(&m_mutex);
    return m_pictures.value(location);
}

QMap<int, QImage> VirtualKeypad::pictures() const
{
    QMutexLocker lock(&m_mutex);
    return m_pictures;
}

QByteArray VirtualKeypad::pictureBytes(int location) const
{
    QMutexLocker lock(&m_mutex);
    return m_pictureBytes.value(location);
}

// The two getters lock one after the other, so the image work runs without the lock.
QImage VirtualKeypad::uprightPicture(int location) const
{
    return upright(picture(location), layout());
}

QImage VirtualKeypad::upright(const QImage &picture, const VirtualKeypadLayout &layout)
{
    // The upload turns first and flips after; undo in the reverse order.
    QImage shown = picture;
    if (shown.isNull())
        return shown;
    // A flip undoes itself, so the same flags are applied again. For an upload turned by 90 and
    // then flipped, this flips first and then turns by -90.
    if (layout.mirrorHorizontal || layout.mirrorVertical)
        shown = shown.mirrored(layout.mirrorHorizontal, layout.mirrorVertical);
    if (layout.rotate && layout.angle != 0.0)
        shown = shown.transformed(QTransform().rotate(-layout.angle), Qt::SmoothTransformation);
    return shown;
}

// A layout given through setLayout wins; until then the registry is asked each time.
VirtualKeypadLayout VirtualKeypad::layout() const
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_hasLayout)
            return m_layout;
    }
    // The registry's provider may ask the program's catalogue: not under the lock.
    return VirtualDeviceRegistry::instance()->layout(m_vid, m_pid);
}

void VirtualKeypad::setLayout(const VirtualKeypadLayout &layout)
{
    {
        QMutexLocker lock(&m_mutex);
        // Compares field by field so that an unchanged layout emits no signal. A field added to
        // VirtualKeypadLayout must be added here too, or a change in that field alone is dropped.
        // The first call is stored whatever its content.
        if (m_hasLayout && m_layout.controls == layout.controls && m_layout.model == layout.model
            && m_layout.refusal == layout.refusal && m_layout.rotate == layout.rotate && m_layout.angle == layout.angle
            && m_layout.mirrorHorizontal == layout.mirrorHorizontal && m_layout.mirrorVertical == layout.mirrorVertical
            && m_layout.columns == layout.columns && m_layout.rows == layout.rows
            && m_layout.keySize == layout.keySize && m_layout.codes == layout.codes)
            return;
        m_layout = layout;
        m_hasLayout = true;
    }
    emit layoutChanged();
}

// Matches the whole rectangle exactly; an area that merely overlaps is not found, and the result
// is then a null image.
QImage VirtualKeypad::secondaryScreen(const QRect &rect) const
{
    QMutexLocker lock(&m_mutex);
    for (const auto &entry : m_secondary) {
        if (entry.first == rect)
            return entry.second;
    }
    return QImage();
}

int VirtualKeypad::brightness() const
{
    QMutexLocker lock(&m_mutex);
    return m_brightness;
}

void VirtualKeypad::setBrightness(int value)
{
    QMutexLocker lock(&m_mutex);
    // Kept within 0 to 100, so 130 is stored as 100. Unlike a brightness record in receive, this
    // emits no changed signal.
    m_brightness = qBound(0, value, 100);
}

bool VirtualKeypad::isScreenOn() const
{
    QMutexLocker lock(&m_mutex);
    return m_screenOn;
}

bool VirtualKeypad::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_device != nullptr;
}

int VirtualKeypad::transferDelay() const
{
    QMutexLocker lock(&m_mutex);
    return m_transferDelay;
}

void VirtualKeypad::setTransferDelay(int milliseconds)
{
    QMutexLocker lock(&m_mutex);
    m_transferDelay = qMax(0, milliseconds);
}

QString VirtualKeypad::firmwareVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_firmware;
}

void VirtualKeypad::setFirmwareVersion(const QString &version)
{
    QMutexLocker lock(&m_mutex);
    m_firmware = version;
}

// Returns false when no device is bound. The lock is held during delivery, so the device cannot be
// unbound halfway; deliverReport therefore runs with m_mutex taken.
bool VirtualKeypad::injectKeyReport(int location, int keyEvent)
{
    QMutexLocker lock(&m_mutex);
    if (!m_device)
        return false;
    m_device->deliverReport(location, keyEvent);
    return true;
}

// A knob turn travels as a key report with the knob's code as location and the event fixed at 1.
bool VirtualKeypad::injectKnobTurn(int code)
{
    return injectKeyReport(code, 1);
}

bool VirtualKeypad::injectModeReport(char mode)
{
    QMutexLocker lock(&m_mutex);
    if (!m_device)
        return false;
    m_device->deliverMode(mode);
    return true;
}

// Stores the record first and then applies it, so records without a visible effect are still found
// in the history.
void VirtualKeypad::receive(const ImageStruct &record)
{
    {
        QMutexLocker lock(&m_mutex);
        m_records.append(record);
        m_recordBytes += record.imageData.size();
        ++m_received;
        // Drops the oldest records until both the count and the byte limit are met, but always
        // keeps the newest, even if it alone exceeds HistoryBytes. m_received is not reduced, so
        // it can be larger than the history.
        while (m_records.size() > 1 && (m_records.size() > HistoryRecords || m_recordBytes > HistoryBytes)) {
            m_recordBytes -= m_records.constFirst().imageData.size();
            m_records.removeFirst();
        }
        switch (record.type) {
        case 5:
        case 7:
        case 15: {
            // Type 15 carries either a picture or a key map. JPEG data starts with the bytes FF
            // D8, and anything else is left in the history only.
            if (record.type == 15 && !record.imageData.startsWith("\xFF\xD8"))
                break; // a key-map packet, not a picture
            QImage image = QImage::fromData(record.imageData);
            // A picture that does not decode leaves the location's previous picture and bytes in
            // place.
            if (image.isNull()) {
                qWarning() << "Virtual keypad: the picture for location" << record.location << "does not decode";
                break;
            }
            // The raw bytes and the decoded image are stored together, so pictureBytes and picture
            // describe the same upload.
            m_pictureBytes.insert(record.location, record.imageData);
            m_pictures.insert(record.location, image);
            break;
        }
        case 19: {
            const QImage image = QImage::fromData(record.imageData);
            bool replaced = false;
            // Areas are identified by their exact rectangle: a new image for the same one replaces
            // the old, and any other rectangle adds an entry.
            for (auto &entry : m_secondary) {
                if (entry.first == record.rect) {
                    entry.second = image;
                    replaced = true;
                }
            }
            if (!replaced)
                m_secondary.append({record.rect, image});
            break;
        }
        // Clears one location, while ClearAllCommand below also empties the secondary screen
        // areas.
        case KVDevice::ClearCommand:
            m_pictures.remove(record.location);
            m_pictureBytes.remove(record.location);
            break;
        case KVDevice::ClearAllCommand:
            m_pictures.clear();
            m_pictureBytes.clear();
            m_secondary.clear();
            break;
        case KVDevice::BrightnessCommand:
            // For this command the location field carries the brightness level.
            m_brightness = qBound(0, record.location, 100);
            break;
        case KVDevice::ScreenOffCommand:
            m_screenOn = false;
            break;
        case KVDevice::WakeUpScreenCommand:
            m_screenOn = true;
            break;
        default:
            break;
        }
    }
    emit changed();
}

// True when the bound device has nothing pending and is not in the middle of a delivery, or when
// no device is bound. Takes the keypad's lock before the device's; code needing both must keep
// that order or risk a deadlock.
bool VirtualKeypad::isCaughtUp() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_device)
        return true;
    QMutexLocker deviceLock(&m_device->m_mutex);
    return m_device->m_pending.isEmpty() && !m_device->m_delivering;
}

// One device at a time: a second one is refused until the first unbinds, while binding the same
// device again succeeds.
bool VirtualKeypad::bind(KVDevice *device)
{
    QMutexLocker lock(&m_mutex);
    if (m_device && m_device != device)
        return false;
    m_device = device;
    return true;
}

void VirtualKeypad::unbind(KVDevice *device)
{
    {
        QMutexLocker lock(&m_mutex);
        // A device that no longer holds the keypad cannot release it from its successor.
        if (m_device != device)
            return;
        m_device = nullptr;
    }
    emit changed();
}
