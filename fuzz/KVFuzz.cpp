#include "KVFuzz.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> &sandboxFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

bool isBelow(const QString &path, const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (path == folder || path.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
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
    QDir().mkpath(base);
    sandboxFolder() = std::make_unique<QTemporaryDir>(base + QStringLiteral("/keyvane-fuzz-XXXXXX"));
    if (!sandboxFolder()->isValid())
        fail(QStringLiteral("no sandbox folder in %1").arg(base));
    const QString root = sandboxFolder()->path();
    const QByteArray encoded = QFile::encodeName(root);
    QDir(root).mkpath(QStringLiteral("tmp"));
    QDir(root).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", encoded);
    qputenv("XDG_DATA_HOME", encoded + "/data");
    qputenv("XDG_CONFIG_HOME", encoded + "/config");
    qputenv("XDG_CACHE_HOME", encoded + "/cache");
    qputenv("XDG_RUNTIME_DIR", encoded + "/runtime");
    qputenv("TMPDIR", encoded + "/tmp");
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

QMap<QString, QString> KVFuzz::snapshot(const QString &root, const QStringList &skip)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isBelow(path, skip))
            continue;
        const QFileInfo info = it.fileInfo();
        // A folder's own time changes with every file made and removed in it.
        if (info.isSymLink())
            entries.insert(path, QStringLiteral("link %1").arg(info.symLinkTarget()));
        else if (info.isDir())
            entries.insert(path, QStringLiteral("dir"));
        else
            entries.insert(path,
                           QStringLiteral("file %1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return entries;
}

void KVFuzz::expectUnchanged(const QMap<QString, QString> &before, const QMap<QString, QString> &after,
                             const char *what)
{
    if (before == after)
        return;
    QStringList changes;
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
    fail(QStringLiteral("%1 wrote outside its folder:\n  %2").arg(QLatin1String(what), changes.join("\n  ")));
}

void KVFuzz::fail(const QString &message)
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", qPrintable(message));
    std::fflush(stderr);
    std::abort();
}

void KVFuzz::empty(const QString &folder)
{
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                    | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

QByteArray KVFuzz::stretch(const QByteArray &input, qint64 limit)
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
    if (!ok || count < 0 || close < 0)
        return input.left(cut);
    const QByteArray prefix = body.left(open);
    const QByteArray unit = body.mid(open + 2, close - open - 2);
    const QByteArray suffix = body.mid(close + 2);
    QByteArray out = prefix.left(cut);
    if (!unit.isEmpty()) {
        const qint64 room = qMax<qint64>(0, cut - out.size());
        const qint64 times = qMin<qint64>(count, room / unit.size() + 1);
        out.append(unit.repeated(qsizetype(times)));
    }
    out.append(suffix);
    return out.left(cut);
}
