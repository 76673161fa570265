/*
 * Gives fuzz targets a throwaway home folder, cheap file operations and checks, and a way to write
 * large inputs in few bytes. start() has to come first: it makes the folder that sandbox() returns
 * and points the environment there before the application object exists. A target can take a
 * snapshot() before and after an input and pass both to expectUnchanged(), which ends the process
 * through fail() if they differ. The folder walks share one loop over raw directory entries and
 * work relative to open descriptors. stretch() expands a marked input, while mutate() with
 * unstretch() keeps most mutants in their short form.
 */
#include "KVFuzz.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Comes from libFuzzer's runtime, so a program using this code has to be linked with it.
extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

// Holds null until start() fills it. The folder is deleted when static objects are destroyed at a
// normal exit; fail() aborts, so after a finding it stays on disk.
std::unique_ptr<QTemporaryDir> &sandboxFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

// The file work around every input goes straight to the system: Qt's
// file info, opendir's 32 KiB buffer and QFile's buffers each cost more
// under ASan than the work itself.

// Calls visit(name) for every entry of the open folder but "." and "..".
template<typename Visit>
void forEachEntry(int folder, Visit visit)
{
    // Aligned because the kernel's records are read in place as dirent64. The seek back to the
    // start lets the same descriptor be walked more than once.
    alignas(dirent64) char buffer[8192];
    ::lseek(folder, 0, SEEK_SET);
    for (;;) {
        const ssize_t length = ::getdents64(folder, buffer, sizeof buffer);
        // Zero means the end and a negative value an error; both end the walk without a report.
        if (length <= 0)
            return;
        for (ssize_t at = 0; at < length;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            // Records vary in length, so each one tells where the next starts: with lengths 24 and
            // 32 they begin at 0 and 24, and the block ends at 56.
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                visit(entry->d_name);
        }
    }
}

int openFolderAt(int folder, const char *name)
{
    // Yields -1 for anything but a real folder. O_NOFOLLOW guards only the last part of the name,
    // which is why the walks descend one name at a time from an open folder.
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Adds what lies below the open folder, not entering the skipped folders
// nor following links.
void addEntries(int folder, const QByteArray &path, const QSet<QByteArray> &skipped,
                QMap<QString, QString> *entries)
{
    forEachEntry(folder, [&](const char *name) {
        const QByteArray entryPath = path + '/' + name;
        struct stat info;
        // Skipping compares whole encoded paths, so the set has to be spelled like the walked
        // path; snapshot() cleans both for that. An entry that vanished before the fstatat is left
        // out.
        if (skipped.contains(entryPath) || ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        const QString key = QFile::decodeName(entryPath);
        if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            // readlinkat adds no terminating zero, so the returned length delimits the target; a
            // failure is recorded as an empty target.
            const ssize_t length = qMax<ssize_t>(::readlinkat(folder, name, target, sizeof target), 0);
            entries->insert(key, QStringLiteral("link ") + QFile::decodeName(QByteArray(target, length)));
        } else if (S_ISDIR(info.st_mode)) {
            // A folder's own time changes with every file made and removed in it.
            entries->insert(key, QStringLiteral("dir"));
            // A folder that can not be opened still has its "dir" entry, but nothing below it is
            // listed.
            const int below = openFolderAt(folder, name);
            if (below >= 0) {
                addEntries(below, entryPath, skipped, entries);
                ::close(below);
            }
        } else {
            // In nanoseconds, so that a rewrite with the same size still shows: 2 s and 5 ns
            // become 2000000005.
            const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            entries->insert(key, QStringLiteral("file %1 %2").arg(qint64(info.st_size)).arg(modified));
        }
    });
}

// Removes what lies below the open folder; links are removed, not followed.
void emptyFolder(int folder)
{
    // Names are collected first, because removing entries while the folder is being read could
    // make the walk miss some.
    QList<QByteArray> names;
    forEachEntry(folder, [&](const char *name) { names.append(name); });
    for (const QByteArray &name : std::as_const(names)) {
        // Without AT_REMOVEDIR this removes files and links but fails on folders, which are then
        // emptied and removed below. What can be neither unlinked nor opened is left in place.
        if (::unlinkat(folder, name.constData(), 0) == 0)
            continue;
        const int below = openFolderAt(folder, name.constData());
        if (below < 0)
            continue;
        emptyFolder(below);
        ::close(below);
        ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
    }
}

void makeFolders(const QByteArray &path)
{
    // Goes up only when a parent is missing. For /s/a/b with just /s present, the first mkdir
    // fails with ENOENT, the call for /s/a succeeds, and b is then made. An existing folder ends
    // the recursion.
    if (path.isEmpty() || ::mkdir(path.constData(), 0777) == 0 || errno != ENOENT)
        return;
    makeFolders(path.left(path.lastIndexOf('/')));
    ::mkdir(path.constData(), 0777);
}

// The program's log lines would bury the fuzzer's own; KEYVANE_FUZZ_VERBOSE
// keeps them. Fatal messages still end the run.
void quietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("KEYVANE_FUZZ_VERBOSE"))
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

