// Sound companion program: plays the sounds of the program that started it.
// Commands come on the standard input and reports go to the standard output,
// one JSON object a line (KVSoundServer). It ends as its input closes.
#include "KVSoundServer.h"

#include <QCoreApplication>

#include <csignal>

#include <malloc.h>

int main(int argc, char *argv[])
{
    // A starter that goes away closes the pipe; writes to it must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    // Decoded clips are given back to the system as they go, and the few
    // threads share their heap.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_ARENA_MAX, 2);
    QCoreApplication app(argc, argv);
    KVSoundServer server;
    server.start();
    return app.exec();
}
