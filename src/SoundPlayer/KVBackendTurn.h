#pragma once

#include <QtGlobal>

#include <functional>

// The turn an engine takes wherever a sound output is set up or may close.
//
// The PulseAudio sinks of the media backend share one main loop, which the
// last open sink frees as it closes, while a new output reads it unguarded
// to set up its sink: on two threads at once the new output uses the freed
// loop and the program aborts. So only one engine at a time holds the turn,
// and the others wait for it, however long it is held.
//
// A holder that keeps the turn longer than the limit is hung in the backend;
// a watch thread then calls the handler once (the sound program ends there,
// and its starter runs a new one). Real time, not the program's clock: this
// watches another thread.
class KVBackendTurn
{
public:
    KVBackendTurn();
    ~KVBackendTurn();
    KVBackendTurn(const KVBackendTurn &) = delete;
    KVBackendTurn &operator=(const KVBackendTurn &) = delete;

    // What to do once a holder has held the turn longer than the limit.
    static void watch(qint64 limitMs, std::function<void(qint64 heldMs)> handler);
    // How many hold the turn now (never more than one).
    static int holders();
};
