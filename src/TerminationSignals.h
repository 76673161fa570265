#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a request to quit, taken by the
// event loop of the main thread: the handler only writes the signal's number
// to a pipe that a socket notifier reads. The first signal taken is logged
// in one line and emits quitRequested; signals that were waiting with it
// change nothing more. Once a quit is under way, begun by a signal or
// reported through quitUnderWay, a further signal ends the process at once,
// so a stuck quit can always be ended. While the object lives these signals
// never end the process before the quit has begun; once it is gone they take
// their default action again. One object at a time holds the signals.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are in place.
    bool isInstalled() const;
    // Delivers the signals: those that came before are taken now too.
    void start();
    // A quit begun another way (Exit, the title bar's cross, a restart).
    void quitUnderWay();

    // "SIGTERM", "SIGINT", "SIGHUP", else "signal <number>".
    static QString name(int signalNumber);

signals:
    void quitRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *notifier = nullptr;
    int readEnd = -1;
    bool installed = false;
    bool quitting = false;
};
