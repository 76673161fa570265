#pragma once

#include <QString>

class QThread;

// Counts the system calls that read or seek in one file (read, pread and
// lseek, which this test program takes over from the C library), made by
// any thread while the object lives. Optionally holds the thread that makes
// the holdAt-th of them until that thread is asked to stop
// (QThread::requestInterruption), or for 10 s at most.
class FileTouches
{
public:
    explicit FileTouches(const QString &path, int holdAt = 0);
    ~FileTouches();

    FileTouches(const FileTouches &) = delete;
    FileTouches &operator=(const FileTouches &) = delete;

    long long count() const;

    // Waits up to 10 s for a thread to be held; that thread, or null.
    QThread *waitForHeld();
    // Calls made before the held one returned.
    long long countWhenHeld() const;
};
