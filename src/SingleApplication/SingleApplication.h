#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>

class SingleApplicationPrivate;
class TimerTool;

// The application object. Only one primary instance runs per user and
// installation; a later start announces itself to the primary (which emits
// instanceStarted) and, unless secondaries are allowed, hands its command-line
// arguments over and exits with status 0 inside the constructor.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    enum ModeFlag {
        User = 1 << 0,                  // per user: the user name enters the block name
        SecondaryNotification = 1 << 2, // secondaries emit instanceStarted too
        ExcludeAppVersion = 1 << 3,
        ExcludeAppPath = 1 << 4,
    };
    Q_DECLARE_FLAGS(Mode, ModeFlag)

    enum SendMode {
        NonBlocking = 0,           // return once the message was acknowledged
        BlockUntilPrimaryExit = 1, // then wait until the primary closes the connection
    };

    SingleApplication(int &argc, char *argv[], bool allowSecondary = false, Mode mode = User, int timeout = 1000,
                      const QString &userData = QString());
    ~SingleApplication() override;

    bool isPrimary() const;
    bool isSecondary() const;
    quint32 instanceId() const;
    qint64 primaryPid() const;
    QString primaryUser() const;
    QString currentUser() const;
    QStringList userData() const;

    // Sends a message to the primary; false in the primary itself or when the
    // primary did not acknowledge it in time.
    bool sendMessage(const QByteArray &message, int timeout = 100, SendMode sendMode = NonBlocking);

    bool notify(QObject *receiver, QEvent *event) override;

signals:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);
    void pressedWindow();

private:
    friend class SingleApplicationPrivate;
    [[noreturn]] void abortSafely();

    TimerTool *m_timerTool = nullptr;
    SingleApplicationPrivate *d_ptr = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleApplication::Mode)
