/*
 * Listens for logind's PrepareForSleep signal and passes it on as systemWillSleep and
 * systemDidWake. Between those it holds a file descriptor from logind's Inhibit call, and while
 * that is open logind delays the sleep. start subscribes first and then requests the descriptor.
 * Before sleep the descriptor is closed, and after waking a new one is requested, since each
 * covers a single sleep.
 */
#include "KVLibrary/SystemPowerWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDebug>

#include <fcntl.h>
#include <unistd.h>

namespace {
SystemPowerWatcher *theInstance = nullptr;

const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

// Created on first use and kept until release deletes it; a later call then builds a new,
// unstarted watcher.
SystemPowerWatcher *SystemPowerWatcher::instance()
{
    if (!theInstance)
        theInstance = new SystemPowerWatcher;
    return theInstance;
}

void SystemPowerWatcher::release()
{
    delete theInstance;
    theInstance = nullptr;
}

SystemPowerWatcher::~SystemPowerWatcher()
{
    releaseSleepDelay();
}

void SystemPowerWatcher::start()
{
    start(QDBusConnection::systemBus());
}

void SystemPowerWatcher::start(const QDBusConnection &systemBus)
{
    if (m_started)
        return;
    // Set before the checks, so a start that fails is not tried again by a later call.
    m_started = true;
    if (!systemBus.isConnected()) {
        qInfo().noquote() << "System bus not reachable: sleep and wake are not watched";
        return;
    }
    QDBusConnectionInterface *bus = systemBus.interface();
    if (!bus || !bus->isServiceRegistered(loginService).value()) {
        qInfo().noquote() << "logind is not running: sleep and wake are not watched";
        return;
    }
    // Only the connection's name is kept; QDBusConnection(m_busName) finds the same connection
    // again when a delay is requested later.
    m_busName = systemBus.name();
    m_watching = QDBusConnection(m_busName).connect(loginService, loginPath, managerInterface,
                                                    QStringLiteral("PrepareForSleep"), this,
                                                    SLOT(prepareForSleep(bool)));
    if (!m_watching) {
        qInfo().noquote() << "logind's sleep signal cannot be watched: sleep and wake are not watched";
        return;
    }
    takeSleepDelay();
}

// Asks without blocking: m_delayFd stays -1, and holdsSleepDelay false, until logind's reply has
// been handled.
void SystemPowerWatcher::takeSleepDelay()
{
    if (m_delayFd >= 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(loginService, loginPath, managerInterface,
                                                       QStringLiteral("Inhibit"));
    const QString who = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Keyvane")
                                                                      : QCoreApplication::applicationName();
    call << QStringLiteral("sleep") << who << QStringLiteral("Closing the keypads before sleep")
         << QStringLiteral("delay");
    // The watcher is a child of this object, so deleting the object while the call is pending also
    // drops the callback.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection(m_busName).asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        if (reply.isError()) {
            qInfo().noquote() << "logind gave no sleep delay; the keypads may still be open when the computer sleeps:"
                              << reply.error().name();
            return;
        }
        // The reply owns its descriptor and closes it when destroyed, so a duplicate is kept,
        // marked close-on-exec so that started programs do not inherit the delay. If a delay is
        // already held, the new one is left to close with the reply.
        if (m_delayFd < 0 && reply.value().isValid())
            m_delayFd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    });
}

void SystemPowerWatcher::prepareForSleep(bool start)
{
    if (start) {
        // Directly connected slots finish before emit returns, so their work is done before the
        // delay is given up. A queued slot would run after it.
        emit systemWillSleep();
        releaseSleepDelay(); // lets the computer sleep
    } else {
        emit systemDidWake();
        if (m_watching)
            takeSleepDelay();
    }
}

// Can be called with nothing held. Resetting to -1 prevents a second close of a number the system
// may have reused.
void SystemPowerWatcher::releaseSleepDelay()
{
    if (m_delayFd >= 0)
        ::close(m_delayFd);
    m_delayFd = -1;
}
