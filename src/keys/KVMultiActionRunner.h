#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class KVActionCanvasLabel;
class KVDevice;

// One run of a routine multi-action key on its own thread: performs the
// key's steps with their delays, in passes when the key cycles, one step a
// pass in step mode. The run is registered with the key (its step and cycle
// flags) before the thread starts; clearing the flags ends it at once, since
// its waits wake up. What touches widgets or plugin sockets goes to the GUI
// thread as queued calls in the key's context.
class KVMultiActionRunner : public QThread
{
    Q_OBJECT
public:
    using Flag = std::shared_ptr<std::atomic_bool>;

    explicit KVMultiActionRunner(KVActionCanvasLabel *key, QObject *parent = nullptr);
    ~KVMultiActionRunner() override;

    // The process-wide list of installed applications, built once:
    // {"appId": 0, "applications": [{"name", "path", "image"}, ...]}.
    static QJsonObject applicationList();

protected:
    void run() override;

private:
    enum class StepEnd
    {
        WaitDelay1,  // the step waits its hold time
        Waited,      // it has waited already
        Immediate,   // a delay step: no further waits
    };

    // Waits on the clock; false when the run was stopped first.
    bool waitFor(qint64 ms);
    bool stopped() const;
    StepEnd performStep(const QString &uuid, const QJsonObject &step, int position, int delay1);
    void softwareHotkey(const QString &uuid, const QJsonObject &settings);
    StepEnd hardwareHotkey(const QString &uuid, const QJsonObject &settings, int delay1);
    StepEnd pluginStep(const QString &uuid, QJsonObject step, int position, int delay1);
    void openApplication(const QJsonObject &settings);

    KVActionCanvasLabel *const key;
    Flag stepFlag;
    Flag cycleFlag;
    // Copies taken when the run starts.
    KVDevice *device = nullptr;
    QString model;
    QString locationKey;
    int location = 0;
    QJsonArray actions;
    QJsonObject steering;
    int cycleEnabled = 0;
    int cycleNumber = 0;
    int cycleDelay = 0;
};
