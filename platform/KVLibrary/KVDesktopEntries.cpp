/*
 * Finds desktop entries, parses them, starts their programs and matches them to windows. read()
 * turns one file into a DesktopEntry, and applications() calls it for the files below the given
 * folders, then filters and sorts the results. commandLine() turns the Exec text into arguments,
 * from which program() and launch() resolve the executable; matchesWindow() compares names first
 * and that executable last. No results are kept between calls, so each call sees the current
 * files. Failures come back as false or as an empty value.
 */
#include "KVLibrary/KVDesktopEntries.h"

#include "KVLibrary/PlatformSimulation.h"

#include <QCollator>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Desktop entries are a few kilobytes; anything far larger is no entry.
constexpr qint64 kMostEntryBytes = 1024 * 1024;
const QString kSuffix = QStringLiteral(".desktop");

// Splits a colon-separated variable: "/a/:b:/c" gives "/a" and "/c". Cleaning the paths lets
// dataFolders() recognise a folder written with and without a trailing slash as the same.
QStringList splitFolders(const QByteArray &value)
{
    QStringList folders;
    const QStringList parts = QFile::decodeName(value).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // Relative folders are invalid and ignored.
        if (QDir::isAbsolutePath(part))
            folders << QDir::cleanPath(part);
    }
    return folders;
}

// The escapes of string values: \s \n \t \r and \\.
QString unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        // Unknown escapes keep their backslash, because Exec values have a second layer of quoting
        // that splitArguments() undoes. So \" passes through unchanged, while four backslashes
        // become two here and, inside quotes, one there.
        default:
            out += QLatin1Char('\\');
            out += next;
            break;
        }
    }
    return out;
}

// Only the exact lower-case word counts; "True" and "1" are false.
bool isTrue(const QString &value)
{
    return value == QLatin1String("true");
}

// "Name" in the language of the locale: lang_COUNTRY, then lang, then plain.
QString localized(const QHash<QString, QString> &values, const QString &key, const QString &locale)
{
    // For "de_AT.UTF-8" the encoding is cut off, and Name[de_AT], Name[de] and Name are tried in
    // that order. An empty locale or "C" goes straight to the plain key.
    QString name = locale;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    QStringList candidates;
    if (!name.isEmpty() && name != QLatin1String("C")) {
        candidates << name;
        const qsizetype underscore = name.indexOf(QLatin1Char('_'));
        if (underscore > 0)
            candidates << name.left(underscore);
    }
    for (const QString &candidate : std::as_const(candidates)) {
        const QString localKey = key + QLatin1Char('[') + candidate + QLatin1Char(']');
        if (values.contains(localKey))
            return values.value(localKey);
    }
    return values.value(key);
}

// The arguments of an "Exec" value; false when a quote is left open.
bool splitArguments(const QString &exec, QStringList *arguments)
{
    static const QString quotedEscapes = QStringLiteral("\"`$\\");
    QString current;
    bool inQuote = false;
    // Tells an empty quoted argument from no argument: a "" b gives three arguments, while extra
    // blanks between words add none.
    bool started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuote) {
            // Inside quotes a backslash escapes only the four listed characters and is otherwise
            // kept. Outside quotes it is an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < exec.size() && quotedEscapes.contains(exec.at(i + 1)))
                current += exec.at(++i);
            else if (c == QLatin1Char('"'))
                inQuote = false;
            else
                current += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (started)
                *arguments << current;
            current.clear();
            started = false;
        } else if (c == QLatin1Char('"')) {
            // A quote may open in the middle of an argument: a"b c"d becomes the single argument
            // ab cd.
            inQuote = true;
            started = true;
        } else {
            current += c;
            started = true;
        }
    }
    // Arguments completed earlier are already in the list, so the caller must discard it on false.
    if (inQuote)
        return false;
    if (started)
        *arguments << current;
    return true;
}

