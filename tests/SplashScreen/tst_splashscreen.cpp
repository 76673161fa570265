#include "KVTest.h"

#include <QImage>
#include <QProcess>

class TestSplashScreen : public QObject
{
    Q_OBJECT

    QString program() const { return QCoreApplication::applicationDirPath() + "/../bin/SplashScreen"; }

    QString pictureFile() const
    {
        const QString path = KVTest::homeFolder() + "/splash.png";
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
        QVERIFY(!splash.waitForFinished(700));
        QCOMPARE(splash.state(), QProcess::Running);

        splash.closeWriteChannel();
        QVERIFY(splash.waitForFinished(5000));
        QCOMPARE(splash.exitStatus(), QProcess::NormalExit);
        QCOMPARE(splash.exitCode(), 0);
    }

    void endedByClosingItsProcess()
    {
        QProcess splash;
        splash.start(program(), {pictureFile(), "1", "Name", "Version: 1", "Loading", ""}, QIODevice::ReadWrite);
        QVERIFY(splash.waitForStarted(3000));
        splash.close();
        QCOMPARE(splash.state(), QProcess::NotRunning);
    }
};

KV_TEST_MAIN(TestSplashScreen)
#include "tst_splashscreen.moc"
