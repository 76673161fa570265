// The sound companion program over its pipes: it ends at once as its input
// closes, refuses bad files with a reason and disturbs no other sound, ends
// the sounds of an output that goes away and opens it again for the next
// one, and keeps to a few threads.
#include "Fixtures.h"
#include "KVTest.h"
#include "PulseNullSinks.h"
#include "SinkRecorder.h"
#include "WavFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace {

// The program with its pipes, and what it has said so far.
class SoundProgram
{
public:
    explicit SoundProgram(const QString &soundServer = qEnvironmentVariable("PULSE_SERVER"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", soundServer);
        const QString runtime = KVTest::homeFolder() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", runtime);
        process.setProcessEnvironment(env);
        process.start(SOUND_PROGRAM, QStringList());
    }
    ~SoundProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    void send(const QJsonObject &message)
    {
        process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }
    void play(qint64 id, qint64 seq, const QString &path, const QString &device = QString(), int loops = 1)
    {
        send({{"op", "play"},
              {"id", id},
              {"seq", seq},
              {"url", QUrl::fromLocalFile(path).toString()},
              {"volume", 0.5},
              {"loops", loops},
              {"device", device}});
    }

    void read()
    {
        while (process.canReadLine())
            said.append(QJsonDocument::fromJson(process.readLine()).object());
        errors += QString::fromLocal8Bit(process.readAllStandardError());
    }

    // Whether the program said the player's state after the command, within the time.
    bool saysState(qint64 id, qint64 seq, int state, int ms = 10000)
    {
        return waitFor(
            [&] {
                for (const QJsonObject &message : std::as_const(said)) {
                    if (message.value("op") == "state" && message.value("id").toInteger() == id
                        && message.value("seq").toInteger() == seq && message.value("state").toInt() == state)
                        return true;
                }
                return false;
            },
            ms);
    }

    QJsonObject counts()
    {
        const qint64 ask = ++asked;
        send({{"op", "count"}, {"ask", ask}});
        QJsonObject answer;
        waitFor(
            [&] {
                for (const QJsonObject &message : std::as_const(said)) {
                    if (message.value("op") == "count" && message.value("ask").toInteger() == ask)
                        answer = message;
                }
                return !answer.isEmpty();
            },
            5000);
        return answer;
    }

    template <typename Condition>
    bool waitFor(Condition condition, int ms)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            read();
            if (condition())
                return true;
            if (waited.elapsed() > ms)
                return false;
            process.waitForReadyRead(20);
        }
    }

    QProcess process;
    QList<QJsonObject> said;
    QString errors;
    qint64 asked = 0;
};

QString writeMedia(const QString &name, const QByteArray &bytes)
{
    const QString path = KVTest::homeFolder() + "/media/" + name;
    return KVTest::writeFile(path, bytes) ? path : QString();
}

// A tone made by ffmpeg with the given codec; empty without ffmpeg.
QString ffmpegTone(const QString &name, const QStringList &codec, int ms)
{
    const QString path = KVTest::homeFolder() + "/media/" + name;
    QDir().mkpath(KVTest::homeFolder() + "/media");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                       QString("sine=frequency=441:sample_rate=44100:duration=%1").arg(ms / 1000.0)}
                               + codec + QStringList{path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return QString();
    return path;
}

// The module index of the null sink with the name, from the server.
QString moduleOfSink(const QString &sink)
{
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "modules"});
    pactl.waitForFinished(5000);
    for (const QString &line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n')) {
        if (line.contains("sink_name=" + sink + ' ') || line.endsWith("sink_name=" + sink))
            return line.section('\t', 0, 0);
    }
    return QString();
}

bool pactl(const QStringList &arguments)
{
    QProcess process;
    process.start("pactl", arguments);
    return process.waitForFinished(5000) && process.exitCode() == 0;
}

// A busy machine can hold up the sound server or the program past the
// output's buffer; the program counts each time its output ran short, and
// its output then holds more. A check that failed while that count rose is
// tried again on the same program, up to this often; one that failed
// without is a fault at once.
constexpr int kAttempts = 4;

qint64 ranShortCount(SoundProgram &program)
{
    return program.counts().value("underruns").toInteger(-1);
}

