/*
 * Finds out which application is in front and tells which profiles are bound to it. startThread()
 * picks the source, an X11 poll every half second or the simulated signal, and both end in
 * frontChanged(), which matches the names against the registered profiles and emits the signals.
 * m_mutex guards the profile list and the visibility flag, which other threads use; the last names
 * seen and the devices on a bound profile belong to the watcher's thread and have no lock.
 */
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"

#include "KVLibrary/KVDesktopEntries.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/PollingThread.h"
#include "KVLibrary/UtilitiesMac.h"
#include "KVLibrary/X11Input.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>

namespace {
QMutex instanceMutex;
MonitorDisplayFrontApplicationTool *theInstance = nullptr;
} // namespace

MonitorDisplayFrontApplicationTool *MonitorDisplayFrontApplicationTool::instance(QObject *parent)
{
    QMutexLocker lock(&instanceMutex);
    if (!theInstance)
        theInstance = new MonitorDisplayFrontApplicationTool(parent);
    return theInstance;
}

void MonitorDisplayFrontApplicationTool::release()
{
    QMutexLocker lock(&instanceMutex);
    delete theInstance;
    theInstance = nullptr;
}

MonitorDisplayFrontApplicationTool::MonitorDisplayFrontApplicationTool(QObject *parent)
    : QObject(parent)
{
    // The signal carrying this type leaves the watcher's thread, and a queued connection can only
    // deliver registered types.
    qRegisterMetaType<ProfileInformation>("ProfileInformation");
}

MonitorDisplayFrontApplicationTool::~MonitorDisplayFrontApplicationTool()
{
    // Deleted in the body, while the members that the watcher's callbacks use still exist.
    delete m_watch;
}

void MonitorDisplayFrontApplicationTool::startThread()
{
    if (m_watch)
        return;
    m_watch = new PollingThread(QStringLiteral("FrontApplicationWatcher"), 500);
    switch (PlatformSimulation::backend()) {
    case PlatformSimulation::Backend::Simulated:
        // Simulated changes arrive by signal; the timer only shows when a poll would run.
        connect(PlatformSimulation::instance(), &PlatformSimulation::frontApplicationChanged, m_watch->worker(),
                [this](const QString &application) { frontChanged({application}); });
        break;
    case PlatformSimulation::Backend::X11:
        connect(m_watch->pollTimer(), &QTimer::timeout, m_watch->worker(), [this] { poll(); });
        break;
    case PlatformSimulation::Backend::Unsupported:
        qInfo() << "The application in front cannot be watched on this desktop";
        // The watch object stays but is not started, and a later startThread() returns at its
        // first check.
        return;
    }
    m_watch->start([this] { return pollingNeeded(); });
}

void MonitorDisplayFrontApplicationTool::updateAppVisibleState(bool visible)
{
    QMutexLocker lock(&m_mutex);
    m_appVisible = visible;
}

bool MonitorDisplayFrontApplicationTool::isAppVisible() const
{
    QMutexLocker lock(&m_mutex);
    return m_appVisible;
}

void MonitorDisplayFrontApplicationTool::addMonitorApplication(const ProfileInformation &profile)
{
    QMutexLocker lock(&m_mutex);
    for (auto &known : m_profiles) {
        if (known.profileName == profile.profileName) {
            known = profile;
            // Unlocked by hand before updatePolling(), because pollingNeeded() locks the same
            // non-recursive mutex.
            lock.unlock();
            updatePolling();
            return;
        }
    }
    m_profiles.append(profile);
    lock.unlock();
    updatePolling();
}

void MonitorDisplayFrontApplicationTool::removeMonitorApplication(const ProfileInformation &profile)
{
    QMutexLocker lock(&m_mutex);
    m_profiles.erase(std::remove_if(m_profiles.begin(), m_profiles.end(),
                                    [&](const ProfileInformation &known) {
                                        // The folder name alone decides, as in
                                        // addMonitorApplication(); the other fields of the
                                        // argument play no part. A device already switched to the
                                        // profile stays in m_devicesOnBoundProfile, which keeps
                                        // the poll alive until a later change of the front sends
                                        // the device back.
                                        return known.profileName == profile.profileName;
                                    }),
                     m_profiles.end());
    lock.unlock();
    updatePolling();
}