// Field codes inside an argument: "%%", "%c" and "%k" become text, the others go.
QString expandCodes(const QString &argument, const DesktopEntry &entry)
{
    QString out;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        // A percent sign at the end has no code letter and stays as text.
        if (c != QLatin1Char('%') || i + 1 >= argument.size()) {
            out += c;
            continue;
        }
        switch (argument.at(++i).unicode()) {
        case '%': out += QLatin1Char('%'); break;
        case 'c': out += entry.name; break;
        case 'k': out += entry.path; break;
        // Only the code itself disappears: "--file=%f" becomes "--file=". Arguments that are
        // nothing but such a code are removed by commandLine() before they get here.
        default: break;
        }
    }
    return out;
}

// A name with a slash must be an absolute path to an executable file, so "bin/tool" gives an empty
// result. A bare name is searched for in PATH.
QString resolveProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

QString withoutSuffix(QString name)
{
    if (name.endsWith(kSuffix, Qt::CaseInsensitive))
        name.chop(kSuffix.size());
    return name;
}

} // namespace

// The order is the precedence: the user's folder comes first, and applications() lets the first
// folder win.
QStringList KVDesktopEntries::dataFolders()
{
    QStringList folders;
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const QStringList homeFolders = splitFolders(home);
    // An unset variable and one with only relative folders both lead to the default below the home
    // folder.
    folders << (homeFolders.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : homeFolders.first());
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    QStringList shared = splitFolders(dirs);
    // The defaults apply only when the variable is unset or blank.
    if (dirs.trimmed().isEmpty())
        shared = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString &folder : std::as_const(shared)) {
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

bool KVDesktopEntries::isDesktopEntry(const QString &path)
{
    return path.endsWith(kSuffix, Qt::CaseInsensitive);
}

// The target is written only on success, so after false it still has its former content. An empty
// locale means the system's.
bool KVDesktopEntries::read(const QString &path, DesktopEntry *entry, const QString &locale)
{
    QFile file(path);
    // The size is checked before anything is read, which bounds the memory a wrong file can take.
    if (!QFileInfo(path).isFile() || file.size() > kMostEntryBytes || !file.open(QIODevice::ReadOnly))
        return false;
    QHash<QString, QString> values;
    bool inGroup = false;
    bool found = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(kMostEntryBytes)).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Only the first group is the entry; later groups are actions.
            if (found)
                break;
            // Keys of a group before the entry group are skipped; the first group header after it
            // ends the reading.
            inGroup = line == QLatin1String("[Desktop Entry]");
            found = inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign and lines with nothing before it.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first of duplicate keys holds. Only the first equals sign separates, so "Exec=env
        // A=1 app" keeps "env A=1 app" as its value.
        if (!values.contains(key))
            values.insert(key, unescape(line.mid(equals + 1).trimmed()));
    }
    if (!found)
        return false;

    DesktopEntry result;
    result.path = QFileInfo(path).absoluteFilePath();
    // This is the bare file name; applications() replaces it with an id that includes the
    // subfolders.
    result.id = QFileInfo(path).fileName();
    result.name = localized(values, QStringLiteral("Name"), locale.isEmpty() ? QLocale().name() : locale);
    result.icon = values.value(QStringLiteral("Icon"));
    result.exec = values.value(QStringLiteral("Exec"));
    result.tryExec = values.value(QStringLiteral("TryExec"));
    result.workingDirectory = values.value(QStringLiteral("Path"));
    result.startupWMClass = values.value(QStringLiteral("StartupWMClass"));
    result.application = values.value(QStringLiteral("Type")) == QLatin1String("Application");
    result.hidden = isTrue(values.value(QStringLiteral("Hidden")));
    result.noDisplay = isTrue(values.value(QStringLiteral("NoDisplay")));
    result.terminal = isTrue(values.value(QStringLiteral("Terminal")));
    *entry = result;
    return true;
}

