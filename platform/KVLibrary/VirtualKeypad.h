#pragma once

#include "KVLibrary/ImageStruct.h"
#include "KVLibrary/VirtualKeypadLayout.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRect>
#include <QStringList>

class KVDevice;

// One attached virtual keypad. It keeps what the program sent it (the
// recent records and commands in order, the last picture per location,
// brightness, screen state) and lets tests and the virtual keypad window make reports,
// which reach the program through the device object's worker thread and
// signals like those of a real keypad. The program itself never uses it.
class VirtualKeypad : public QObject
{
    Q_OBJECT
public:
    VirtualKeypad(int vid, int pid, const QString &serialNumber, QObject *parent = nullptr);
    ~VirtualKeypad() override;

    int vid() const { return m_vid; }
    int pid() const { return m_pid; }
    QString serialNumber() const { return m_serial; }

    // The most recent records queued to the keypad, in the order they
    // arrived: at most HistoryRecords of them, and older ones go first once
    // their pictures hold more than HistoryBytes.
    static constexpr int HistoryRecords = 512;
    static constexpr qsizetype HistoryBytes = 16 * 1024 * 1024;
    QList<ImageStruct> records() const;
    // Records received since the keypad was attached or last cleared,
    // including those no longer kept.
    qint64 receivedCount() const;
    // True when the device bound to it has handed over every record queued
    // so far (or none is bound).
    bool isCaughtUp() const;
    // Clears the records and the requests.
    void clearRecords();
    // What the device object asked of the keypad directly rather than as a
    // queued record, in order: "clearAllData", "cancelUpload",
    // "uploadLogoState <chosen> <displaysLogo>" (0 or 1 each).
    QStringList requests() const;
    // Name of a record's kind ("picture", "finish", "clear" ...).
    static QString kindName(int type);

    // The last picture uploaded to a location, decoded; null when none (or blanked).
    QImage picture(int location) const;
    QMap<int, QImage> pictures() const;
    QByteArray pictureBytes(int location) const;
    // The last picture of a location as the key shows it: the turn and flips
    // the program applied before upload undone.
    QImage uprightPicture(int location) const;
    static QImage upright(const QImage &picture, const VirtualKeypadLayout &layout);
    QImage secondaryScreen(const QRect &rect) const;

    // The keypad's face: the one the program gave, else the registry's for
    // its USB ids.
    VirtualKeypadLayout layout() const;
    void setLayout(const VirtualKeypadLayout &layout);
    int brightness() const;
    bool isScreenOn() const;
    bool isOpen() const;
    // Time the keypad takes per uploaded record (0 by default).
    int transferDelay() const;
    void setTransferDelay(int milliseconds);
    QString firmwareVersion() const;
    void setFirmwareVersion(const QString &version);

    // Reports from the keypad; ignored while no device object has it open.
    bool injectKeyReport(int location, int keyEvent);
    bool injectKnobTurn(int code);
    bool injectModeReport(char mode);

    // For the device object: records what it sent and tracks who has the keypad open.
    void receive(const ImageStruct &record);
    void noteRequest(const QString &request);
    bool bind(KVDevice *device);
    void unbind(KVDevice *device);
    void setBrightness(int value);
    // The keypad was unplugged: a device object that has it open closes.
    void unplug();

signals:
    // Emitted (from the device's worker thread) after the keypad's state changed.
    void changed();
    // The face changed (setLayout).
    void layoutChanged();

private:
    mutable QMutex m_mutex;
    const int m_vid;
    const int m_pid;
    const QString m_serial;
    QList<ImageStruct> m_records;
    qsizetype m_recordBytes = 0;
    qint64 m_received = 0;
    bool m_hasLayout = false;
    VirtualKeypadLayout m_layout;
    QStringList m_requests;
    QMap<int, QByteArray> m_pictureBytes;
    QMap<int, QImage> m_pictures;
    QList<QPair<QRect, QImage>> m_secondary;
    int m_brightness = 80;
    int m_transferDelay = 0;
    bool m_screenOn = true;
    QString m_firmware = QStringLiteral("KV1.0.0");
    KVDevice *m_device = nullptr;
};
