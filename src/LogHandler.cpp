#include "LogHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTextStream>

QString logFileName;

namespace {

QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

QString levelWord(QtMsgType type)
{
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

} // namespace

void outputMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(context)
    QMutexLocker lock(&logMutex());

    const QString stamp = QStringLiteral("[%1]").arg(QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"));
    // The message is substituted last, so "%1" inside it stays as it is.
    const QString line = QStringLiteral("%1 %2 ").arg(stamp, levelWord(type)) + msg + QStringLiteral("\r\n");
    if (isDroppedMessage(msg))
        return;

    const QString folder = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/" + "logs" + "/");
    QDir dir(folder);
    if (!dir.exists())
        QDir().mkdir(folder);

    QFile file(folder + QStringLiteral("log-%1.txt").arg(logFileName));
    file.open(QIODevice::WriteOnly | QIODevice::Append);
    QTextStream stream(&file);
    stream << line;
    stream.flush();
    file.flush();
    file.close();
}
