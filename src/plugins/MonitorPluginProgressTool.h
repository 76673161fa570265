#pragma once

#include <QAtomicInt>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class KVTimer;

// The plugin watchdog: a thread that looks over a copy of the plugin
// instance table every minute and asks for the restart of a program or
// script plugin whose process crashed and that is still in the table.
class MonitorPluginProgressTool : public QThread
{
    Q_OBJECT

public:
    static MonitorPluginProgressTool *instance(QObject *parent = nullptr);
    // Stops the thread, waits for it and deletes the watchdog.
    static void release();

    void startThread();
    void onWakeupThread();
    // Ends the loop after the current pass; does not wait.
    void quitThread();

    // Passes finished since the watchdog was made.
    int passCount() const;

signals:
    void sigPluginProgressNeedToRestart(QString pluginUUID);

protected:
    void run() override;

private:
    explicit MonitorPluginProgressTool(QObject *parent);
    ~MonitorPluginProgressTool() override;

    void pass();
    void wake();
    void stopTimer();

    bool isQuitThread = false;
    KVTimer *timer = nullptr;
    QMutex passMutex;
    QMutex waitMutex;
    QWaitCondition waitCondition;
    QAtomicInt passes = 0;

    static MonitorPluginProgressTool *instancePointer;
};
