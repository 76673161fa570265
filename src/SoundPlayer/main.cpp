// Sound companion program: plays the sounds of the program that started it.
// Commands come on the standard input and reports go to the standard output,
// one JSON object a line (KVSoundServer). It ends as its input closes.
#include "KVSoundServer.h"

#include <QGuiApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // No window: the picture track of a video goes to a silent sink.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A starter that goes away closes the pipe; writes to it must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    QGuiApplication app(argc, argv);
    KVSoundServer server;
    server.start();
    return app.exec();
}
