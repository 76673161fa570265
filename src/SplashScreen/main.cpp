// Splash-screen companion program. Arguments: picture path, "1" to draw the
// software name and version, software name, version text, centre text and one
// reserved entry. It runs until its process is ended, or until its standard
// input (a pipe from the program that started it) is closed.
#include "SplashScreenWindow.h"

#include <QApplication>
#include <QSocketNotifier>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString argumentAt(const QStringList &arguments, int index)
{
    return index < arguments.size() ? arguments.at(index) : QString();
}

// Quits when the starter goes away without ending this program.
void quitWhenInputCloses(QApplication &app)
{
    struct stat status = {};
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode))
        return;
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier]() {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got <= 0) {
            notifier->setEnabled(false);
            QCoreApplication::quit();
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    auto *window = new SplashScreenWindow(argumentAt(arguments, 0), argumentAt(arguments, 1) == QLatin1String("1"),
                                          argumentAt(arguments, 2), argumentAt(arguments, 3),
                                          argumentAt(arguments, 4));
    window->show();
    quitWhenInputCloses(app);
    return app.exec();
}
