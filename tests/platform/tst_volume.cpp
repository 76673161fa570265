#include "KVLibrary/VolumeController.h"
#include "KVTest.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// Loudspeaker and microphone levels through a sound server of the test's own
// (a null sink and source on a private socket), and without any.
namespace {

QStringList &logged()
{
    static QStringList lines;
    return lines;
}

void keepMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged() << message;
}

} // namespace

class TestVolume : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QProcess server;

    bool startServer()
    {
        const QString program = QStandardPaths::findExecutable("pulseaudio");
        if (program.isEmpty())
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", folder.path());
        environment.insert("XDG_RUNTIME_DIR", folder.path());
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::MergedChannels);
        const QString socket = folder.path() + "/native";
        server.start(program, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                               "--use-pid-file=no", "-L", "module-null-sink sink_name=speaker", "-L",
                               "module-null-source source_name=microphone", "-L",
                               "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"});
        if (!server.waitForStarted(5000))
            return false;
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        return QTest::qWaitFor([] { return VolumeController::soundServerAvailable(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        VolumeController::setUseSoundServer(true);
    }
    void cleanupTestCase()
    {
        VolumeController::setUseSoundServer(false);
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
    }

    // Without a sound server every reading is missing and changes are
    // ignored; one line says so.
    void noSoundServer()
    {
        qputenv("PULSE_SERVER", ("unix:" + folder.path() + "/nobody").toUtf8());
        logged().clear();
        QtMessageHandler previous = qInstallMessageHandler(keepMessages);
        VolumeController volume;
        const int speaker = volume.getLoudspeakerVolume();
        volume.setLoudspeakerVolume(30);
        volume.toggleMicrophoneMute();
        const int microphone = volume.getMicrophoneVolume();
        const bool mute = volume.isMicrophoneMute();
        qInstallMessageHandler(previous);
        QCOMPARE(speaker, -1);
        QCOMPARE(microphone, -1);
        QCOMPARE(mute, false);
        QCOMPARE(logged().filter("No sound server").size(), 1);
    }

    void levelsAndMuteOfTheServer()
    {
        if (!startServer())
            QSKIP("no pulseaudio program to serve the levels");
        VolumeController volume;
        volume.setLoudspeakerVolume(37);
        QCOMPARE(volume.getLoudspeakerVolume(), 37);
        volume.setLoudspeakerVolume(140);
        QCOMPARE(volume.getLoudspeakerVolume(), 100);
        QCOMPARE(volume.isLoudspeakerMute(), false);

        const int microphone = volume.getMicrophoneVolume();
        QVERIFY(microphone >= 0);
        volume.decreaseMicrophoneVolume(10);
        QCOMPARE(volume.getMicrophoneVolume(), qMax(0, microphone - 10));
        volume.increaseMicrophoneVolume(4);
        QCOMPARE(volume.getMicrophoneVolume(), qMax(0, microphone - 10) + 4);

        const bool mute = volume.isMicrophoneMute();
        volume.toggleMicrophoneMute();
        QCOMPARE(volume.isMicrophoneMute(), !mute);
        volume.toggleMicrophoneMute();
        QCOMPARE(volume.isMicrophoneMute(), mute);
    }

    // Workers change levels from their own threads.
    void changesFromOtherThreads()
    {
        if (server.state() == QProcess::NotRunning && !startServer())
            QSKIP("no pulseaudio program to serve the levels");
        VolumeController().setLoudspeakerVolume(20);
        QList<QThread *> threads;
        for (int i = 0; i < 4; ++i)
            threads << QThread::create([] { VolumeController().increaseMicrophoneVolume(0); VolumeController().getLoudspeakerVolume(); });
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(10000));
            delete thread;
        }
        QCOMPARE(VolumeController().getLoudspeakerVolume(), 20);
    }

    // Readings share one connection to the server, which stays right when
    // the levels change elsewhere and is opened anew after the server left.
    void oneKeptConnection()
    {
        if (server.state() == QProcess::NotRunning && !startServer())
            QSKIP("no pulseaudio program to serve the levels");
        auto clients = [] {
            QProcess pactl;
            pactl.start("pactl", {"list", "clients"});
            if (!pactl.waitForFinished(5000))
                return -1;
            return int(QString::fromUtf8(pactl.readAllStandardOutput()).count("application.name = \"Keyvane\""));
        };
        VolumeController volume;
        for (int i = 0; i < 5; ++i) {
            volume.getLoudspeakerVolume();
            volume.isMicrophoneMute();
        }
        QCOMPARE(clients(), 1);

        QProcess pactl;
        pactl.start("pactl", {"set-sink-volume", "speaker", "55%"});
        QVERIFY(pactl.waitForFinished(5000));
        QCOMPARE(volume.getLoudspeakerVolume(), 55);
        QCOMPARE(clients(), 1);

        server.kill();
        server.waitForFinished(5000);
        QCOMPARE(volume.getLoudspeakerVolume(), -1);
        QVERIFY(startServer());
        volume.setLoudspeakerVolume(42);
        QCOMPARE(volume.getLoudspeakerVolume(), 42);
        QCOMPARE(clients(), 1);
    }
};

KV_TEST_MAIN(TestVolume)
#include "tst_volume.moc"
