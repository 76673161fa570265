/*
 * Builds the table of installed applications, and starts, opens and ends programs. getApps()
 * collects the paths, looks up a name and an image for each, sorts them and replaces pathList,
 * nameList and imageList, in which one index stands for one application. Desktop entries, bundles
 * and plain files share the same functions, which branch on the kind of path. Programs are found
 * for ending through /proc, by their resolved executable and not by name.
 */
#include "KVCommon/src/Utilities.h"

#include "KVCommon/src/SettingsFile.h"
#include "KVLibrary/KVDesktopEntries.h"
#include "KVLibrary/PlatformSimulation.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <numeric>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList Utilities::pathList;
QStringList Utilities::nameList;
QList<QImage> Utilities::imageList;

namespace {

// A plain file named "x.app" does not count, while a folder "Foo.1.APP" does, because suffix()
// takes the text after the last dot.
bool isBundle(const QFileInfo &info)
{
    return info.isDir() && info.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0;
}

// The bundle's own name: "CFBundleName" of the top-level dictionary of its
// XML information list.
QString bundleName(const QString &bundlePath)
{
    QFile file(bundlePath + "/Contents/Info.plist");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    // Counts the open elements: the root makes it 1 and the top-level dictionary 2, so an element
    // starting at depth 2 is a direct child of that dictionary. Keys of nested dictionaries start
    // at 3 or deeper and are passed over.
    int depth = 0;
    bool nameKey = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth == 2 && xml.name() == QLatin1String("key")) {
                // readElementText() consumes the end tag too, so depth must not be raised for a
                // key.
                nameKey = xml.readElementText() == QLatin1String("CFBundleName");
                continue;
            }
            // The element after the matching key is its value; one that is not a string gives an
            // empty name, and the caller falls back to the file name.
            if (depth == 2 && nameKey)
                return xml.name() == QLatin1String("string") ? xml.readElementText() : QString();
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Malformed XML ends here as well, since atEnd() turns true on a parse error.
    return {};
}

bool onMainThread()
{
    // Without an application object there is no main thread to hand work to, so the caller counts
    // as being on it.
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString readExecutableLink(const QString &pid)
{
    const QByteArray link = QFile::encodeName("/proc/" + pid + "/exe");
    QByteArray target(4096, '\0');
    const ssize_t size = ::readlink(link.constData(), target.data(), size_t(target.size()));
    // readlink() cuts a long target silently and adds no terminator. A result that fills all 4096
    // bytes may be cut, so 4095 is the longest accepted.
    if (size <= 0 || size >= target.size())
        return {};
    target.truncate(int(size));
    return QFile::decodeName(target);
}

// Starts a program of its own, in its folder, without a shell.
void startProgram(const QString &program)
{
    if (PlatformSimulation::isSimulated())
        PlatformSimulation::instance()->record(QStringLiteral("Utilities::OpenApp ") + program);
    if (!QProcess::startDetached(program, {}, QFileInfo(program).absolutePath()))
        qWarning() << "The application could not be started:" << program;
}

} // namespace

QStringList Utilities::getApplicationRoots()
{
    const QStringList defaults{QStringLiteral("/Applications"), QStringLiteral("/System/Applications")};
    return SettingsFile::value("KeyvaneApplications/Roots", defaults).toStringList();
}

bool Utilities::setApplicationRoots(const QStringList &roots)
{
    return SettingsFile::setValue("KeyvaneApplications/Roots", roots);
}

QStringList Utilities::maclistApplications(const QString &dir)
{
    QDir folder(dir);
    if (!folder.exists())
        return {};
    folder.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Files match as well as folders, and subfolders are not searched.
    folder.setNameFilters({QStringLiteral("*.app")});
    folder.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList result;
    const QFileInfoList entries = folder.entryInfoList();
    for (const QFileInfo &entry : entries)
        result << entry.absoluteFilePath();
    return result;
}

// The bundles of the application folders, then the desktop entries of the
// desktop's applications (by name); each path is the application's identifier.
QStringList Utilities::getMacExecutablefiles()
{
    QStringList result;
    const QStringList roots = getApplicationRoots();
    for (const QString &root : roots)
        result << maclistApplications(root);
    const QList<DesktopEntry> entries = KVDesktopEntries::applications();
    for (const DesktopEntry &entry : entries)
        result << entry.path;
    return result;
}

int Utilities::getApps()
{
    // Icons are made on the main thread; a worker waits for the table.
    if (!onMainThread()) {
        // The worker blocks until the main thread's event loop has run the call, so the main
        // thread must not be waiting for this worker, or both hang.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { getApps(); }, Qt::BlockingQueuedConnection);
        return 0;
    }

    const QStringList paths = getMacExecutablefiles();
    QStringList names;
    QList<QImage> images;
    for (const QString &path : paths) {
        names << getApplicationFileName(path);
        images << getAppsImage(path);
    }

    // Sorting indexes keeps the three lists in step: the names "Zed" and "abc" give the order 1,
    // 0, and each list is then copied in that order.
    QList<int> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return collator.compare(names.at(a), names.at(b)) < 0; });

    QStringList sortedPaths;
    QStringList sortedNames;
    QList<QImage> sortedImages;
    for (int index : std::as_const(order)) {
        sortedPaths << paths.at(index);
        sortedNames << names.at(index);
        sortedImages << images.at(index);
    }
    // The old table stands until here, so the slow name and icon lookups never show a half-built
    // one.
    pathList = sortedPaths;
    nameList = sortedNames;
    imageList = sortedImages;
    return 0;
}

