/*
 * Settles in the constructor which role this process plays. Under the lock of a shared memory
 * block it waits for a matching checksum, then becomes the primary, registers as a secondary, or
 * hands its arguments to the primary and exits. Later calls work through d_ptr, where an existing
 * server marks the primary. notify() sees each event before the normal handling and reports mouse
 * presses at a limited rate.
 */
#include "SingleApplication/SingleApplication.h"

#include "KVLibrary/TimerTool.h"
#include "SingleApplication/InstanceArguments.h"
#include "SingleApplication/SingleApplicationPrivate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSharedMemory>

#include <cstdlib>

SingleApplication::SingleApplication(int &argc, char *argv[], bool allowSecondary, Mode mode, int timeout,
                                     const QString &userData)
    : QApplication(argc, argv)
    , d_ptr(new SingleApplicationPrivate(this))
{
    SingleApplicationPrivate *d = d_ptr;

    m_timerTool = new TimerTool(this);
    m_timerTool->setTimerInterval(1000);
    m_timerTool->startTimerTool(0);

    // The mode flags decide what enters the block name, so they must be set before
    // genBlockServerName().
    d->options = mode;
    if (!userData.isEmpty())
        d->addAppData(userData);
    d->genBlockServerName();
    SingleApplicationPrivate::randomSleep();

    // Attaching and detaching once removes a block left behind by a crashed
    // process: the system deletes it when the last attachment goes.
    {
        // The inner scope matters: the destructor detaches, and that has to happen before create()
        // below.
        QSharedMemory stale(d->blockServerName);
        stale.attach();
    }
    d->memory = new QSharedMemory(d->blockServerName);

    // Creation succeeds for one process only; the others find the block present and attach. Either
    // way the lock is held from here on.
    if (d->memory->create(sizeof(InstanceBlock))) {
        if (!d->memory->lock()) {
            qCritical("SingleApplication: Unable to lock memory block after create.");
            abortSafely();
        }
        d->initializeMemoryBlock();
    } else if (d->memory->error() == QSharedMemory::AlreadyExists) {
        if (!d->memory->attach()) {
            qCritical("SingleApplication: Unable to attach to shared memory block.");
            abortSafely();
        }
        if (!d->memory->lock()) {
            qCritical("SingleApplication: Unable to lock memory block after attach.");
            abortSafely();
        }
    } else {
        qCritical("SingleApplication: Unable to create block.");
        abortSafely();
    }

    QElapsedTimer time;
    time.start();
    for (;;) {
        // Leaves the loop with the lock still held, which the role decision below relies on.
        if (d->blockChecksum() == d->block()->checksum)
            break;
        if (time.elapsed() > 5000) {
            qWarning("SingleApplication: Shared memory block has been in an inconsistent state from more than 5s. "
                     "Assuming primary instance failure.");
            d->initializeMemoryBlock();
        }
        // Gives up the lock during the pause, so that another process can bring the block into
        // order, and takes it again before the next check.
        d->memory->unlock();
        SingleApplicationPrivate::randomSleep();
        if (!d->memory->lock()) {
            qCritical("SingleApplication: Unable to lock memory after random wait.");
            abortSafely();
        }
    }

    // Test and startPrimary() share one lock, so two processes starting together cannot both find
    // the place free.
    if (d->block()->primary == 0) {
        d->startPrimary();
        d->memory->unlock();
        return;
    }

    if (allowSecondary) {
        d->startSecondary();
        if (d->options & SecondaryNotification)
            d->connectToPrimary(timeout, SingleApplicationPrivate::SecondaryInstance);
        d->memory->unlock();
        return;
    }

    // Nothing below reads the block, so other starts need not wait while this one talks to the
    // primary.
    d->memory->unlock();
    d->connectToPrimary(timeout, SingleApplicationPrivate::NewInstance);

    // The running instance opens what this start was given, as it would a
    // file-open event.
    const QByteArray handOver = InstanceArguments::encode(arguments().mid(1), QDir::currentPath());
    if (!handOver.isEmpty())
        sendMessage(handOver, timeout);

    // exit() does not unwind the constructor or destroy this object, so the private part is
    // deleted by hand.
    delete d_ptr;
    d_ptr = nullptr;
    ::exit(EXIT_SUCCESS);
}

SingleApplication::~SingleApplication()
{
    delete d_ptr;
}

void SingleApplication::abortSafely()
{
    // The error has to be read before d_ptr is deleted, as the memory object is reached through
    // it.
    qCritical().noquote() << QStringLiteral("SingleApplication: %1 %2")
                                 .arg(static_cast<int>(d_ptr->memory->error()))
                                 .arg(d_ptr->memory->errorString());
    delete d_ptr;
    d_ptr = nullptr;
    ::exit(EXIT_FAILURE);
}

bool SingleApplication::isPrimary() const
{
    // With d_ptr null, both this and isSecondary() return false.
    return d_ptr && d_ptr->server != nullptr;
}

bool SingleApplication::isSecondary() const
{
    return d_ptr && d_ptr->server == nullptr;
}

quint32 SingleApplication::instanceId() const
{
    return d_ptr ? d_ptr->instanceNumber : 0;
}

qint64 SingleApplication::primaryPid() const
{
    return d_ptr ? d_ptr->primaryPid() : -1;
}

QString SingleApplication::primaryUser() const
{
    return d_ptr ? d_ptr->primaryUser() : QString();
}

QString SingleApplication::currentUser() const
{
    return SingleApplicationPrivate::getUsername();
}

QStringList SingleApplication::userData() const
{
    return d_ptr ? d_ptr->appData() : QStringList();
}

bool SingleApplication::sendMessage(const QByteArray &message, int timeout, SendMode sendMode)
{
    if (!d_ptr || isPrimary())
        return false;
    // The timeout is passed to connecting and to writing separately, so the whole call can take
    // longer than one timeout.
    if (!d_ptr->connectToPrimary(timeout, SingleApplicationPrivate::Reconnect))
        return false;
    return d_ptr->writeConfirmedMessage(timeout, message, sendMode);
}

bool SingleApplication::notify(QObject *receiver, QEvent *event)
{
    // Setting the counter back to 0 holds the signal back until it has passed 999 again; the press
    // itself is delivered in either case.
    if (event->type() == QEvent::MouseButtonPress && m_timerTool && m_timerTool->getCurrentTime() > 999) {
        emit pressedWindow();
        m_timerTool->setCurrentTime(0);
    }
    return QApplication::notify(receiver, event);
}
