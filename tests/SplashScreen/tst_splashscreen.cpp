/*
 * Checks a splash screen in two ways: as a separate process driven through QProcess, and as a
 * SplashScreenWindow built inside the test. The process tests rely on standard input as the
 * lifetime signal: the splash stays up while the pipe is open and must exit with code 0 once it
 * closes. The window tests compare what is painted with the decoded picture, or with a plain dark
 * fallback when the path gives no image.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "KVTest.h"
#include "SplashScreenArguments.h"
#include "SplashScreenWindow.h"

#include <QImage>
#include <QImageReader>
#include <QProcess>

namespace {

// Serves both kinds of test: searched for in the process's standard error, and expected as the
// start of the window's warning, so it must match the program's wording exactly.
const char kNotShown[] = "Cannot show the splash picture";

// The brand's splash picture as the program finds it from its own folder.
QString brandSplashPicture()
{
    return QCoreApplication::applicationDirPath() + "/../bin/" + KVCoreConfiguration::getSplashImage_Mac();
}

} // namespace

class TestSplashScreen : public QObject
{
    Q_OBJECT

    QString program() const { return QCoreApplication::applicationDirPath() + "/../bin/SplashScreen"; }

    QString pictureFile() const
    {
        const QString path = KVTest::homeFolder() + "/splash.png";
        // The picture is drawn once and then reused by later rows and tests.
        if (!QFile::exists(path)) {
            QImage image(320, 200, QImage::Format_ARGB32);
            image.fill(Qt::darkBlue);
            image.save(path);
        }
        return path;
    }

private slots:
    void runsUntilInputCloses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("picture and texts")
            << QStringList{pictureFile(), "1", "Velkin_Zentari", "Version: 3.10.188.402", "Loading", ""};
        QTest::newRow("no texts") << QStringList{pictureFile(), "0", "", "", "Loading", ""};
        QTest::newRow("missing picture") << QStringList{"../Resources/none.gif", "0", "", "", "", ""};
        QTest::newRow("no arguments") << QStringList();
    }

    void runsUntilInputCloses()
    {
        QFETCH(QStringList, arguments);
        QProcess splash;
        splash.start(program(), arguments, QIODevice::ReadWrite);
        QVERIFY(splash.waitForStarted(3000));
        // A timeout is the wanted result here: a splash that exits by itself within 700 ms fails
        // the test.
        QVERIFY(!splash.waitForFinished(700));
        QCOMPARE(splash.state(), QProcess::Running);

        // Closing the pipe gives the process end of input, its cue to quit.
        splash.closeWriteChannel();
        QVERIFY(splash.waitForFinished(5000));
        QCOMPARE(splash.exitStatus(), QProcess::NormalExit);
        QCOMPARE(splash.exitCode(), 0);
    }

    // Started as the program starts it: from its own folder, with the brand's
    // arguments. It finds its picture there and complains only about one it
    // cannot show.
    void findsItsPicture_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");
        QTest::newRow("brand") << SplashScreenArguments::forBrand() << true;
        QTest::newRow("missing picture") << QStringList{"../Resources/none.gif", "0", "", "", "Loading", ""} << false;
        // Relative to the working directory set by the test, this names the program's own
        // executable: a file that exists but does not decode as an image.
        QTest::newRow("not a picture") << QStringList{"SplashScreen", "0", "", "", "Loading", ""} << false;
    }

    void findsItsPicture()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);
        QProcess splash;
        splash.setWorkingDirectory(QFileInfo(program()).absolutePath());
        splash.start(program(), arguments, QIODevice::ReadWrite);
        QVERIFY(splash.waitForStarted(3000));
        // The window (and any complaint) is made before the program reads its input.
        splash.closeWriteChannel();
        QVERIFY(splash.waitForFinished(5000));
        QCOMPARE(splash.exitCode(), 0);
        const QByteArray errors = splash.readAllStandardError();
        // The complaint must be present exactly when no picture is shown: for "brand" shown is
        // true, so finding the text fails the row.
        QVERIFY2(errors.contains(kNotShown) != shown, errors.constData());
    }

    void showsBrandPicture()
    {
        const QString path = brandSplashPicture();
        QImageReader reader(path);
        const QImage first = reader.read();
        QVERIFY2(!first.isNull(), qPrintable(path + ": " + reader.errorString()));

        SplashScreenWindow window(path, false, "", "", "");
        QCOMPARE(window.size(), first.size());
        QVERIFY(!window.windowIcon().isNull());
        // Both sides are brought to one format, as QImages of differing formats would not compare
        // equal.
        const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, first.convertToFormat(QImage::Format_RGB32));
    }

    void fallsBackWithoutPicture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << KVTest::homeFolder() + "/none.gif";
        QTest::newRow("not a picture") << QCoreApplication::applicationFilePath();
    }

    void fallsBackWithoutPicture()
    {
        QFETCH(QString, path);
        // Must be registered before the window is built; the test also fails if this exact warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QString(kNotShown) + " " + path));
        SplashScreenWindow window(path, false, "", "", "");
        QCOMPARE(window.size(), QSize(600, 360));
        QVERIFY(window.windowIcon().isNull());
        const QImage shown = window.grab().toImage();
        QCOMPARE(shown.pixelColor(10, 10), QColor(38, 38, 38));
    }

    void endedByClosingItsProcess()
    {
        QProcess splash;
        splash.start(program(), {pictureFile(), "1", "Name", "Version: 1", "Loading", ""}, QIODevice::ReadWrite);
        QVERIFY(splash.waitForStarted(3000));
        // close() kills the process and waits for its end, so the state can be checked at once.
        splash.close();
        QCOMPARE(splash.state(), QProcess::NotRunning);
    }
};

KV_TEST_MAIN(TestSplashScreen)
#include "tst_splashscreen.moc"
