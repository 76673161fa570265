// A plugin program as a plugin author writes one with Qt: writes what it was
// started with to "report.json" in its working folder, registers over
// WebSocket, prints the frames it receives, and ends when the connection
// closes. With a file named "crash" in its working folder it aborts once it
// has registered. With a file named "drop" it closes its connection after
// registering and, unless the file says "stay", aborts half a second later.
// With a file named "chatter" it prints that many numbered lines at once.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QHash<QString, QString> values;
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2)
        values.insert(arguments.at(i), arguments.at(i + 1));

    QSaveFile report(QDir::currentPath() + "/report.json");
    if (report.open(QIODevice::WriteOnly)) {
        report.write(QJsonDocument(QJsonObject{
                                       {"arguments", QJsonArray::fromStringList(arguments)},
                                       {"PATH", QProcessEnvironment::systemEnvironment().value("PATH")},
                                       {"folder", QDir::currentPath()},
                                   })
                         .toJson());
        report.commit();
    }

    QFile dropFile("drop");
    const bool drop = dropFile.open(QIODevice::ReadOnly);
    const bool stay = drop && dropFile.readAll().trimmed() == "stay";
    QFile chatterFile("chatter");
    const int chatter = chatterFile.open(QIODevice::ReadOnly) ? chatterFile.readAll().trimmed().toInt() : 0;

    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::connected, [&] {
        socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"event", values.value("-registerEvent")}, {"uuid", values.value("-pluginUUID")}})
                .toJson(QJsonDocument::Compact)));
        std::printf("registered\n");
        std::fflush(stdout);
        for (int line = 1; line <= chatter; ++line)
            std::printf("line %d\n", line);
        std::fflush(stdout);
        if (QFile::exists("crash"))
            QTimer::singleShot(200, [] { std::abort(); });
        if (drop)
            QTimer::singleShot(100, &socket, [&socket, stay] {
                socket.close();
                if (!stay)
                    QTimer::singleShot(500, [] { std::abort(); });
            });
    });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [](const QString &text) {
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    });
    QObject::connect(&socket, &QWebSocket::disconnected, &app, [drop] {
        if (!drop)
            QCoreApplication::exit(0);
    });
    socket.open(QUrl("ws://127.0.0.1:" + values.value("-port")));
    return app.exec();
}