QList<DesktopEntry> KVDesktopEntries::applications(const QStringList &folders, const QString &locale)
{
    QSet<QString> ids;
    QList<DesktopEntry> found;
    for (const QString &folder : folders) {
        const QString base = folder + QStringLiteral("/applications");
        QStringList paths;
        QDirIterator it(base, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        // Directory iteration has no fixed order; sorting makes the winner predictable when two
        // files of one folder share an id.
        paths.sort();
        const QDir root(base);
        for (const QString &path : std::as_const(paths)) {
            // Of entries with the same id, the first folder's one holds,
            // also when it hides the application.
            const QString id = root.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            // The id is the path below the base with dashes for slashes, so "kde/a.desktop" and
            // "kde-a.desktop" both become "kde-a.desktop".
            if (ids.contains(id))
                continue;
            // Noted before the file is read, so an entry that is unreadable or filtered out below
            // still blocks those with the same id in later folders.
            ids.insert(id);
            DesktopEntry entry;
            if (!read(path, &entry, locale))
                continue;
            entry.id = id;
            if (!entry.application || entry.hidden || entry.noDisplay || entry.exec.trimmed().isEmpty())
                continue;
            // TryExec names a program that must be present; without it the application counts as
            // not installed.
            if (!entry.tryExec.isEmpty() && resolveProgram(entry.tryExec).isEmpty())
                continue;
            if (entry.name.isEmpty())
                entry.name = withoutSuffix(QFileInfo(path).fileName());
            found << entry;
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps entries with equal names in folder order.
    std::stable_sort(found.begin(), found.end(), [&collator](const DesktopEntry &a, const DesktopEntry &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return found;
}

// Builds the command for a start without files. With the icon "x", the Exec value app %i "a b" %f
// gives app, --icon, x, a b. An unclosed quote or an empty program name gives an empty list.
QStringList KVDesktopEntries::commandLine(const DesktopEntry &entry)
{
    QStringList arguments;
    if (!splitArguments(entry.exec, &arguments))
        return {};
    static const QStringList dropped = {"%f", "%F", "%u", "%U", "%d", "%D", "%n", "%N", "%v", "%m"};
    QStringList command;
    for (const QString &argument : std::as_const(arguments)) {
        // Dropped whole, because expanding a lone "%f" would leave an empty argument for the
        // program.
        if (dropped.contains(argument))
            continue;
        // Handled here because it becomes two arguments, while expandCodes() returns one string.
        if (argument == QLatin1String("%i")) {
            if (!entry.icon.isEmpty())
                command << QStringLiteral("--icon") << entry.icon;
            continue;
        }
        command << expandCodes(argument, entry);
    }
    if (command.isEmpty() || command.first().isEmpty())
        return {};
    return command;
}

QString KVDesktopEntries::program(const DesktopEntry &entry)
{
    QStringList command = commandLine(entry);
    // "env NAME=value program ..." runs the program.
    if (!command.isEmpty() && QFileInfo(command.first()).fileName() == QLatin1String("env")) {
        // For "env A=1 B=2 app" this removes "env" and both assignments and leaves "app". An
        // argument that starts with a dash ends the skipping, even if it contains an equals sign.
        command.removeFirst();
        while (!command.isEmpty() && command.first().contains(QLatin1Char('='))
               && !command.first().startsWith(QLatin1Char('-')))
            command.removeFirst();
    }
    return command.isEmpty() ? QString() : resolveProgram(command.first());
}

QString KVDesktopEntries::iconFile(const QString &icon, const QStringList &folders)
{
    if (icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(icon))
        return QFileInfo(icon).isFile() ? icon : QString();
    // A theme name: no folders in it.
    if (icon.contains(QLatin1Char('/')))
        return {};
    static const QStringList sizes = {"scalable", "512x512", "256x256", "192x192", "128x128", "96x96", "72x72",
                                      "64x64",    "48x48",   "36x36",   "32x32",   "24x24",   "22x22", "16x16"};
    static const QStringList suffixes = {".png", ".svg", ".xpm"};
    // Only a known image suffix counts: "tool.png" is first tried as it stands, whereas
    // "org.example.Tool" merely contains dots and always needs a suffix added.
    const bool named = suffixes.contains(QLatin1Char('.') + QFileInfo(icon).suffix().toLower());
    auto look = [&](const QString &folder) -> QString {
        if (named && QFileInfo(folder + QLatin1Char('/') + icon).isFile())
            return folder + QLatin1Char('/') + icon;
        for (const QString &suffix : suffixes) {
            const QString file = folder + QLatin1Char('/') + icon + suffix;
            if (QFileInfo(file).isFile())
                return file;
        }
        return {};
    };
    // Size is the outer loop, so it outranks the folder: a 512x512 icon in the last folder beats a
    // 48x48 one in the first.
    for (const QString &size : sizes) {
        for (const QString &folder : folders) {
            const QString file = look(folder + QStringLiteral("/icons/hicolor/") + size + QStringLiteral("/apps"));
            if (!file.isEmpty())
                return file;
        }
    }
    // The unsized pixmaps folders are the last resort.
    for (const QString &folder : folders) {
        const QString file = look(folder + QStringLiteral("/pixmaps"));
        if (!file.isEmpty())
            return file;
    }
    return {};
}

bool KVDesktopEntries::launch(const QString &path)
{
    if (PlatformSimulation::isSimulated())
        PlatformSimulation::instance()->record(QStringLiteral("KVDesktopEntries::launch ") + path);
    DesktopEntry entry;
    if (!read(path, &entry) || !entry.application) {
        qWarning() << "Not an application entry, not started:" << path;
        return false;
    }
    QStringList command = commandLine(entry);
    // Taking the program out leaves just its arguments in the list. The emptiness check must come
    // first, since takeFirst() needs an element.
    QString program = command.isEmpty() ? QString() : resolveProgram(command.takeFirst());
    if (program.isEmpty()) {
        qWarning() << "The program of the application entry was not found:" << path;
        return false;
    }
    if (entry.terminal) {
        const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
        // The terminal becomes the program and receives "-e", the original program and its
        // arguments. If none is found, the program is started directly.
        if (!terminal.isEmpty()) {
            command.prepend(program);
            command.prepend(QStringLiteral("-e"));
            program = terminal;
        }
    }
    // An empty or missing working folder is replaced by the home folder.
    const QString folder = QFileInfo(entry.workingDirectory).isDir() ? entry.workingDirectory : QDir::homePath();
    if (!QProcess::startDetached(program, command, folder)) {
        qWarning() << "The application entry could not be started:" << path;
        return false;
    }
    return true;
}

// The names may be window classes, entry ids or paths. The first pass compares them with the
// entry's own texts; only if that fails is the program resolved, which needs the file system.
bool KVDesktopEntries::matchesWindow(const DesktopEntry &entry, const QStringList &windowNames)
{
    const QString id = withoutSuffix(entry.id.isEmpty() ? QFileInfo(entry.path).fileName() : entry.id);
    for (const QString &name : windowNames) {
        if (name.isEmpty())
            continue;
        if (name == entry.path)
            return true;
        if (!entry.startupWMClass.isEmpty() && name.compare(entry.startupWMClass, Qt::CaseInsensitive) == 0)
            return true;
        if (!id.isEmpty() && name.compare(id, Qt::CaseInsensitive) == 0)
            return true;
    }
    const QString own = program(entry);
    if (own.isEmpty())
        return false;
    const QFileInfo ownInfo(own);
    const QString ownPath = ownInfo.canonicalFilePath();
    // Shells run scripts: their name says nothing about the window.
    static const QStringList shells = {"sh", "bash", "dash"};
    // An entry that runs "sh -c ..." would otherwise match any window named "sh". Comparison by
    // full path still applies to shells.
    const bool nameTells = !shells.contains(ownInfo.fileName());
    for (const QString &name : windowNames) {
        if (name.isEmpty())
            continue;
        if (name.contains(QLatin1Char('/'))) {
            // Canonical paths make a symbolic link match its target. They are empty for files that
            // do not exist, so without the check two missing files would count as equal.
            if (name == own || (!ownPath.isEmpty() && QFileInfo(name).canonicalFilePath() == ownPath))
                return true;
        } else if (nameTells && name.compare(ownInfo.fileName(), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}
