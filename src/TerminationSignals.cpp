/*
 * Turns termination signals into a Qt signal by way of a pipe, because a signal handler may do
 * very little itself. onSignal() writes the signal's number as one byte, the notifier wakes the
 * event loop, and readPipe() emits quitRequested for the first one. The constructor installs the
 * handlers, but nothing is read until start() is called. Once a quit has begun, by a signal or
 * through quitUnderWay(), a further signal takes its default action.
 */
#include "TerminationSignals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));

// Shared with the handler, which may run on any thread: lock-free atomics.
std::atomic<int> writeEnd{-1};
std::atomic<bool> quitBegun{false};
std::atomic<bool> held{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

// What each signal did before; restored when the object goes.
struct sigaction previous[kSignalCount];
bool replaced[kSignalCount] = {};

// Async-signal-safe calls only.
void onSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which the calls below can change.
    const int savedErrno = errno;
    if (quitBegun.load()) {
        // Asked again while quitting: the default action ends the process
        // once this handler returns.
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
        raise(signalNumber);
    } else {
        const int fd = writeEnd.load();
        if (fd >= 0) {
            const unsigned char byte = static_cast<unsigned char>(signalNumber);
            // The pipe never blocks; when it is full a request waits already.
            [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
        }
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    bool expected = false;
    // One object at a time, since the handler's state and the saved actions are global.
    if (!held.compare_exchange_strong(expected, true)) {
        qWarning().noquote() << "Termination signals are held by another object";
        return;
    }
    int ends[2];
    // Both ends are non-blocking: the handler must not wait on a full pipe, and readPipe() ends
    // its loop when the pipe is empty.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning().noquote() << "No pipe for the termination signals:" << qt_error_string(errno);
        held = false;
        return;
    }
    readEnd = ends[0];
    // Set before the handlers are installed, so that the first signal already finds the pipe.
    writeEnd = ends[1];
    quitBegun = false;

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Each of the signals is held back while the handler runs for another, so it is not nested.
    for (int signalNumber : kSignals)
        sigaddset(&action.sa_mask, signalNumber);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
        replaced[i] = false;
        if (sigaction(kSignals[i], nullptr, &previous[i]) != 0)
            continue;
        // A signal the program was started to ignore (as by nohup) stays ignored.
        if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN)
            continue;
        // Only actions really replaced are marked, and the destructor restores just those.
        replaced[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }

    notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    // Signals that arrive before start() wait in the pipe.
    notifier->setEnabled(false);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    installed = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!installed)
        return;
    // The old actions come back first and the write end is withdrawn next, so that the handler
    // finds no closed descriptor when the pipe goes.
    for (int i = 0; i < kSignalCount; ++i) {
        if (replaced[i])
            sigaction(kSignals[i], &previous[i], nullptr);
        replaced[i] = false;
    }
    const int end = writeEnd.exchange(-1);
    // Deleted while its descriptor is still open.
    delete notifier;
    close(end);
    close(readEnd);
    quitBegun = false;
    held = false;
}

bool TerminationSignals::isInstalled() const
{
    return installed;
}

void TerminationSignals::start()
{
    if (notifier)
        notifier->setEnabled(true);
}

void TerminationSignals::quitUnderWay()
{
    if (!installed)
        return;
    // One flag is for readPipe(), the other for the handler, which can't reach the object.
    quitting = true;
    quitBegun = true;
}

QString TerminationSignals::name(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signalNumber);
    }
}

// Empties the pipe before acting. With SIGINT and SIGTERM both waiting, SIGINT requests the quit
// and SIGTERM is only logged.
void TerminationSignals::readPipe()
{
    QList<int> received;
    unsigned char bytes[32];
    for (;;) {
        const ssize_t count = read(readEnd, bytes, sizeof(bytes));
        if (count > 0) {
            for (ssize_t i = 0; i < count; ++i)
                received.append(bytes[i]);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break;
    }
    int first = 0;
    for (int signalNumber : std::as_const(received)) {
        if (quitting) {
            qInfo().noquote() << QStringLiteral("Received %1 while quitting").arg(name(signalNumber));
            continue;
        }
        quitting = true;
        quitBegun = true;
        first = signalNumber;
        qInfo().noquote() << QStringLiteral("Received %1: quitting").arg(name(signalNumber));
    }
    // Emitted last, with both flags set, so a slot that calls quitUnderWay() changes nothing.
    if (first != 0)
        emit quitRequested(first);
}
