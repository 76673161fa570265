// What sound keys pressed on the keypad play, as heard at the sound
// server's output: the first press is heard at once, every ending plays for
// its length, loops wrap without a gap, every press that should play is
// heard, a quiet output starts at once, and overlap players that have ended
// do not pile up.
#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVSoundHost.h"
#include "canvas/MediaPlayer.h"
#include "Fixtures.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"
#include "PulseNullSinks.h"
#include "SinkRecorder.h"
#include "SoundCanvas.h"
#include "WavFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QRegularExpression>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {

using KVTest::SinkRecorder;

// Sounds are told apart at every quiet window of 10 ms: a window of a
// 440 Hz tone holds four of its periods and is never quiet, so a quiet one
// inside a sound is a real hole, which a longer join would hide.
const int kNoJoin = 0;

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

// Lines of a short list the server gives ("clients", "sink-inputs"), or
// one line saying it did not answer.
QStringList listed(const QString &what)
{
    QProcess pactl;
    pactl.start("pactl", {"list", "short", what});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return {"no answer"};
    return QString::fromUtf8(pactl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The streams played to the server's outputs now, each by the name of its
// program; "?" for one the server did not name.
QStringList streamPlayers()
{
    QHash<QString, QString> names;
    for (const QString &client : listed("clients"))
        names.insert(client.section('\t', 0, 0), client.section('\t', 2, 2));
    QStringList players;
    for (const QString &stream : listed("sink-inputs"))
        players << names.value(stream.section('\t', 2, 2), "?");
    return players;
}

// What is wrong with the streams on the server, or nothing when they are
// the sound program's own, one for each output it holds open.
QString strayStreams()
{
    const QStringList players = streamPlayers();
    const int outputs = KVSoundHost::instance()->programCounts().outputs;
    if (players.count("SoundPlayer") == players.size() && players.size() == outputs)
        return QString();
    return QString("streams played by %1; %2 outputs open").arg(players.join(", ")).arg(outputs);
}

// Whether every stream on the server is corked: nothing plays.
bool allCorked()
{
    QProcess pactl;
    pactl.start("pactl", {"list", "sink-inputs"});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return false;
    const QString streams = QString::fromUtf8(pactl.readAllStandardOutput());
    return !streams.contains(QRegularExpression("Corked: (?!yes)"));
}

// A 440 Hz sine of the given length at a quarter of full scale, encoded by
// ffmpeg with the arguments into the file.
bool encodeTone(const QString &path, double seconds, const QStringList &encoding)
{
    QDir().mkpath(QFileInfo(path).path());
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                                       "-af", "volume=2"}
                               + encoding + QStringList{path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// What the recording heard since the time, and how often the sound
// program's outputs ran short, for failure messages.
QString heardSince(SinkRecorder &recorder, qint64 fromMs)
{
    return QString("%1; the sound program's outputs ran short %2 times")
        .arg(recorder.describe(fromMs, kNoJoin))
        .arg(KVSoundHost::instance()->programCounts().underruns);
}

// Waits until the recording has heard a sound since the time and then
// stayed quiet for a while after it.
bool heardToItsEnd(SinkRecorder &recorder, qint64 fromMs, int quietMs = 400)
{
    return QTest::qWaitFor(
        [&] {
            const QList<SinkRecorder::Sound> heard = recorder.sounds(fromMs, kNoJoin);
            return !heard.isEmpty() && recorder.recordedMs() - heard.last().endMs() >= quietMs;
        },
        15000);
}

// A busy machine can hold up the sound server or the program past the
// output's buffer, which the program counts. A listening check that failed
// while the count rose is tried again, with the larger buffer the output then
// holds, up to this often; one that failed without is a fault at once.
constexpr int kAttempts = 3;

qint64 ranShortCount()
{
    return KVSoundHost::instance()->programCounts().underruns;
}

} // namespace

// A listening check within attempts(): a failure while the outputs ran short
// gives the attempt up, a failure without fails the test.
#define HEARD_VERIFY(condition, text)                                                                                  \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            const QString heardWhy = (text);                                                                           \
            if (spoiltByShortRun(heardWhy))                                                                            \
                return;                                                                                                \
            QTest::qVerify(false, #condition, qPrintable(heardWhy), __FILE__, __LINE__);                              \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

class TestSoundHeard : public QObject
{
    Q_OBJECT

    std::unique_ptr<PulseNullSinks> sounds;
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

    int attempt = 0;
    qint64 shortBefore = 0;
    QString spoilt;

    template <typename Body>
    void attempts(Body body)
    {
        for (attempt = 1;; ++attempt) {
            spoilt.clear();
            shortBefore = ranShortCount();
            body();
            if (spoilt.isEmpty())
                return;
            qWarning("attempt %d: the output ran short under the machine's load: %s", attempt, qPrintable(spoilt));
            cleanup();
            QTest::qWait(500);
        }
    }

    bool spoiltByShortRun(const QString &why)
    {
        if (attempt >= kAttempts || ranShortCount() <= shortBefore)
            return false;
        spoilt = why;
        return true;
    }

    static void needFfmpeg()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("no ffmpeg to make the sound files with");
    }

    static void codecRows()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QStringList>("encoding");
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<KVActionCanvasLabel *>();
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
        // The sound program starts with the canvas, before any sound.
        QTRY_VERIFY2(KVSoundHost::instance()->isRunning(), "the sound program did not start with the canvas");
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

    // The first press of all is heard at once, and for the tone's length.
    // The recording lags the press by its own latency too.
    void firstPressIsHeardAtOnce()
    {
        attempts([&] {
            KVActionCanvasLabel *key = soundKey(5, 0, shortTone);
            SinkRecorder recorder;
            QTRY_VERIFY(recorder.isRecording());
            const qint64 pressedAt = recorder.recordedMs();
            press(key);
            HEARD_VERIFY(heardToItsEnd(recorder, pressedAt), heardSince(recorder, pressedAt));
            const QList<SinkRecorder::Sound> heard = recorder.sounds(pressedAt, kNoJoin);
            const QString heardText = QString("pressed at %1 ms; %2").arg(pressedAt).arg(heardSince(recorder, pressedAt));
            HEARD_VERIFY(heard.size() == 1, heardText);
            HEARD_VERIFY(heard.first().startMs - pressedAt <= 300, heardText);
            HEARD_VERIFY(qAbs(heard.first().lengthMs - 1000) <= 100, heardText);
            QTRY_COMPARE(key->getState(), 0);
        });
    }

    void everyEndingIsHeard_data()
    {
        codecRows();
        const QStringList aac{"-c:a", "aac"};
        QTest::newRow("mp3") << "mp3" << QStringList{"-c:a", "libmp3lame"};
        QTest::newRow("wav") << "wav" << QStringList{"-c:a", "pcm_s16le"};
        QTest::newRow("mp4") << "mp4" << aac;
        QTest::newRow("m4a") << "m4a" << aac;
        QTest::newRow("m4b") << "m4b" << aac;
        // ffmpeg does not know the ending: an MP4 file.
        QTest::newRow("m4p") << "m4p" << aac + QStringList{"-f", "mp4"};
        QTest::newRow("mov") << "mov" << aac;
        QTest::newRow("aiff") << "aiff" << QStringList{"-c:a", "pcm_s16be"};
        QTest::newRow("flac") << "flac" << QStringList{"-c:a", "flac"};
    }

    // A file of each ending that sound keys take plays once, for its length.
    void everyEndingIsHeard()
    {
        attempts([&] {
            QFETCH(QString, ending);
            QFETCH(QStringList, encoding);
            needFfmpeg();
            const QString path = KVTest::homeFolder() + "/media/ending." + ending;
            QVERIFY(encodeTone(path, 1.5, encoding));
            KVActionCanvasLabel *key = soundKey(6, 0, path);
            SinkRecorder recorder;
            QTRY_VERIFY(recorder.isRecording());
            const qint64 from = recorder.recordedMs();
            press(key);
            HEARD_VERIFY(heardToItsEnd(recorder, from), heardSince(recorder, from));
            QTRY_COMPARE(key->getState(), 0);
            const QList<SinkRecorder::Sound> heard = recorder.sounds(from, kNoJoin);
            HEARD_VERIFY(heard.size() == 1 && qAbs(heard.first().lengthMs - 1500) <= 100, heardSince(recorder, from));
        });
    }

    void loopWrapsWithoutAGap_data()
    {
        codecRows();
        QTest::newRow("wav") << "wav" << QStringList{"-c:a", "pcm_s16le"};
        QTest::newRow("flac") << "flac" << QStringList{"-c:a", "flac"};
        QTest::newRow("mp3") << "mp3" << QStringList{"-c:a", "libmp3lame"};
        QTest::newRow("m4a") << "m4a" << QStringList{"-c:a", "aac"};
    }

    // A loop of a second of a tone whose end meets its start: three passes
    // are one tone, without a silence of 2 ms anywhere, sample by sample.
    void loopWrapsWithoutAGap()
    {
        attempts([&] {
            QFETCH(QString, ending);
            QFETCH(QStringList, encoding);
            needFfmpeg();
            const QString path = KVTest::homeFolder() + "/media/loop." + ending;
            QVERIFY(encodeTone(path, 1, encoding));
            KVActionCanvasLabel *key = soundKey(7, 3, path);
            SinkRecorder recorder;
            QTRY_VERIFY(recorder.isRecording());
            const qint64 from = recorder.recordedMs();
            press(key);
            HEARD_VERIFY(QTest::qWaitFor(
                             [&] {
                                 const QList<SinkRecorder::Sound> heard = recorder.sounds(from, kNoJoin);
                                 return !heard.isEmpty() && recorder.recordedMs() >= heard.first().startMs + 3300;
                             },
                             15000),
                         heardSince(recorder, from));
            press(key);
            QTRY_COMPARE(key->getState(), 0);
            const QList<SinkRecorder::Sound> heard = recorder.sounds(from, kNoJoin);
            HEARD_VERIFY(!heard.isEmpty() && heard.first().lengthMs >= 3200, heardSince(recorder, from));
            // From past the first window, which may hold the quiet before the
            // tone, to past the third wrap.
            const qint64 start = heard.first().startMs;
            const SinkRecorder::Silence silence = recorder.longestSilence(start + 20, start + 3100);
            HEARD_VERIFY(silence.samples < recorder.rate() * 2 / 1000,
                         QString("a silence of %1 samples (%2 ms) at %3 ms, %4 ms into the loop; %5")
                             .arg(silence.samples)
                             .arg(silence.lengthMs, 0, 'f', 2)
                             .arg(silence.startMs)
                             .arg(silence.startMs - start)
                             .arg(heardSince(recorder, from)));
        });
    }

    void everyPressIsHeard_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("playMs"); // how long each press plays before the next one
        QTest::addColumn<bool>("pressToStop");

        QTest::newRow("play or stop") << 0 << 1200 << true;
        QTest::newRow("play or overlap") << 1 << 1500 << false;
        QTest::newRow("play or replay") << 2 << 1500 << false;
        QTest::newRow("loop or stop") << 3 << 2500 << true;
    }

    // The same key pressed ten times: each press that plays is heard once,
    // from its start, for as long as it plays.
    void everyPressIsHeard()
    {
        attempts([&] {
            QFETCH(int, mode);
            QFETCH(int, playMs);
            QFETCH(bool, pressToStop);
            // The loop and the play-or-stop key stop on their second press, and
            // sound from one press to the next; the others play a one-second
            // tone to its end.
            KVActionCanvasLabel *key = soundKey(0, mode, mode == 0 ? longTone : shortTone);
            SinkRecorder recorder;
            QTRY_VERIFY(recorder.isRecording());
            const qint64 from = recorder.recordedMs();
            QList<qint64> lengths;
            for (int round = 0; round < 10; ++round) {
                QElapsedTimer played;
                played.start();
                press(key);
                QTest::qWait(playMs);
                if (pressToStop) {
                    lengths << played.elapsed();
                    press(key);
                    QTest::qWait(500);
                } else {
                    lengths << 1000;
                }
            }
            HEARD_VERIFY(heardToItsEnd(recorder, from), heardSince(recorder, from));
            QTRY_COMPARE(key->getState(), 0);
            const QList<SinkRecorder::Sound> heard = recorder.sounds(from, kNoJoin);
            HEARD_VERIFY(heard.size() == 10, heardSince(recorder, from));
            for (int round = 0; round < 10; ++round) {
                HEARD_VERIFY(qAbs(heard.at(round).lengthMs - lengths.at(round)) <= (pressToStop ? 150 : 100),
                             QString("press %1 played for %2 ms; %3")
                                 .arg(round)
                                 .arg(lengths.at(round))
                                 .arg(heardSince(recorder, from)));
            }
        });
    }

    // A loop goes on pass after pass until the stop-sound key silences it.
    void loopIsHeardUntilStopped()
    {
        attempts([&] {
            KVActionCanvasLabel *key = soundKey(1, 3, longTone);
            KVActionCanvasLabel *stop = desk.stopSoundKey(2);
            SinkRecorder recorder;
            QTRY_VERIFY(recorder.isRecording());
            const qint64 from = recorder.recordedMs();
            press(key);
            QTRY_COMPARE(key->getState(), 1);
            // Into the fourth pass of the four-second tone.
            QTest::qWait(12800);
            QCOMPARE(key->getState(), 1);
            const qint64 stoppedAt = recorder.recordedMs();
            press(stop);
            QTRY_COMPARE(key->getState(), 0);
            HEARD_VERIFY(heardToItsEnd(recorder, from), heardSince(recorder, from));
            // One sound through three passes.
            const QList<SinkRecorder::Sound> heard = recorder.sounds(from, kNoJoin);
            HEARD_VERIFY(heard.size() == 1 && heard.first().lengthMs >= 12000, heardSince(recorder, from));
            // Silent soon after the stop: the recording lags by the server's latency.
            HEARD_VERIFY(heard.last().endMs() < stoppedAt + 500,
                         QString("stopped at %1 ms; %2").arg(stoppedAt).arg(heardSince(recorder, from)));
        });
    }

    // A press on a quiet output, which nothing records and whose only
    // streams are the program's own, corked: a recording started just after
    // the press hears the sound flowing from its first window, and what it
    // missed is only what played before it started.
    void quietOutputSoundsAtOnce()
    {
        attempts([&] {
            KVActionCanvasLabel *key = soundKey(8, 0, longTone);
            for (int round = 0; round < 8; ++round) {
                QTRY_VERIFY2(listed("source-outputs").isEmpty(), "the output is still recorded");
                QTRY_COMPARE(strayStreams(), QString());
                QTRY_VERIFY_WITH_TIMEOUT(allCorked(), 15000);
                QElapsedTimer sincePress;
                sincePress.start();
                press(key);
                const qint64 attachedAfter = sincePress.elapsed();
                SinkRecorder recorder;
                QVERIFY(recorder.waitForFirstSamples(5000));
                // The recording started no later than this after the press.
                const qint64 lateBy = sincePress.elapsed() - recorder.recordedMs();
                QVERIFY2(attachedAfter <= 100, qPrintable(QString("the recorder came %1 ms after the press").arg(attachedAfter)));
                HEARD_VERIFY(heardToItsEnd(recorder, 0), heardSince(recorder, 0));
                QTRY_COMPARE(key->getState(), 0);
                const QList<SinkRecorder::Sound> heard = recorder.sounds(0, kNoJoin);
                const QString heardText = QString("press %1, recording from at most %2 ms after it: %3")
                                              .arg(round)
                                              .arg(lateBy)
                                              .arg(heardSince(recorder, 0));
                HEARD_VERIFY(heard.size() == 1 && heard.first().startMs == 0, heardText);
                // The server may hand the recording its samples a little ahead.
                HEARD_VERIFY(heard.first().lengthMs >= 4000 - lateBy - 60 && heard.first().lengthMs <= 4020, heardText);
            }
        });
    }

    // An overlap key pressed again and again, each time after its sound
    // ended: every press is heard, and the sound program does not grow.
    void endedOverlapPlayersDoNotPileUp()
    {
        attempts([&] {
            const QString tone = KVTest::homeFolder() + "/media/blip.wav";
            QVERIFY(KVTest::writeFile(tone, KVTest::wavBytes(200)));
            KVActionCanvasLabel *key = soundKey(3, 1, tone);
            SinkRecorder recorder;
            QTRY_VERIFY(recorder.isRecording());
            const qint64 from = recorder.recordedMs();
            const std::optional<pid_t> program = soundProgram();
            QVERIFY(program);
            qint64 threads = -1;
            qint64 mostThreads = statusOf(*program, "Threads");
            qint64 memory = -1;
            int outputs = -1;
            for (int round = 0; round < 100; ++round) {
                press(key);
                mostThreads = std::max(mostThreads, statusOf(*program, "Threads"));
                // Its sound ends well before the next press.
                QTest::qWait(770);
                mostThreads = std::max(mostThreads, statusOf(*program, "Threads"));
                if (round == 9) {
                    threads = statusOf(*program, "Threads");
                    memory = statusOf(*program, "VmRSS");
                    outputs = KVSoundHost::instance()->programCounts().outputs;
                }
            }
            HEARD_VERIFY(heardToItsEnd(recorder, from), heardSince(recorder, from));
            QCOMPARE(soundProgram(), program);
            const qint64 threadsAfter = statusOf(*program, "Threads");
            const qint64 memoryAfter = statusOf(*program, "VmRSS");
            qInfo("sound program after 10 presses: %lld threads, %lld kB; after 100: %lld threads, %lld kB; at most %lld threads",
                  (long long)threads, (long long)memory, (long long)threadsAfter, (long long)memoryAfter,
                  (long long)mostThreads);
            QVERIFY2(mostThreads <= 8, qPrintable(QString("%1 threads in the sound program").arg(mostThreads)));
            const int counted = KVSoundHost::instance()->programCounts().threads;
            QVERIFY2(counted > 0 && counted <= 8, qPrintable(QString("the program counts %1 threads").arg(counted)));
    #ifndef __SANITIZE_ADDRESS__
            // The address sanitizer holds freed memory back for a while.
            QVERIFY2(memoryAfter <= memory + 16 * 1024, qPrintable(QString("%1 kB, then %2 kB").arg(memory).arg(memoryAfter)));
    #endif
            QVERIFY(desk.canvas->findChildren<MediaPlayer *>().size() <= 2);
            QTRY_COMPARE(KVSoundHost::instance()->programCounts().voices, 0);
            QCOMPARE(strayStreams(), QString());
            QCOMPARE(KVSoundHost::instance()->programCounts().outputs, outputs);
            const QList<SinkRecorder::Sound> heard = recorder.sounds(from, kNoJoin);
            HEARD_VERIFY(heard.size() == 100, heardSince(recorder, from));
            for (const SinkRecorder::Sound &blip : heard)
                HEARD_VERIFY(qAbs(blip.lengthMs - 200) <= 40, heardSince(recorder, from));
        });
    }
};

KV_TEST_MAIN(TestSoundHeard)
#include "tst_soundheard.moc"
