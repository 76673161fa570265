// The definitions of read, pread and lseek below take the place of the C
// library's for the whole test program; each passes the call on.
#undef _FORTIFY_SOURCE
#include "FileTouches.h"

#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// While this is false, note() returns before it looks at the descriptor or at the plain variables
// below.
std::atomic_bool watching{false};
std::atomic<long long> touches{0};
dev_t watchedDevice = 0;
ino_t watchedInode = 0;
// 0 holds no call, since the first call counted has number 1.
long long holdAt = 0;

std::mutex heldMutex;
std::condition_variable heldChanged;
QThread *heldThread = nullptr;
long long touchesWhenHeld = -1;

constexpr auto kLongestHold = std::chrono::seconds(10);

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Publishes the held thread under the mutex, then waits with the mutex free, so that waitForHeld()
// and countWhenHeld() can read the result during the hold.
void hold(long long number)
{
    QThread *self = QThread::currentThread();
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        heldThread = self;
        touchesWhenHeld = number;
    }
    heldChanged.notify_all();
    const auto until = std::chrono::steady_clock::now() + kLongestHold;
    while (!self->isInterruptionRequested() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void note(int fd)
{
    if (!watching.load())
        return;
    struct stat info;
    // Device and inode identify the file, so a descriptor counts whatever path it was opened by. A
    // failing fstat counts as another file.
    if (::fstat(fd, &info) != 0 || info.st_dev != watchedDevice || info.st_ino != watchedInode)
        return;
    // The atomic increment gives each call its own number, so with holdAt 3 just the third call is
    // held, even when several threads read at once.
    const long long number = ++touches;
    if (number == holdAt)
        hold(number);
}

} // namespace

extern "C" {

ssize_t read(int fd, void *buffer, size_t size)
{
    // RTLD_NEXT finds the definition that comes after this one, the C library's; a plain call by
    // name would come back here.
    static const auto call = next<ssize_t (*)(int, void *, size_t)>("read");
    // Noted before the call is passed on, so a held thread stops with its read still to be done.
    note(fd);
    return call(fd, buffer, size);
}

ssize_t pread(int fd, void *buffer, size_t size, off_t offset)
{
    static const auto call = next<ssize_t (*)(int, void *, size_t, off_t)>("pread");
    note(fd);
    return call(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void *buffer, size_t size, off64_t offset)
{
    static const auto call = next<ssize_t (*)(int, void *, size_t, off64_t)>("pread64");
    note(fd);
    return call(fd, buffer, size, offset);
}

off_t lseek(int fd, off_t offset, int whence) noexcept
{
    static const auto call = next<off_t (*)(int, off_t, int)>("lseek");
    note(fd);
    return call(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) noexcept
{
    static const auto call = next<off64_t (*)(int, off64_t, int)>("lseek64");
    note(fd);
    return call(fd, offset, whence);
}

} // extern "C"

FileTouches::FileTouches(const QString &path, int holdAtCall)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return;
    watchedDevice = info.st_dev;
    watchedInode = info.st_ino;
    holdAt = holdAtCall;
    heldThread = nullptr;
    touchesWhenHeld = -1;
    touches.store(0);
    // Set last, so that a thread which sees the flag also sees the device, inode and hold number
    // stored above.
    watching.store(true);
}

FileTouches::~FileTouches()
{
    watching.store(false);
}

long long FileTouches::count() const
{
    return touches.load();
}

QThread *FileTouches::waitForHeld()
{
    std::unique_lock<std::mutex> lock(heldMutex);
    // The condition also covers a hold that began before this wait. After the time limit
    // heldThread is still null, and that is returned.
    heldChanged.wait_for(lock, kLongestHold, [] { return heldThread != nullptr; });
    return heldThread;
}

long long FileTouches::countWhenHeld() const
{
    std::lock_guard<std::mutex> lock(heldMutex);
    return touchesWhenHeld;
}