// What failed, empty if nothing: a bad file played beside a long sound, on
// players of this attempt's own.
QString refuses(SoundProgram &program, int attempt, const QString &longTone, const QString &path, int error,
                bool *ranShort)
{
    const qint64 longId = 10 * attempt + 1;
    const qint64 badId = 10 * attempt + 2;
    KVTest::SinkRecorder recorder;
    if (!QTest::qWaitFor([&] { return recorder.isRecording(); }, 5000))
        return "the recorder did not start";
    program.read();
    program.said.clear();
    program.errors.clear();
    const qint64 shortBefore = ranShortCount(program);
    auto failed = [&](const QString &what) {
        *ranShort = ranShortCount(program) > shortBefore;
        return what + "\n" + program.errors;
    };
    program.play(longId, 1, longTone);
    if (!program.saysState(longId, 1, 1))
        return failed("the long sound did not play");
    const qint64 from = recorder.recordedMs();
    QTest::qWait(500);
    program.play(badId, 1, path);
    if (!program.saysState(badId, 1, 0))
        return failed("the bad file was not reported stopped");
    if (!program.waitFor([&] { return program.errors.contains('\n'); }, 5000))
        return failed("nothing was logged");
    const QStringList lines = program.errors.split('\n', Qt::SkipEmptyParts);
    if (lines.size() != 1)
        return failed("not one line");
    if (!lines.first().startsWith("Cannot play " + path + ": ") || lines.first().size() <= path.size() + 15)
        return failed("not the file and a reason");
    bool told = false;
    bool invalid = false;
    for (const QJsonObject &message : std::as_const(program.said)) {
        if (message.value("id").toInteger() != badId)
            continue;
        told = told || (message.value("op") == "error" && message.value("error").toInt() == error);
        invalid = invalid || (message.value("op") == "status" && message.value("status").toInt() == 7);
        if (message.value("op") == "state" && message.value("state").toInt() == 1)
            return failed("the bad file was reported playing");
    }
    if (!told || !invalid)
        return failed("no error or no invalid status");
    // The first sound, from before the bad file until its end, unbroken.
    if (!program.saysState(longId, 1, 0))
        return failed("the long sound did not end");
    QTest::qWait(300);
    const QList<KVTest::SinkRecorder::Sound> heard = recorder.sounds(from, 0);
    if (heard.size() != 1 || heard.first().lengthMs <= 2200)
        return failed(recorder.describe(from, 0));
    return QString();
}

} // namespace

class TestSoundProgram : public QObject
{
    Q_OBJECT

    std::unique_ptr<PulseNullSinks> server;
    QString longTone;

private slots:
    void initTestCase()
    {
        server = std::make_unique<PulseNullSinks>(QStringList{"Desk Speakers"}, PulseNullSinks::Rewinds::On);
        if (!server->isRunning() || QStandardPaths::findExecutable("parec").isEmpty())
            QSKIP("no PulseAudio server could be started");
        longTone = writeMedia("long.wav", KVTest::wavBytes(3000));
        QVERIFY(!longTone.isEmpty());
    }

    void cleanupTestCase() { server.reset(); }

    // Its input closed, the program ends at once and cleanly, a sound
    // playing or no sound server to be found.
    void endsAtOnce_data()
    {
        QTest::addColumn<bool>("serverThere");
        QTest::newRow("a sound playing") << true;
        QTest::newRow("no sound server") << false;
    }

    void endsAtOnce()
    {
        QFETCH(bool, serverThere);
        SoundProgram program(serverThere ? qEnvironmentVariable("PULSE_SERVER") : QString("unix:/nonexistent"));
        QVERIFY(program.process.waitForStarted(5000));
        program.play(1, 1, longTone);
        if (serverThere) {
            QVERIFY(program.saysState(1, 1, 1));
        } else {
            // Told, not left waiting: the output cannot be opened.
            QVERIFY(program.saysState(1, 1, 0));
            QVERIFY2(program.errors.contains("Cannot play " + longTone), qPrintable(program.errors));
        }
        QElapsedTimer ending;
        ending.start();
        program.process.closeWriteChannel();
        QVERIFY(program.process.waitForFinished(5000));
        QVERIFY2(ending.elapsed() < 1000, qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
    }

    // A file that cannot be played is told in one line with the file and
    // the decoder's reason, and reported stopped; a sound playing meanwhile
    // goes on without a break.
    void badFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error"); // 1 the file cannot be read, 2 it is not sound
        QTest::newRow("missing file") << "missing" << 1;
        QTest::newRow("words named wav") << "words" << 2;
        QTest::newRow("noise named mp3") << "noise" << 2;
        QTest::newRow("truncated m4a") << "truncated" << 2;
    }

