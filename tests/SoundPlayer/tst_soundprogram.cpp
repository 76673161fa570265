#include "KVBackendTurn.h"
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
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

QByteArray line(const QJsonObject &message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// The sound program with the given hang of its engines ("" for none), on
// the given sound server; by default on none, where the engines never get
// as far as a sound.
std::unique_ptr<QProcess> soundProgram(const QString &hang, const QString &soundServer = "unix:/nonexistent")
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!hang.isEmpty())
        env.insert("KEYVANE_SOUND_TEST_HANG", hang);
    env.insert("PULSE_SERVER", soundServer);
    const QString runtime = KVTest::homeFolder() + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    process->setProcessEnvironment(env);
    process->start(SOUND_PROGRAM, QStringList());
    return process;
}

// The program's answer to a count of its engines: live and hung for 100 ms.
QPair<int, int> engineCounts(QProcess &process)
{
    process.write(line({{"op", "count"}, {"ask", 1}, {"hung", 100}}));
    for (int i = 0; i < 100; ++i) {
        while (process.canReadLine()) {
            const QJsonObject answer = QJsonDocument::fromJson(process.readLine()).object();
            if (answer.value("op").toString() == "count")
                return {answer.value("live").toInt(), answer.value("hung").toInt()};
        }
        process.waitForReadyRead(100);
    }
    return {-1, -1};
}

// Waits for the program's report of the given player state for a command.
bool reportsState(QProcess &process, qint64 seq, int state, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        while (process.canReadLine()) {
            const QJsonObject report = QJsonDocument::fromJson(process.readLine()).object();
            if (report.value("op").toString() == "state" && report.value("seq").toInteger() == seq
                && report.value("state").toInt() == state)
                return true;
        }
        process.waitForReadyRead(100);
    }
    return false;
}

} // namespace

// The sound companion program: engines take turns with the media backend's
// outputs, hung or not, and the program ends at once however its engines hang.
class TestSoundProgram : public QObject
{
    Q_OBJECT

private slots:
    // A holder hung in the backend keeps the turn: it is reported once, and
    // the engines waiting behind it still go one at a time.
    void waitersBehindAHungTurnNeverOverlap()
    {
        std::atomic<int> inside{0};
        std::atomic<int> most{0};
        std::atomic<int> reported{0};
        KVBackendTurn::watch(200, [&reported](qint64) { ++reported; });

        QSemaphore hung;
        QSemaphore release;
        std::thread holder([&] {
            const KVBackendTurn turn;
            ++inside;
            hung.release();
            release.acquire();
            --inside;
        });
        hung.acquire();
        std::vector<std::thread> waiters;
        for (int i = 0; i < 4; ++i) {
            waiters.emplace_back([&] {
                const KVBackendTurn turn;
                const int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                QThread::msleep(20);
                --inside;
            });
        }
        QTRY_COMPARE(reported.load(), 1);
        // Long past the limit, nobody has gone ahead of the holder.
        QTest::qWait(600);
        QCOMPARE(inside.load(), 1);
        QCOMPARE(KVBackendTurn::holders(), 1);
        QCOMPARE(reported.load(), 1);

        release.release();
        holder.join();
        for (std::thread &waiter : waiters)
            waiter.join();
        QCOMPARE(most.load(), 1);
        QCOMPARE(KVBackendTurn::holders(), 0);
        KVBackendTurn::watch(60000, nullptr);
    }

    // Its input closed, the program ends at once and cleanly, even with an
    // engine held up in the backend for good.
    void endsAtOnceWithAHungEngine_data()
    {
        QTest::addColumn<QString>("hang");
        QTest::newRow("nothing hung") << "";
        QTest::newRow("engine hung in a play") << "play";
    }

