/*
 * Answers whether an application is running and stands in for two settings pages that have no
 * counterpart here. The running check takes its answer from the simulation when that is active.
 * Otherwise it reduces the wanted application to a bare lower-case name and compares that with the
 * processes listed under /proc.
 */
#include "KVLibrary/UtilitiesMac.h"

#include "KVLibrary/KVDesktopEntries.h"
#include "KVLibrary/PlatformSimulation.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

void UtilitiesMac::openAccessibilityWidow()
{
    // The result is not needed, as there is nothing to send; the call just passes the request to
    // PlatformSimulation.
    PlatformSimulation::actOnX11(QStringLiteral("UtilitiesMac::openAccessibilityWidow"));
    if (PlatformSimulation::backend() == PlatformSimulation::Backend::X11)
        qInfo() << "This desktop needs no accessibility permission for key simulation; nothing to open";
}

void UtilitiesMac::openKeyboardSettings()
{
    PlatformSimulation::actOnX11(QStringLiteral("UtilitiesMac::openKeyboardSettings"));
    if (PlatformSimulation::backend() == PlatformSimulation::Backend::X11)
        qInfo() << "This desktop's keyboard settings belong to its own control centre; nothing to open";
}

// Trailing slashes go first, or the last path section would be empty: "/opt/Tools/Editor.app/"
// becomes "Editor.app" and then "editor".
QString UtilitiesMac::normalisedName(const QString &application)
{
    QString name = application.trimmed();
    while (name.endsWith('/'))
        name.chop(1);
    name = name.section('/', -1);
    if (name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
        name.chop(4);
    return name.toLower();
}

bool UtilitiesMac::applicationIsLaunched(const QString &application)
{
    if (application.trimmed().isEmpty())
        return false;
    if (PlatformSimulation::isSimulated())
        return PlatformSimulation::instance()->isApplicationRunning(application);
    QString wanted = normalisedName(application);
    if (KVDesktopEntries::isDesktopEntry(application)) {
        // An application listed by its desktop entry runs as the entry's program.
        DesktopEntry entry;
        if (!KVDesktopEntries::read(application, &entry))
            return false;
        // The program named in the entry replaces the entry's own file name, which need not match
        // any process.
        wanted = normalisedName(KVDesktopEntries::program(entry));
        if (wanted.isEmpty())
            return false;
    }
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        // Process folders in /proc have numeric names; the others, such as "sys", are skipped.
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        // The link cannot be read for many processes of other users and is then empty, which
        // leaves the comm test below.
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (!exe.isEmpty() && normalisedName(exe) == wanted)
            return true;
        // Linux cuts comm to 15 characters, so a longer name can only match through the exe link.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(comm.readAll()).trimmed().toLower() == wanted)
            return true;
    }
    return false;
}
