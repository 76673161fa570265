#include "LogHandler.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName("Brightwell");
    QCoreApplication::setApplicationName("Keyvane");
    logFileName = QDateTime::currentDateTime().toString("yyyy-MM-dd-hh-mm-ss");
    qInstallMessageHandler(outputMessage);

    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Keyvane");
    window.setCentralWidget(new QLabel("Keyvane"));
    window.resize(960, 640);
    window.show();
    return app.exec();
}
