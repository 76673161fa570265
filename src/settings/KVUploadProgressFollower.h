#pragma once

#include <QObject>
#include <QPointer>

class KVDevice;
class QLabel;
class QProgressBar;

// Shows the transfer a device reports in a progress bar and a status line of
// an upload window: the bar while it runs, the status text on a refusal or
// an error. Tells the window when its form may be used again.
class KVUploadProgressFollower : public QObject
{
    Q_OBJECT
public:
    KVUploadProgressFollower(QProgressBar *bar, QLabel *status, QObject *parent = nullptr);

    // Follows the reports of this device (none when null), dropping the
    // previous one's.
    void follow(KVDevice *device);
    KVDevice *followedDevice() const { return device; }
    // A transfer started and has not reached its end.
    bool isUnfinished() const;
    // The bar at zero and shown, the status hidden.
    void reset();

signals:
    // False while a transfer runs, true once it ended in any way.
    void sigIdleChanged(bool idle);

private slots:
    void exceededLogoSizeLimit();
    void setMaxProgressSize(int size);
    void updateUploadProgress(int progress);
    void uploadFinished();
    void uploadError(QString errorString);

private:
    void showStatus(const QString &text);

    QProgressBar *bar;
    QLabel *status;
    QPointer<KVDevice> device;
};