    void badFileIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QString path = KVTest::homeFolder() + "/media/none.wav";
        if (kind == "words") {
            path = writeMedia("words.wav", "just some words, no sound at all");
        } else if (kind == "noise") {
            QByteArray noise(40000, Qt::Uninitialized);
            for (qsizetype i = 0; i < noise.size(); ++i)
                noise[i] = char((i * 7919 + (i >> 3) * 104729) & 0xff);
            path = writeMedia("noise.mp3", noise);
        } else if (kind == "truncated") {
            path = ffmpegTone("whole.m4a", {"-c:a", "aac"}, 2000);
            if (path.isEmpty())
                QSKIP("ffmpeg is not available");
            // The index of an M4A comes last: half a file has none.
            const QByteArray whole = KVTest::readFile(path);
            path = writeMedia("truncated.m4a", whole.left(whole.size() / 2));
        }
        SoundProgram program;
        QString failure;
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            bool ranShort = false;
            failure = refuses(program, attempt, longTone, path, error, &ranShort);
            if (failure.isEmpty() || !ranShort)
                break;
            qWarning("attempt %d: the output ran short under the machine's load: %s", attempt, qPrintable(failure));
            QTest::qWait(1000);
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The sounds of an output that goes away end, each told stopped with a
    // line that says why; the next play opens the output again, once it is
    // back, or reports that it cannot.
    void goneOutputEndsItsSounds()
    {
        QVERIFY(server->addSink("Headset"));
        SoundProgram program;
        const QString tone = writeMedia("endless.wav", KVTest::wavBytes(1000));
        program.play(1, 1, tone, "sink1", -1);
        program.play(2, 1, tone, "sink1", -1);
        QVERIFY(program.saysState(1, 1, 1));
        QVERIFY(program.saysState(2, 1, 1));
        const QString module = moduleOfSink("sink1");
        QVERIFY(!module.isEmpty());
        QVERIFY(pactl({"unload-module", module}));
        QVERIFY(program.saysState(1, 1, 0));
        QVERIFY(program.saysState(2, 1, 0));
        QVERIFY2(program.waitFor([&] { return program.errors.count("stops:") == 2; }, 5000), qPrintable(program.errors));

        // Not there: told at once.
        program.play(1, 2, tone, "sink1");
        QVERIFY(program.saysState(1, 2, 0));
        QVERIFY2(program.errors.contains("no output"), qPrintable(program.errors));
        // Back: it plays there again.
        QVERIFY(server->addSink("Headset again"));
        const QString sink = QString("sink%1").arg(2);
        program.play(1, 3, tone, sink);
        QVERIFY(program.saysState(1, 3, 1));
        QCOMPARE(program.counts().value("outputs").toInt(), 2);
    }

    // Plays on many players, overlapping and one after another, keep the
    // program to a few threads, and every one of them ends.
    void playsKeepToFewThreads()
    {
        const QString blip = writeMedia("blip.wav", KVTest::wavBytes(150));
        const QString mp3 = ffmpegTone("blip.mp3", {"-c:a", "libmp3lame"}, 300);
        for (int attempt = 1;; ++attempt) {
            SoundProgram program;
            int most = 0;
            for (int round = 0; round < 40; ++round) {
                const qint64 id = 1 + round % 16;
                program.play(id, round + 1, round % 2 && !mp3.isEmpty() ? mp3 : blip);
                if (round % 8 == 0) {
                    const QJsonObject counts = program.counts();
                    most = qMax(most, counts.value("threads").toInt(99));
                }
                QTest::qWait(20);
            }
            QVERIFY(program.waitFor([&] { return program.counts().value("voices").toInt(-1) == 0; }, 10000));
            const QJsonObject counts = program.counts();
            most = qMax(most, counts.value("threads").toInt(99));
            QVERIFY2(most <= 8, qPrintable(QString("%1 threads").arg(most)));
            const int underruns = counts.value("underruns").toInt(-1);
            if (underruns == 0)
                break;
            // Many voices must not cost the output its turn: short every time, it is ours.
            QVERIFY2(attempt < kAttempts, qPrintable(QString("ran short %1 times, in each of %2 attempts\n%3")
                                                         .arg(underruns)
                                                         .arg(attempt)
                                                         .arg(program.errors)));
            qWarning("attempt %d: the output ran short %d times under the machine's load", attempt, underruns);
            QTest::qWait(1000);
        }
    }
};

KV_TEST_MAIN(TestSoundProgram)
#include "tst_soundprogram.moc"