void KVFuzz::start(int *argc, char ***argv)
{
    // The sandbox lives in the work folder scripts/fuzz hands over, else in the system's.
    const QString base = qEnvironmentVariableIsEmpty("KEYVANE_FUZZ_SANDBOX")
                             ? QDir::tempPath()
                             : qEnvironmentVariable("KEYVANE_FUZZ_SANDBOX");
    // The base was read above, before TMPDIR is pointed into the sandbox.
    QDir().mkpath(base);
    sandboxFolder() = std::make_unique<QTemporaryDir>(base + QStringLiteral("/keyvane-fuzz-XXXXXX"));
    if (!sandboxFolder()->isValid())
        fail(QStringLiteral("no sandbox folder in %1").arg(base));
    const QString root = sandboxFolder()->path();
    const QByteArray encoded = QFile::encodeName(root);
    QDir(root).mkpath(QStringLiteral("tmp"));
    QDir(root).mkpath(QStringLiteral("runtime"));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", encoded);
    qputenv("XDG_DATA_HOME", encoded + "/data");
    qputenv("XDG_CONFIG_HOME", encoded + "/config");
    qputenv("XDG_CACHE_HOME", encoded + "/cache");
    qputenv("XDG_RUNTIME_DIR", encoded + "/runtime");
    qputenv("TMPDIR", encoded + "/tmp");
    // Has to be set before the QApplication is constructed, which is when Qt chooses its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KEYVANE_TEST", "1");

    qInstallMessageHandler(quietMessages);
    QCoreApplication::setOrganizationName(QStringLiteral("Brightwell"));
    QCoreApplication::setApplicationName(QStringLiteral("Keyvane"));
    // The application object lives as long as the process.
    new QApplication(*argc, *argv);
}

QString KVFuzz::sandbox()
{
    return sandboxFolder() ? sandboxFolder()->path() : QString();
}

// The result maps each path to a short text on its kind and state, so two snapshots compare as
// plain maps. A root that is skipped, missing or itself a link gives an empty map.
QMap<QString, QString> KVFuzz::snapshot(const QString &root, const QStringList &skip)
{
    QMap<QString, QString> entries;
    QSet<QByteArray> skipped;
    for (const QString &folder : skip)
        skipped.insert(QFile::encodeName(QDir::cleanPath(folder)));
    const QByteArray path = QFile::encodeName(QDir::cleanPath(root));
    const int folder = skipped.contains(path) ? -1 : openFolderAt(AT_FDCWD, path.constData());
    if (folder >= 0) {
        addEntries(folder, path, skipped, &entries);
        ::close(folder);
    }
    return entries;
}

void KVFuzz::expectUnchanged(const QMap<QString, QString> &before, const QMap<QString, QString> &after,
                             const char *what)
{
    if (before == after)
        return;
    QStringList changes;
    // This pass finds added and changed entries, the next one removed ones. If a folder a became a
    // link and b is new, the report says "changed a" and "added b".
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            changes << QStringLiteral("added %1").arg(it.key());
        else if (before.value(it.key()) != it.value())
            changes << QStringLiteral("changed %1").arg(it.key());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changes << QStringLiteral("removed %1").arg(it.key());
    }
    // Both values go into one arg() call, so a "%2" inside the first is not taken for a
    // placeholder.
    fail(QStringLiteral("%1 wrote outside its folder:\n  %2").arg(QLatin1String(what), changes.join("\n  ")));
}

void KVFuzz::fail(const QString &message)
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", qPrintable(message));
    std::fflush(stderr);
    // libFuzzer catches the abort signal and saves the input that led here.
    std::abort();
}

QStringList KVFuzz::entries(const QString &folder)
{
    QStringList names;
    const int open = openFolderAt(AT_FDCWD, QFile::encodeName(folder).constData());
    if (open >= 0) {
        forEachEntry(open, [&](const char *name) { names.append(QFile::decodeName(name)); });
        ::close(open);
    }
    // The system returns entries in no fixed order; sorting makes lists comparable. A folder that
    // can not be opened gives an empty list.
    names.sort();
    return names;
}

void KVFuzz::empty(const QString &folder)
{
    const int open = openFolderAt(AT_FDCWD, QFile::encodeName(folder).constData());
    if (open >= 0) {
        emptyFolder(open);
        ::close(open);
    }
}

