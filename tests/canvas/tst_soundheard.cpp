// What sound keys pressed on the keypad play, as heard at the sound
// server's output: every press that should play is heard, loops go on until
// stopped, and overlap players that have ended do not pile up.
#include "canvas/KVActionCanvasWidget.h"
#include "canvas/MediaPlayer.h"
#include "Fixtures.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"
#include "LogRecorder.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"
#include "PulseNullSinks.h"
#include "SinkRecorder.h"
#include "SoundCanvas.h"
#include "WavFile.h"

#include <QDir>
#include <QFile>
#include <QMediaDevices>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// The sound program this test started, from /proc.
std::optional<pid_t> soundProgram()
{
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const QByteArray stat = KVTest::readFile("/proc/" + entry + "/stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (!stat.contains("(SoundPlayer)") || close < 0)
            continue;
        // After the name: state, then the parent's id.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == getpid())
            return pid;
    }
    return std::nullopt;
}

// A line of the process's status ("Threads", "VmRSS"), as a number.
qint64 statusOf(pid_t pid, const QByteArray &name)
{
    for (const QByteArray &line : KVTest::readFile(QString("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class TestSoundHeard : public QObject
{
    Q_OBJECT

    std::unique_ptr<PulseNullSinks> sounds;

    // Plays the media backend held up while they loaded their file: each
    // was tried again a second later, and may sound into the next one.
    static int retriedPlays()
    {
        return KVTest::loggedOfType(QtWarningMsg).filter("trying it on a new engine").size();
    }
    KVTest::SoundCanvas desk;
    QString longTone;
    QString shortTone;

    KVActionCanvasLabel *soundKey(int entry, int mode, const QString &path)
    {
        return desk.soundKey(entry, mode, path, "Desk Speakers");
    }

    // A press of the key on the keypad, as a person's: the keypad reports
    // its own code for the key.
    void press(KVActionCanvasLabel *key)
    {
        int code = 0;
        while (code < 256 && Utilities::mapToSoftwareLocation("FerrixPro", code) != key->getLocation())
            ++code;
        QVERIFY(code < 256);
        QVERIFY(desk.keypad->injectKeyReport(code, 1));
        QTest::qWait(30);
        QVERIFY(desk.keypad->injectKeyReport(code, 0));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<KVActionCanvasLabel *>();
        KVTest::recordLog();
        KVPluginManager::instance()->loadPrivatePlugins();
        // An output that rewinds, as a sound card's does.
        sounds = std::make_unique<PulseNullSinks>(QStringList{"Desk Speakers"}, PulseNullSinks::Rewinds::On);
        if (!sounds->isRunning() || QStandardPaths::findExecutable("parec").isEmpty())
            QSKIP("no PulseAudio server could be started");
        QTRY_VERIFY(!QMediaDevices::audioOutputs().isEmpty());
        longTone = KVTest::homeFolder() + "/media/long.wav";
        shortTone = KVTest::homeFolder() + "/media/short.wav";
        QVERIFY(KVTest::writeFile(longTone, KVTest::wavBytes(4000)));
        QVERIFY(KVTest::writeFile(shortTone, KVTest::wavBytes(1000)));
        QVERIFY(desk.open("SN-H"));
        // The sound program starts with the first sound, which a busy
        // machine may take a second for; the presses below are later ones.
        KVActionCanvasLabel *first = soundKey(5, 0, shortTone);
        press(first);
        QTRY_COMPARE_WITH_TIMEOUT(first->getState(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(first->getState(), 0, 15000);
    }

    void cleanupTestCase()
    {
        desk.release();
        sounds.reset();
        KVProfileManager::release();
    }

    void cleanup()
    {
        if (desk.canvas)
            desk.canvas->stopAudioPlay();
    }

    void everyPressIsHeard_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("playMs"); // how long each press plays before the next one
        QTest::addColumn<bool>("pressToStop");
        QTest::addColumn<int>("shortest");
        QTest::addColumn<int>("longest");

        QTest::newRow("play or stop") << 0 << 1200 << true << 700 << 1700;
        QTest::newRow("play or overlap") << 1 << 1800 << false << 800 << 1400;
        QTest::newRow("play or replay") << 2 << 1800 << false << 800 << 1400;
        QTest::newRow("loop or stop") << 3 << 2500 << true << 1600 << 2800;
    }

    // The same key pressed ten times: each press that plays is heard once,
    // from its start, for as long as it plays.
    void everyPressIsHeard()
    {
        QFETCH(int, mode);
        QFETCH(int, playMs);
        QFETCH(bool, pressToStop);
        QFETCH(int, shortest);
        QFETCH(int, longest);
        // The loop and the play-or-stop key stop on their second press; the
        // others play a one-second tone to its end.
        KVActionCanvasLabel *key = soundKey(0, mode, mode == 0 ? longTone : shortTone);
        KVTest::SinkRecorder recorder;
        QTRY_VERIFY(recorder.isRecording());
        const qint64 from = recorder.recordedMs();
        KVTest::clearLog();
        for (int round = 0; round < 10; ++round) {
            press(key);
            QTest::qWait(playMs);
            if (pressToStop) {
                press(key);
                QTest::qWait(800);
            }
        }
        QTest::qWait(1000);
        const QList<KVTest::SinkRecorder::Sound> heard = recorder.sounds(from);
        const int retried = retriedPlays();
        if (retried > 0) {
            qInfo("%d plays were tried again", retried);
            QVERIFY2(heard.size() >= 10 - retried && heard.size() <= 10, qPrintable(recorder.describe(from)));
        } else {
            QVERIFY2(heard.size() == 10, qPrintable(recorder.describe(from)));
            for (const KVTest::SinkRecorder::Sound &sound : heard)
                QVERIFY2(sound.lengthMs >= shortest && sound.lengthMs <= longest, qPrintable(recorder.describe(from)));
        }
        QCOMPARE(key->getState(), 0);
    }

    // A loop goes on pass after pass until the stop-sound key silences it.
    void loopIsHeardUntilStopped()
    {
        KVActionCanvasLabel *key = soundKey(1, 3, longTone);
        KVActionCanvasLabel *stop = desk.stopSoundKey(2);
        KVTest::SinkRecorder recorder;
        QTRY_VERIFY(recorder.isRecording());
        const qint64 from = recorder.recordedMs();
        KVTest::clearLog();
        press(key);
        QTRY_COMPARE(key->getState(), 1);
        // Into the fourth pass of the four-second tone.
        QTest::qWait(12800);
        QCOMPARE(key->getState(), 1);
        const qint64 stoppedAt = recorder.recordedMs();
        press(stop);
        QTRY_COMPARE(key->getState(), 0);
        QTest::qWait(1500);
        const QList<KVTest::SinkRecorder::Sound> heard = recorder.sounds(from);
        // One sound through three passes: a new pass starts within
        // the backend's start-up time, a fifth of a second (a third on a
        // busy machine), shorter than a silence that ends a sound.
        // A pass the backend held up is tried again a second later, which
        // leaves a hole in the loop.
        const int retried = retriedPlays();
        QVERIFY2(!heard.isEmpty() && heard.size() <= 1 + retried
                     && heard.last().endMs() - heard.first().startMs >= 12000,
                 qPrintable(recorder.describe(from)));
        // Silent soon after the stop: the recording lags by the server's latency.
        QVERIFY2(heard.last().endMs() < stoppedAt + 800, qPrintable(recorder.describe(from)));
    }

    // An overlap key pressed again and again, each time after its sound
    // ended: every press is heard, and the sound program does not grow.
    void endedOverlapPlayersDoNotPileUp()
    {
        const QString tone = KVTest::homeFolder() + "/media/blip.wav";
        QVERIFY(KVTest::writeFile(tone, KVTest::wavBytes(200)));
        KVActionCanvasLabel *key = soundKey(3, 1, tone);
        KVTest::SinkRecorder recorder;
        QTRY_VERIFY(recorder.isRecording());
        const qint64 from = recorder.recordedMs();
        KVTest::clearLog();
        qint64 threads = -1;
        qint64 memory = -1;
        std::optional<pid_t> program;
        for (int round = 0; round < 100; ++round) {
            press(key);
            // Its sound ends well before the next press.
            QTest::qWait(770);
            if (round == 9) {
                program = soundProgram();
                QVERIFY(program);
                threads = statusOf(*program, "Threads");
                memory = statusOf(*program, "VmRSS");
            }
        }
        QTest::qWait(500);
        QCOMPARE(soundProgram(), program);
        const qint64 threadsAfter = statusOf(*program, "Threads");
        const qint64 memoryAfter = statusOf(*program, "VmRSS");
        qInfo("sound program after 10 presses: %lld threads, %lld kB; after 100: %lld threads, %lld kB",
              (long long)threads, (long long)memory, (long long)threadsAfter, (long long)memoryAfter);
        // An engine hung in the backend keeps its threads for good.
        const int retried = retriedPlays();
        QVERIFY2(threadsAfter <= threads + 4 + 8 * retried,
                 qPrintable(QString("%1 threads, then %2; %3 plays tried again").arg(threads).arg(threadsAfter).arg(retried)));
#ifndef __SANITIZE_ADDRESS__
        // The address sanitizer holds freed memory back for a while.
        QVERIFY2(memoryAfter <= memory + 16 * 1024, qPrintable(QString("%1 kB, then %2 kB").arg(memory).arg(memoryAfter)));
#endif
        QVERIFY(desk.canvas->findChildren<MediaPlayer *>().size() <= 2);
        // The blips are 0.6 s apart: a play tried again a second late fills
        // that silence, and a longer join would run three sounds into one.
        const int join = 150;
        const QList<KVTest::SinkRecorder::Sound> heard = recorder.sounds(from, join);
        QVERIFY2(heard.size() >= 100 - retried && heard.size() <= 100, qPrintable(recorder.describe(from, join)));
    }
};

KV_TEST_MAIN(TestSoundHeard)
#include "tst_soundheard.moc"