    void endsAtOnceWithAHungEngine()
    {
        QFETCH(QString, hang);
        const QString tone = KVTest::homeFolder() + "/tone.wav";
        QVERIFY(KVTest::writeFile(tone, KVTest::wavBytes(100)));
        std::unique_ptr<QProcess> program = soundProgram(hang);
        QVERIFY(program->waitForStarted(5000));
        program->write(line({{"op", "play"}, {"id", 1}, {"seq", 1}, {"url", QUrl::fromLocalFile(tone).toString()}}));
        if (!hang.isEmpty())
            QTRY_COMPARE(engineCounts(*program), qMakePair(1, 1));
        QElapsedTimer ending;
        ending.start();
        program->closeWriteChannel();
        QVERIFY(program->waitForFinished(5000));
        QVERIFY2(ending.elapsed() < 1000, qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        // The backend may have tried the missing sound server before the
        // end; that line is the test's set-up, anything else is not.
        QStringList errors = QString::fromLocal8Bit(program->readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        errors.removeAll(QStringLiteral("PulseAudioService: pa_context_connect() failed"));
        QCOMPARE(errors, QStringList());
    }

    // An output held up in the backend past the limit ends the program with
    // a line that says so, for its starter to run a new one.
    void hungTurnEndsTheProgram()
    {
        const QString tone = KVTest::homeFolder() + "/tone.wav";
        QVERIFY(KVTest::writeFile(tone, KVTest::wavBytes(100)));
        std::unique_ptr<QProcess> program = soundProgram("turn");
        QVERIFY(program->waitForStarted(5000));
        program->write(line({{"op", "play"}, {"id", 1}, {"seq", 1}, {"url", QUrl::fromLocalFile(tone).toString()}}));
        QVERIFY(program->waitForFinished(30000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 3);
        QVERIFY2(program->readAllStandardError().contains("held up in the media backend"), "no reason given");
    }

    // A play held up in the backend while it loads is tried once more on a
    // new engine, and the player hears that it plays.
    void hungPlayIsTriedAgain()
    {
        PulseNullSinks sinks({"Desk Speakers"});
        if (!sinks.isRunning())
            QSKIP("no PulseAudio server could be started");
        const QString tone = KVTest::homeFolder() + "/long.wav";
        QVERIFY(KVTest::writeFile(tone, KVTest::wavBytes(20000)));
        std::unique_ptr<QProcess> program = soundProgram("first", qEnvironmentVariable("PULSE_SERVER"));
        QVERIFY(program->waitForStarted(5000));
        program->write(line({{"op", "play"}, {"id", 1}, {"seq", 1}, {"url", QUrl::fromLocalFile(tone).toString()}}));
        QVERIFY(reportsState(*program, 1, 1, 20000));
        // The hung engine stays, silent; the new one plays.
        QCOMPARE(engineCounts(*program), qMakePair(2, 1));
        program->closeWriteChannel();
        QVERIFY(program->waitForFinished(5000));
        QVERIFY2(program->readAllStandardError().contains("trying it on a new engine"), "the retry was not logged");
    }

    // A play that hangs on its new engine too is reported stopped, with the
    // reason in the log; the next play takes a new engine again and is heard.
    void playHungTwiceStopsAndTheNextPlays()
    {
        PulseNullSinks sinks({"Desk Speakers"});
        if (!sinks.isRunning())
            QSKIP("no PulseAudio server could be started");
        const QString tone = KVTest::homeFolder() + "/second.wav";
        QVERIFY(KVTest::writeFile(tone, KVTest::wavBytes(1500)));
        KVTest::SinkRecorder recorder;
        QTRY_VERIFY(recorder.isRecording());
        std::unique_ptr<QProcess> program = soundProgram("twice", qEnvironmentVariable("PULSE_SERVER"));
        QVERIFY(program->waitForStarted(5000));
        const QString url = QUrl::fromLocalFile(tone).toString();
        program->write(line({{"op", "play"}, {"id", 1}, {"seq", 1}, {"url", url}}));
        QVERIFY(reportsState(*program, 1, 0, 20000));
        QVERIFY2(program->readAllStandardError().contains("on a new engine too"), "the end of the play was not logged");
        const qint64 from = recorder.recordedMs();
        program->write(line({{"op", "play"}, {"id", 1}, {"seq", 2}, {"url", url}}));
        QVERIFY(reportsState(*program, 2, 1, 10000));
        QTest::qWait(2500);
        const QList<KVTest::SinkRecorder::Sound> heard = recorder.sounds(from);
        QVERIFY2(heard.size() == 1 && heard.first().lengthMs > 1200, qPrintable(recorder.describe(from)));
        program->closeWriteChannel();
        QVERIFY(program->waitForFinished(5000));
    }

    // An engine slow to load its file is retried; when it comes to, it stays
    // silent: the sound is heard once.
    void slowPlayIsHeardOnce()
    {
        PulseNullSinks sinks({"Desk Speakers"});
        if (!sinks.isRunning())
            QSKIP("no PulseAudio server could be started");
        const QString tone = KVTest::homeFolder() + "/slow.wav";
        QVERIFY(KVTest::writeFile(tone, KVTest::wavBytes(3000)));
        KVTest::SinkRecorder recorder;
        QTRY_VERIFY(recorder.isRecording());
        const qint64 from = recorder.recordedMs();
        std::unique_ptr<QProcess> program = soundProgram("slow", qEnvironmentVariable("PULSE_SERVER"));
        QVERIFY(program->waitForStarted(5000));
        program->write(line({{"op", "play"}, {"id", 1}, {"seq", 1}, {"url", QUrl::fromLocalFile(tone).toString()}}));
        QVERIFY(reportsState(*program, 1, 1, 20000));
        // Past the slow engine's wake and the end of the sound.
        QTest::qWait(4000);
        const QList<KVTest::SinkRecorder::Sound> heard = recorder.sounds(from);
        QVERIFY2(heard.size() == 1 && heard.first().lengthMs > 2500 && heard.first().lengthMs < 3500,
                 qPrintable(recorder.describe(from)));
        program->closeWriteChannel();
        QVERIFY(program->waitForFinished(5000));
    }
};

KV_TEST_MAIN(TestSoundProgram)
#include "tst_soundprogram.moc"