void KVFuzz::remove(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // Succeeds for files and for links, whose targets stay untouched. Only a folder goes on to be
    // emptied and removed; a missing path passes through without effect.
    if (::unlink(encoded.constData()) == 0)
        return;
    empty(path);
    ::rmdir(encoded.constData());
}

void KVFuzz::writeFile(const QString &path, const QByteArray &content)
{
    const QByteArray encoded = QFile::encodeName(path);
    makeFolders(encoded.left(encoded.lastIndexOf('/')));
    const int file = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    qsizetype written = 0;
    // One write may take only part of the data, so the loop resumes after what was taken: of 10
    // bytes, perhaps 6 and then 4. An early stop is caught by the size check at the end.
    while (file >= 0 && written < content.size()) {
        const ssize_t length = ::write(file, content.constData() + written, size_t(content.size() - written));
        if (length <= 0)
            break;
        written += length;
    }
    if (file >= 0)
        ::close(file);
    if (file < 0 || written != content.size())
        fail(QStringLiteral("can not write %1").arg(path));
}

QByteArray KVFuzz::readFile(const QString &path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QByteArray content;
    // A missing file and an empty one look the same to the caller.
    if (file < 0)
        return content;
    char buffer[8192];
    for (ssize_t length; (length = ::read(file, buffer, sizeof buffer)) > 0;)
        content.append(buffer, length);
    ::close(file);
    return content;
}

size_t KVFuzz::mutate(uint8_t *data, size_t size, size_t maxSize, unsigned int seed,
                      size_t (*unwiden)(uint8_t *data, size_t size))
{
    size = LLVMFuzzerMutate(data, size, maxSize);
    // Seeds divisible by 16 keep the mutant as it is. unwiden gets no maxSize, so it must never
    // return more than it was given.
    return seed % 16 == 0 ? size : unwiden(data, size);
}

size_t KVFuzz::unstretch(uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray output;
    qsizetype from = 0;
    // The <= gives an input ending in a separator its empty last part. For
    // "%%x9\nab\n%%\n%%x2\ncd" the parts start at 0 and 11, and the output is "ab\n%%\ncd".
    while (from <= input.size()) {
        qsizetype end = input.indexOf("\n%%\n", from);
        if (end < 0)
            end = input.size();
        qsizetype start = from;
        if (input.mid(from, 3) == "%%x") {
            const qsizetype lineEnd = input.indexOf('\n', from);
            // A marker line counts only if it ends inside its own part; otherwise the part is kept
            // whole.
            if (lineEnd >= 0 && lineEnd < end)
                start = lineEnd + 1;
        }
        output.append(input.mid(start, end - start));
        if (end < input.size())
            output.append("\n%%\n");
        from = end + 4;
    }
    // Fits in place because the output is the input with pieces left out.
    std::memcpy(data, output.constData(), size_t(output.size()));
    return size_t(output.size());
}

KVFUZZ_NO_COVERAGE QByteArray KVFuzz::stretch(const QByteArray &input, qint64 limit)
{
    const qint64 cut = limit + 1;
    if (!input.startsWith("%%x"))
        return input.left(cut);
    const qsizetype lineEnd = input.indexOf('\n');
    if (lineEnd < 0)
        return input.left(cut);
    bool ok = false;
    const qint64 count = input.mid(3, lineEnd - 3).toLongLong(&ok);
    const QByteArray body = input.mid(lineEnd + 1);
    const qsizetype open = body.indexOf("@@");
    const qsizetype close = open < 0 ? -1 : body.indexOf("@@", open + 2);
    // A bad or negative count, or fewer than two "@@", makes the input plain: it is returned with
    // its marker line.
    if (!ok || count < 0 || close < 0)
        return input.left(cut);
    const QByteArray prefix = body.left(open);
    const QByteArray unit = body.mid(open + 2, close - open - 2);
    const QByteArray suffix = body.mid(close + 2);
    QByteArray out = prefix.left(cut);
    if (!unit.isEmpty()) {
        const qint64 room = qMax<qint64>(0, cut - out.size());
        // Bounds the copies by the room left, so a huge count can not exhaust memory; the + 1
        // covers the rounding down. For "%%x3\nA@@bc@@D" and limit 4, cut is 5, room is 4 and
        // times is 3, and the final cut gives "Abcbc". With a limit of 100 the result is
        // "AbcbcbcD".
        const qint64 times = qMin<qint64>(count, room / unit.size() + 1);
        out.append(unit.repeated(qsizetype(times)));
    }
    out.append(suffix);
    return out.left(cut);
}
