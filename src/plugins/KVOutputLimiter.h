#pragma once

#include <QObject>
#include <QString>

// The share of the log that one plugin's output may take: up to
// linesPerWindow lines per window of the program's clock. Lines beyond are
// dropped unread and counted; when the window ends one line says how many
// were left out.
class KVOutputLimiter : public QObject
{
public:
    static constexpr int linesPerWindow = 200;
    static constexpr int windowMs = 10000;

    KVOutputLimiter(const QString &pluginName, QObject *parent);
    ~KVOutputLimiter() override;

    // Whether a line may be logged now; false also starts counting.
    bool hasRoom();
    // Logs one line of the plugin's output.
    void log(const QString &line);
    // Counts lines that were read and dropped.
    void leftOut(qint64 lines);

private:
    void startWindowIfOver();
    void report();

    QString pluginName;
    qint64 windowStart = 0;
    bool windowStarted = false;
    int logged = 0;
    qint64 dropped = 0;
    bool reportPending = false;
};
