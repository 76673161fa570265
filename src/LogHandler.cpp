/*
 * Writes each Qt log message as one line of the run's log file. A message passes the drop list,
 * then the repeat filter, and what is left goes through writeLine, which enforces the size cap.
 * The open file, its byte count, the limits and the filter sit in one LogState, and each entry
 * point locks its mutex before touching them. The helpers in the unnamed namespace take no lock
 * themselves, so they must be called with it held.
 */
#include "LogHandler.h"

#include "KVCommon/src/KVClock.h"
#include "LogRepeatFilter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

// Read again for each message: a changed value makes the next message close the open file and
// start another.
QString logFileName;

namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

struct LogState
{
    // Guards all the fields below; it is not recursive, so no code holding it may call an entry
    // point again.
    QMutex mutex;
    QFile file;
    // Bytes in the open file, counted here so that the cap check needs no file system query per
    // line.
    qint64 size = 0;
    bool full = false;
    qint64 maximumBytes = 50 * 1024 * 1024;
    int keptFiles = 20;
    LogRepeatFilter repeats;
};

LogState &state()
{
    // Built on first use, so a message logged during static initialisation already finds it ready.
    static LogState log;
    return log;
}

QString levelWord(QtMsgType type)
{
    // Switching on the int lets a value outside the enumeration reach the default, which gives an
    // empty word.
    switch (static_cast<int>(type)) {
    case QtDebugMsg: return QStringLiteral("Debug:");
    case QtWarningMsg: return QStringLiteral("Warning:");
    case QtCriticalMsg: return QStringLiteral("Critical:");
    case QtFatalMsg: return QStringLiteral("Fatal:");
    case QtInfoMsg: return QStringLiteral("Info:");
    default: return QString();
    }
}

bool isDroppedMessage(const QString &msg)
{
    return msg == QLatin1String("libpng warning: iCCP: known incorrect sRGB profile")
        || msg == QLatin1String("libpng warning: profile matches sRGB but writing iCCP instead")
        || msg == QLatin1String("libpng warning: known incorrect sRGB profile");
}

// Keeps the newest `kept` log files of the folder, the open one among them.
void removeOldFiles(const QString &folder, const QString &current, int kept)
{
    // QDir::Time sorts the newest first, so the loop meets the files to keep before those to
    // remove.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("log-*.txt")}, QDir::Files, QDir::Time);
    int count = 0;
    for (const QFileInfo &info : files) {
        if (info.absoluteFilePath() == QFileInfo(current).absoluteFilePath())
            continue;
        // The open file is skipped above but takes one of the places: with kept = 20, 19 others
        // stay and the 20th is removed.
        if (++count >= kept)
            QFile::remove(info.absoluteFilePath());
    }
}

QString stampNow()
{
    return QStringLiteral("[%1]").arg(QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"));
}

// Appends one line to the open file, unless it reached its cap; the line
// that reaches it is replaced by one saying so.
void writeLine(LogState &log, const QString &stamp, QtMsgType type, const QString &msg)
{
    if (log.full)
        return;
    // The message is substituted last, so "%1" inside it stays as it is.
    QByteArray line = (QStringLiteral("%1 %2 ").arg(stamp, levelWord(type)) + msg + QStringLiteral("\r\n")).toUtf8();
    // Counted in UTF-8 bytes, not characters. The notice replaces the line without a check of its
    // own, so the file may end slightly above the cap.
    if (log.size + line.size() > log.maximumBytes) {
        log.full = true;
        line = QStringLiteral("%1 %2 The log file reached its size limit; later lines were left out.\r\n")
                   .arg(stamp, levelWord(QtWarningMsg))
                   .toUtf8();
    }
    const qint64 written = log.file.write(line);
    if (written > 0)
        log.size += written;
}

void writeLeftOut(LogState &log, const QString &stamp, const QList<LogRepeatFilter::LeftOut> &leftOut)
{
    // An entry carries no level, so its count is written as Info whatever the level of the
    // repeated line was.
    for (const LogRepeatFilter::LeftOut &entry : leftOut)
        writeLine(log, stamp, QtInfoMsg, LogRepeatFilter::reportText(entry));
}

// Closes the open file after the counts of the lines held back for it.
void closeFile(LogState &log)
{
    // Taken before the check for an open file, so the filter is emptied in either case.
    const QList<LogRepeatFilter::LeftOut> held = log.repeats.takeAll();
    if (!log.file.isOpen())
        return;
    writeLeftOut(log, stampNow(), held);
    log.file.close();
}

bool openFile(LogState &log, const QString &path, const QString &folder)
{
    log.file.setFileName(path);
    // New files are created readable by the user only.
    if (!log.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, kOwnerOnly))
        return false;
    // The permissions given to open apply only to a file it creates; this also narrows one that
    // already existed.
    log.file.setPermissions(kOwnerOnly);
    // Appending continues an existing file, so its present length counts towards the cap.
    log.size = log.file.size();
    log.full = log.size >= log.maximumBytes;
    removeOldFiles(folder, path, log.keptFiles);
    return true;
}

} // namespace

void setLogFileLimits(qint64 maximumBytes, int keptFiles)
{
    LogState &log = state();
    QMutexLocker lock(&log.mutex);
    log.maximumBytes = maximumBytes;
    // At least 1, as the open file is itself one of those kept. The number takes effect when a
    // file is next opened.
    log.keptFiles = qMax(1, keptFiles);
}

void closeLogFile()
{
    LogState &log = state();
    QMutexLocker lock(&log.mutex);
    closeFile(log);
}

void outputMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    LogState &log = state();
    QMutexLocker lock(&log.mutex);

    const QString stamp = stampNow();
    // Checked before the filter, so dropped messages are neither followed nor counted.
    if (isDroppedMessage(msg))
        return;

    const QString folder = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/" + "logs" + "/");
    const QString path = folder + QStringLiteral("log-%1.txt").arg(logFileName);
    // Another start's file begins with nothing held back.
    if (log.file.isOpen() && log.file.fileName() != path)
        closeFile(log);

    QList<LogRepeatFilter::LeftOut> passed;
    // Must come after the closing above, or this message would be counted in the old file's
    // windows and lost with them.
    const bool admitted = log.repeats.admit(type, context.category, msg, KVClock::nowMs(), &passed);
    if (!log.file.isOpen()) {
        if (!QDir(folder).exists())
            QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!openFile(log, path, folder))
            return;
    }
    // Counts of ended windows go first, even when the current message itself is held back.
    writeLeftOut(log, stamp, passed);
    if (admitted)
        writeLine(log, stamp, type, msg);
}
