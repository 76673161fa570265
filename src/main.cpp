#include "CaptionFont.h"
#include "catalogue/KVCoreConfiguration.h"
#include "editors/FontFamilySelectButton.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "LogHandler.h"
#include "mainwindow/Keyvane.h"
#include "SingleApplication/InstanceArguments.h"
#include "SingleApplication/SingleApplication.h"
#include "SplashScreenArguments.h"
#include "TerminationSignals.h"
#include "VirtualKeypadLayouts.h"
#include "WebEngineEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFileOpenEvent>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThreadPool>

// The running splash-screen program; null when none runs.
QProcess *splashScreenProcess = nullptr;

namespace {

void endSplashScreen()
{
    if (!splashScreenProcess)
        return;
    splashScreenProcess->close();
    delete splashScreenProcess;
    splashScreenProcess = nullptr;
}

int run(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName("Brightwell");
    QCoreApplication::setApplicationName("Keyvane");
    logFileName = QDateTime::currentDateTime().toString("yyyy-MM-dd-hh-mm-ss");
    qInstallMessageHandler(outputMessage);
    // The log handler creates only the "logs" folder; with the data location
    // in place the first start keeps its log lines too.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);

    WebEngineEnvironment::useSoftwareRendering();

    // A second start hands over to the running instance and exits in here.
    SingleApplication app(argc, argv, false, SingleApplication::User, 1000);

    // SIGTERM (as at logout), SIGINT and SIGHUP wait for the main window and
    // then quit as its Exit does, without asking: a logout cannot answer.
    TerminationSignals terminationSignals;

    WebEngineEnvironment::apply();

    // Pictures are scaled and converted on the shared pool; its threads stay,
    // so that the program does not keep making and ending them.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);

    // Virtual keypad windows show each keypad's model as the catalogue has it.
    VirtualKeypadLayouts::install();

    qInfo() << qVersion();
    qInfo() << Utilities::getSysInfo();
    qInfo() << QSysInfo::kernelVersion();
    qInfo() << QLocale::languageToString(QLocale::system().language());

    FontFamilySelectButton::initExternalFont();
    QApplication::setFont(CaptionFont::make(FontFamilySelectButton::getDefaultFontFamilyName()));

    const QString softwareUUID = KVCoreConfiguration::getSoftwareUUID();
    LanguageUtilities::instance()->initLanguage(softwareUUID);
    QObject::connect(&app, &QObject::destroyed, []() { delete LanguageUtilities::instance(); });
    LanguageUtilities::instance()->setLanguageString(Utilities::getLanguageString(softwareUUID));

    splashScreenProcess = new QProcess();
    QObject::connect(&app, &QObject::destroyed, splashScreenProcess, []() { endSplashScreen(); });
    const QString splashProgram = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/" + "SplashScreen");
    splashScreenProcess->setWorkingDirectory(QCoreApplication::applicationDirPath());
    splashScreenProcess->start(splashProgram, SplashScreenArguments::forBrand(), QIODevice::ReadWrite);
    splashScreenProcess->waitForStarted(3000);

    Keyvane window;
    app.installEventFilter(&window);
    // A second start: the window comes to the front; what that start was
    // given follows below, never this process's own arguments.
    QObject::connect(&app, &SingleApplication::instanceStarted, &window,
                     [&window]() { window.restoreWindow(QCoreApplication::applicationFilePath()); });
    QObject::connect(&app, &SingleApplication::pressedWindow, &window, &Keyvane::pressedWindow);
    // What a second start was given arrives like file-open events.
    QObject::connect(&app, &SingleApplication::receivedMessage, &window, [&app](quint32, const QByteArray &message) {
        for (const QUrl &url : InstanceArguments::decode(message))
            QCoreApplication::postEvent(&app, new QFileOpenEvent(url));
    });

    QObject::connect(&terminationSignals, &TerminationSignals::quitRequested, &window, &Keyvane::quitApp);
    // However the quit began, a signal that comes while it runs ends the process.
    QObject::connect(&window, &Keyvane::quitBegun, &terminationSignals, &TerminationSignals::quitUnderWay);
    terminationSignals.start();

    endSplashScreen();

    QGuiApplication::setQuitOnLastWindowClosed(false);
    window.show();
    window.runInBackground(QCoreApplication::arguments());
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const int result = run(argc, argv);
    // Counts of repeated lines still held back go into the log.
    closeLogFile();
    return result;
}
