#pragma once

#include "KVLibrary/ImageStruct.h"

#include <QAtomicInt>
#include <functional>
#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>

class LanguageUtilities;
class QThread;
class VirtualKeypad;

// One keypad: opens it, queues pictures and commands that its write thread
// sends in call order, and reports the keypad's events as signals emitted
// from that thread. The keypads of this build are virtual (VirtualKeypad).
class KVDevice : public QObject
{
    Q_OBJECT
public:
    // Kinds of the command records this device makes (picture kinds are the caller's).
    enum CommandType
    {
        FinishCommand = 101,
        ClearCommand,
        ClearAllCommand,
        ModeChangedCommand,
        KeyboardDownCommand,
        KeyboardUpCommand,
        BrightnessCommand,
        LampControlCommand,
        UploadFinishedCommand,
        ScreenOffCommand,
        WakeUpScreenCommand,
        DisconnectCommand,
        ChangeDirectionCommand,
        ScreenOffTimerCommand,
    };

    using KeyPairs = QList<QPair<unsigned char, bool>>;

    explicit KVDevice(LanguageUtilities *languageUtilities = nullptr, QObject *parent = nullptr);
    ~KVDevice() override;

    // Identity.
    void setSoftwareUUID(const QString &softwareUUID);
    QString getSoftwareUUID() const;
    void setCurrentDeviceUUID(const QString &deviceUUID);
    QString getCurrentDeviceUUID() const;
    void setMaxPacketSubtractLenght(int length);
    int getVid() const;
    int getPid() const;
    QString getSerialNumber() const;
    QString getFirmwareVersion() const;
    QString getHardwareFirmwareVersion() const;

    // Attached devices, one {"VID", "PID", "SerialNumber"} object each.
    static QJsonArray getAllConnectedDevices();
    static bool findDevice(int vid, int pid);
    static void debugHidDeviceInformation(int vid, int pid);

    // Connection. An empty serial number opens the first device with the ids.
    bool openHidDevice(int vid, int pid, const QString &serialNumber);
    bool openHidDevice(int vid, int pid, const QString &serialNumber, int usagePage, int usage, unsigned char mode);
    bool isHidDeviceOpen() const;
    // The virtual keypad this object has open; null when none.
    VirtualKeypad *virtualKeypad() const;
    void closeHidDevice();
    void sendWakeUpScreenPack();
    void sendScreenOffPack();
    void sendDisconnectCommand();
    void resetScreenOffTimer(qlonglong milliseconds);

    // Pictures and commands, sent later by the write thread in call order.
    void appendSendData(const ImageStruct &record, bool upload);
    void appendSendData(const QList<ImageStruct> &records, bool upload);
    ImageStruct getFinishCommand() const;
    void addFinishCommand();
    void addClearCommand(unsigned char location);
    void addClearAllCommand();
    void addModeChangedCommand(unsigned char code);
    void insertSettings(QList<ImageStruct> &records);
    ImageStruct getUploadFinishedCommand() const;
    void cancelUpload();
    void clearAllData();
    void sendChangeDirectionCommand(int first, int second);
    void updateUploadLogoState(bool chosen, bool displaysLogo);

    // Keyboard, brightness, light.
    void addKeyboardDownCommand(const KeyPairs &pairs);
    void addKeyboardUpCommand(const KeyPairs &pairs);
    void increaseBrightness(int step);
    void decreaseBrightness(int step);
    void addAdjustBrightnessPack(int value, bool save);
    int getCurrentBrightness() const;
    void addLampControlCommand(const QString &text, bool response);
    void addLampControlCommand(const QList<unsigned char> &bytes, bool response);

signals:
    void sigHandleKeyEvents(int actionLocation, int keyEvent);
    void sigWriteThreadHasStarted();
    void sigClosedHidDeviceConnection(const QString &message);
    void sigSoftwareNotification(KVDevice *notifier, const QString &noticeContent);
    void sigRefreshDisplay();
    void sigGetModeCmd(char mode);
    void sigPrintLog(const QString &logText);
    // Uploads (boot logo, screensaver, settings).
    void sigExceededLogoSizeLimit();
    void sigSetUploadProgressMaxSize(int size);
    void sigUpdateLogoUploadProgress(int progress);
    void sigLogoUploaded();
    void sigLogoUploadError(const QString &errorString);

private:
    friend class VirtualKeypad;

    enum class BatchKind
    {
        Display,
        Upload,
        Settings,
    };
    struct Batch
    {
        QList<ImageStruct> records;
        BatchKind kind;
        int generation;
    };

    static ImageStruct command(int type, int location = 0, const QByteArray &data = QByteArray());
    void queue(const QList<ImageStruct> &records, BatchKind kind);
    void queueCommand(int type, int location = 0, const QByteArray &data = QByteArray());
    void drain();
    void runUpload(const Batch &batch);
    void onWorker(std::function<void()> work);
    // Called by the keypad with its mutex held.
    void deliverReport(int location, int keyEvent);
    void deliverMode(char mode);
    void unplugged();

    mutable QMutex m_mutex;
    QString m_softwareUUID;
    QString m_deviceUUID;
    int m_packetSubtract = 0;
    int m_vid = 0;
    int m_pid = 0;
    QString m_serial;
    VirtualKeypad *m_keypad = nullptr;
    QAtomicInt m_open = 0;
    QAtomicInt m_brightness = 80;
    QAtomicInt m_uploadGeneration = 0;
    bool m_screenOn = true;
    qlonglong m_screenOffTime = -1;
    QList<Batch> m_pending;
    // A batch taken from m_pending is on its way to the keypad.
    bool m_delivering = false;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
};