QList<ProfileInformation> MonitorDisplayFrontApplicationTool::monitoredProfiles() const
{
    QMutexLocker lock(&m_mutex);
    return m_profiles;
}

void MonitorDisplayFrontApplicationTool::updatePolling()
{
    if (m_watch)
        m_watch->updatePolling();
}

bool MonitorDisplayFrontApplicationTool::pollingNeeded() const
{
    if (!m_devicesOnBoundProfile.isEmpty())
        return true;
    QMutexLocker lock(&m_mutex);
    for (const auto &profile : std::as_const(m_profiles)) {
        // An empty identifier or "*" names no particular application, so such a profile gives
        // nothing to watch for.
        if (!profile.appIdentifier.isEmpty() && profile.appIdentifier != QLatin1String("*"))
            return true;
    }
    return false;
}

bool MonitorDisplayFrontApplicationTool::isPolling() const
{
    return m_watch && m_watch->isPolling();
}

void MonitorDisplayFrontApplicationTool::poll()
{
    frontChanged(X11Input::instance().activeApplication());
}

void MonitorDisplayFrontApplicationTool::frontChanged(const QStringList &names)
{
    if (names == m_lastFront)
        return;
    // Stored before the check for our own window. Going from an editor to our window and back
    // therefore counts as two changes, and the editor's profiles are announced again.
    m_lastFront = names;
    QSet<QString> front;
    for (const QString &name : names)
        front.insert(UtilitiesMac::normalisedName(name));
    // A name that normalises to nothing must not count as a match.
    front.remove(QString());
    // Our own window coming to the front changes nothing.
    if (front.contains(UtilitiesMac::normalisedName(QCoreApplication::applicationFilePath())))
        return;

    QList<ProfileInformation> profiles;
    {
        QMutexLocker lock(&m_mutex);
        // Works on a copy, so the lock is not held during the matching or while the signals are
        // emitted.
        profiles = m_profiles;
    }
    QList<ProfileInformation> bound;
    // Several profiles can name the same desktop entry; its file is read once per call, and a
    // failed read is kept as "not in front".
    QHash<QString, bool> entryInFront;
    for (const auto &profile : std::as_const(profiles)) {
        const QString &app = profile.appIdentifier;
        if (app.isEmpty() || app == QLatin1String("*"))
            continue;
        // Tried from strict to loose: the exact name first, then the desktop entry, or for other
        // identifiers the normalised name.
        bool inFront = names.contains(app);
        if (!inFront && KVDesktopEntries::isDesktopEntry(app)) {
            // An application listed by its desktop entry: the window's
            // names tell whether it is that entry's.
            if (!entryInFront.contains(app)) {
                DesktopEntry entry;
                entryInFront.insert(app, KVDesktopEntries::read(app, &entry)
                                             && KVDesktopEntries::matchesWindow(entry, names));
            }
            inFront = entryInFront.value(app);
        } else if (!inFront) {
            const QString name = UtilitiesMac::normalisedName(app);
            inFront = !name.isEmpty() && front.contains(name);
        }
        if (inFront)
            bound.append(profile);
    }
    QSet<QString> nowBound;
    for (const auto &profile : std::as_const(bound)) {
        // Two bound profiles of one device are both announced, in the order of registration, but
        // the device is entered once.
        nowBound.insert(profile.deviceUUID);
        emit sigTargetApplicationDisplayFront(profile);
    }
    // Devices that were switched to a bound profile go back to their default.
    for (const QString &device : std::as_const(m_devicesOnBoundProfile)) {
        // If devices A and B were on bound profiles and the new front binds only A, A's profile is
        // announced above and B gets the default signal here.
        if (!nowBound.contains(device))
            emit sigSwitchToDefaultScene(device);
    }
    // The devices alone may have kept the poll running after their profiles were removed. Once the
    // last one has left, the need is checked again, after the member has been updated, since
    // pollingNeeded() reads it.
    const bool leftBound = nowBound.isEmpty() && !m_devicesOnBoundProfile.isEmpty();
    m_devicesOnBoundProfile = nowBound;
    if (leftBound)
        updatePolling();
}
