#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects the program's own log lines (Qt's internal categories left out)
// while it exists, instead of printing them.
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker lock(&mutex);
        captured.clear();
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }

    QStringList lines() const
    {
        QMutexLocker lock(&mutex);
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        if (context.category && qstrcmp(context.category, "default") != 0)
            return;
        QMutexLocker lock(&mutex);
        captured << text;
    }

    static inline QMutex mutex;
    static inline QStringList captured;
    QtMessageHandler previous = nullptr;
};
