/*
 * Merges two D-Bus sources into one locked state. start() subscribes to the screen saver signal on
 * the session bus and asks logind on the system bus for this session, whose reply arrives later
 * through the event loop. Signals from both sources end in reportLocked(), which compares them
 * with m_locked and emits only on a change. A source that is unavailable is skipped without
 * holding up the other.
 */
#include "KVLibrary/ScreenLockWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {
ScreenLockWatcher *theInstance = nullptr;

const QString loginService = QStringLiteral("org.freedesktop.login1");
// Screen savers announce ActiveChanged(bool) under one of these interfaces.
const QStringList screenSaverInterfaces = {QStringLiteral("org.freedesktop.ScreenSaver"),
                                           QStringLiteral("org.gnome.ScreenSaver")};
} // namespace

ScreenLockWatcher *ScreenLockWatcher::instance()
{
    if (!theInstance)
        theInstance = new ScreenLockWatcher;
    return theInstance;
}

void ScreenLockWatcher::release()
{
    delete theInstance;
    // Cleared so that the next instance() builds a new watcher, which can be started afresh.
    theInstance = nullptr;
}

void ScreenLockWatcher::start()
{
    start(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
}

void ScreenLockWatcher::start(const QDBusConnection &sessionBus, const QDBusConnection &systemBus)
{
    // Only the first start counts, even if it found no bus; a second would subscribe twice.
    if (m_started)
        return;
    m_started = true;
    watchScreenSaver(sessionBus);
    watchSession(systemBus);
}

void ScreenLockWatcher::watchScreenSaver(const QDBusConnection &sessionBus)
{
    if (!sessionBus.isConnected()) {
        qInfo().noquote() << "Session bus not reachable: the screen saver's lock is not watched";
        return;
    }
    QDBusConnectionInterface *bus = sessionBus.interface();
    bool present = false;
    // Looked up once, at start: a screen saver that appears later is not picked up if neither name
    // is registered now.
    for (const QString &name : screenSaverInterfaces)
        present = present || (bus && bus->isServiceRegistered(name).value());
    if (!present) {
        qInfo().noquote() << "No screen saver on the session bus: its lock is not watched";
        return;
    }
    // The parameter is const and connect() is not, so the same shared connection is fetched again
    // by name.
    QDBusConnection connection(sessionBus.name());
    // connect() stands left of the || so that it runs for both interfaces; the other way round,
    // one success would skip the next.
    for (const QString &name : screenSaverInterfaces) {
        // Any sender and path: the desktops publish it at different paths.
        m_screenSaver = connection.connect(QString(), QString(), name, QStringLiteral("ActiveChanged"), this,
                                           SLOT(reportLocked(bool)))
                        || m_screenSaver;
    }
}

void ScreenLockWatcher::watchSession(const QDBusConnection &systemBus)
{
    if (!systemBus.isConnected()) {
        qInfo().noquote() << "System bus not reachable: session lock requests are not watched";
        return;
    }
    QDBusConnectionInterface *bus = systemBus.interface();
    if (!bus || !bus->isServiceRegistered(loginService).value()) {
        qInfo().noquote() << "logind is not running: session lock requests are not watched";
        return;
    }
    const QString busName = systemBus.name();
    QDBusMessage call = QDBusMessage::createMethodCall(loginService, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSession"));
    // Lets logind work out the caller's session, so no session ID has to be known.
    call << QStringLiteral("auto");
    // Asynchronous, so start() does not wait for the reply. As a child of this object the pending
    // watcher goes with it, and the callback cannot run on a deleted one.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection(busName).asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, busName](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError()) {
            qInfo().noquote() << "No logind session for this program: session lock requests are not watched";
            return;
        }
        const QString path = reply.value().path();
        QDBusConnection connection(busName);
        const QString session = QStringLiteral("org.freedesktop.login1.Session");
        // The path is stored only when both signals are connected, so watchesSession() stays false
        // until then.
        if (connection.connect(loginService, path, session, QStringLiteral("Lock"), this, SLOT(sessionLocked()))
            && connection.connect(loginService, path, session, QStringLiteral("Unlock"), this,
                                  SLOT(sessionUnlocked())))
            m_sessionPath = path;
    });
}

void ScreenLockWatcher::sessionLocked()
{
    reportLocked(true);
}

void ScreenLockWatcher::sessionUnlocked()
{
    reportLocked(false);
}

void ScreenLockWatcher::reportLocked(bool locked)
{
    // If the screen saver and logind both report a lock, the second is dropped here. Likewise the
    // first unlock from either source ends the locked state.
    if (locked == m_locked)
        return;
    // Set before emitting, so a slot that calls isLocked() sees the new state.
    m_locked = locked;
    if (locked)
        emit screenLocked();
    else
        emit screenUnlocked();
}
