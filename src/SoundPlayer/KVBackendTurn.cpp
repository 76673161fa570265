/*
 * Lets one thread at a time hold a process-wide mutex for as long as its KVBackendTurn object
 * lives, and stamps the moment it was taken. A detached thread started by the first watch() polls
 * that stamp and calls the handler when a turn outlasts the limit. The stamp is atomic, so the
 * poll needs no share in the mutex, which a hung holder would never give back.
 */
#include "KVBackendTurn.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const auto kWatchStep = std::chrono::milliseconds(50);

struct Turn
{
    std::mutex turn;
    std::atomic<int> holders{0};
    // When the turn was taken, on the clock below; -1 while it is free.
    std::atomic<qint64> takenAt{-1};
    QElapsedTimer clock;

    std::mutex watchMutex;
    std::function<void(qint64)> handler;
    qint64 limitMs = 0;
    bool watching = false;

    Turn() { clock.start(); }
};

Turn &state()
{
    // Never destroyed: a thread hung in the backend may still hold the turn
    // as the program ends.
    static Turn *turn = new Turn;
    return *turn;
}

void watchLoop()
{
    Turn &turn = state();
    // The start time of the turn already reported; it stands for the turn, so one long hold calls
    // the handler once.
    qint64 reportedFor = -1;
    for (;;) {
        std::this_thread::sleep_for(kWatchStep);
        const qint64 taken = turn.takenAt.load();
        if (taken < 0 || taken == reportedFor)
            continue;
        const qint64 held = turn.clock.elapsed() - taken;
        std::function<void(qint64)> handler;
        {
            std::lock_guard<std::mutex> locker(turn.watchMutex);
            if (held <= turn.limitMs)
                continue;
            // Copied so that it runs with watchMutex free: a handler may call watch() itself
            // without deadlock.
            handler = turn.handler;
        }
        reportedFor = taken;
        if (handler)
            handler(held);
    }
}

} // namespace

KVBackendTurn::KVBackendTurn()
{
    Turn &turn = state();
    turn.turn.lock();
    turn.holders.fetch_add(1);
    turn.takenAt.store(turn.clock.elapsed());
}

KVBackendTurn::~KVBackendTurn()
{
    Turn &turn = state();
    // Cleared before the unlock; afterwards it could wipe the time the next holder has just
    // stored.
    turn.takenAt.store(-1);
    turn.holders.fetch_sub(1);
    turn.turn.unlock();
}

void KVBackendTurn::watch(qint64 limitMs, std::function<void(qint64)> handler)
{
    Turn &turn = state();
    std::lock_guard<std::mutex> locker(turn.watchMutex);
    turn.limitMs = limitMs;
    turn.handler = std::move(handler);
    if (!turn.watching) {
        turn.watching = true;
        std::thread(watchLoop).detach();
    }
}

int KVBackendTurn::holders()
{
    return state().holders.load();
}