// A desktop entry's name; else the bundle's or the file's name.
QString Utilities::getApplicationFileName(QString path)
{
    if (KVDesktopEntries::isDesktopEntry(path)) {
        DesktopEntry entry;
        if (KVDesktopEntries::read(path, &entry) && !entry.name.isEmpty())
            return entry.name;
    }
    const QFileInfo info(path);
    if (isBundle(info)) {
        const QString declared = bundleName(info.absoluteFilePath());
        if (!declared.isEmpty())
            return declared;
    }
    // Drops only the last ending: "Foo.1.app" becomes "Foo.1".
    return info.completeBaseName();
}

QPixmap Utilities::getApplicationIcon(QString path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link needs the second test to still get an icon.
    if (!info.exists() && !info.isSymLink())
        return {};
    // Pixmaps need a GUI application; under a plain core application the result is empty.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    DesktopEntry entry;
    if (KVDesktopEntries::isDesktopEntry(path) && KVDesktopEntries::read(path, &entry) && !entry.icon.isEmpty()) {
        const QString file = KVDesktopEntries::iconFile(entry.icon);
        // An icon without a file is looked up by name in the theme; if that finds nothing, the
        // file icon below is used.
        const QIcon icon = file.isEmpty() ? QIcon::fromTheme(entry.icon) : QIcon(file);
        if (!icon.isNull())
            return icon.pixmap(256, 256, QIcon::Normal, QIcon::Off);
    }
    const QFileIconProvider provider;
    return provider.icon(info).pixmap(256, 256, QIcon::Normal, QIcon::Off);
}

QImage Utilities::getAppsImage(QString path)
{
    return getApplicationIcon(path).toImage();
}

// Starts a desktop entry's or an executable's program; opens anything else
// on the desktop.
void Utilities::OpenApp(QString path)
{
    // The path is captured by value because this method returns before the thread is done.
    QThread *thread = QThread::create([path] {
        const QFileInfo info(path);
        if (KVDesktopEntries::isDesktopEntry(path) && info.isFile())
            KVDesktopEntries::launch(path);
        else if (info.isFile() && info.isExecutable())
            startProgram(info.absoluteFilePath());
        else
            openFileUrl(path);
    });
    // deleteLater needs a running event loop in the thread that owns the object, which a calling
    // worker may not have.
    if (QCoreApplication::instance())
        thread->moveToThread(QCoreApplication::instance()->thread());
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void Utilities::openExecutableFile(const QString &path, const QStringList &arguments)
{
    if (path.isEmpty()) {
        qCritical() << "openExecutableFile" << "要打开的文件路径不能为空的！";
        return;
    }
    auto *process = new QProcess;
    if (QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, process, &QObject::deleteLater);
    // finished() is not emitted for a program that fails to start, hence the separate deleteLater
    // below.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // Output nobody reads would pile up in memory for the program's lifetime.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process] { process->readAllStandardOutput(); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process] { process->readAllStandardError(); });
    // Links are resolved, so a linked program runs in the folder of the real file.
    process->setWorkingDirectory(QFileInfo(path).canonicalPath());
    process->start(path, arguments, QIODevice::ReadWrite);
    // Blocks the caller for up to 30 seconds.
    if (!process->waitForStarted(30000))
        process->deleteLater();
}

int Utilities::killProcessByPID(int pid)
{
    // kill() takes 0 and negative numbers as process groups or, for -1, every process it may
    // signal; 1 is the system's first process.
    if (pid <= 1 || pid == QCoreApplication::applicationPid()) {
        qWarning() << "Refusing to end process" << pid;
        return -2;
    }
    // 0 means only that the signal was sent: the process may handle SIGTERM and end later, or not
    // at all.
    return ::kill(pid_t(pid), SIGTERM) == 0 ? 0 : -1;
}

void Utilities::closeApplication(QString path, bool force)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(path);
    if (!info.exists())
        return;
    // The /proc links name the resolved executable, so the path must be resolved too. A script
    // does not match, as its process links to the interpreter.
    const QString program = info.canonicalFilePath();
    const qint64 own = QCoreApplication::applicationPid();
    const uid_t user = ::getuid();

    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric || pid <= 1 || pid == own)
            continue;
        struct stat status;
        // Also skips a process that has ended since the folder was listed.
        if (::stat(QFile::encodeName("/proc/" + entry).constData(), &status) != 0 || status.st_uid != user)
            continue;
        // Each matching process is signalled, not just the first; SIGKILL leaves it no chance to
        // save or tidy up.
        if (readExecutableLink(entry) == program)
            ::kill(pid_t(pid), force ? SIGKILL : SIGTERM);
    }
}

bool Utilities::checkApplicationLaunchState(const QString &path)
{
    Q_UNUSED(path)
    return false;
}
