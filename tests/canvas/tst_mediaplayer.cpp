/*
 * Runs MediaPlayer against a PulseAudio server with two silent outputs, and judges it from three
 * sides: its signals and playback state, the last report of the engine behind it, and what the
 * sound program and pactl say is really playing. Reports and signals come through the event loop,
 * so most checks wait for them instead of reading once. The server has to run before the tones are
 * written and the sound host is prepared. Each test then starts only when the sound program mixes
 * no voices, since that program is shared by all players.
 */
#include "canvas/KVSoundHost.h"
#include "canvas/MediaPlayer.h"
#include "Fixtures.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "PulseNullSinks.h"
#include "WavFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include <memory>

namespace {

// An empty result means the file could not be written, which callers check before playing it.
QString writeMedia(const QString &name, const QByteArray &bytes)
{
    const QString path = KVTest::homeFolder() + "/media/" + name;
    return KVTest::writeFile(path, bytes) ? path : QString();
}

// An MP4 with a picture track only, made by ffmpeg; empty without ffmpeg.
QString videoFile()
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        return QString();
    const QString path = KVTest::homeFolder() + "/media/clip.mp4";
    // The clip is made once per home folder and used again afterwards.
    if (QFile::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess process;
    // The picture comes from ffmpeg's own test source, so no input file is needed; the clip lasts
    // two seconds and has no sound track.
    process.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc=size=64x48:rate=10", "-t", "2", "-c:v", "mjpeg", path});
    // A timeout or a failed run looks the same to the caller as a machine without ffmpeg, and its
    // test is skipped.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return path;
}

// Where the engine's media player last said it was, in milliseconds.
qint64 position(const MediaPlayer &player)
{
    // This is the last reported value, not a live one. It moves only when a report is delivered,
    // so tests need a running event loop to see it advance.
    return player.lastReport().position;
}

QAudioDevice outputNamed(const QString &description)
{
    // The result is a null device when no output has that description; callers must check isNull
    // first, because MediaPlayer takes a null device as the system default.
    for (const QAudioDevice &device : QMediaDevices::audioOutputs()) {
        if (device.description() == description)
            return device;
    }
    return QAudioDevice();
}

// Voices the sound program mixes now; -1 when it does not answer.
int voices()
{
    return KVSoundHost::instance()->programCounts().voices;
}

// Plays the player's source until the program says it is past the given position.
bool playsPast(MediaPlayer &player, qint64 ms)
{
    player.play();
    // Waiting this way keeps the event loop running, which is how the reports get in. False means
    // the position wasn't passed within ten seconds.
    return QTest::qWaitFor([&] { return position(player) > ms; }, 10000);
}

// The names of the outputs our streams play on now: those not corked.
QStringList playingSinks()
{
    // Streams name their sink by index only, so two listings are joined. A sink line "1, sink0"
    // gives names["1"] = "sink0", and a stream with "Sink: 1" and "Corked: no" then adds "sink0".
    QProcess sinks;
    sinks.start("pactl", {"list", "short", "sinks"});
    // The failure is returned as a list entry, so a comparison prints it and it can't be mistaken
    // for silence, which is an empty list.
    if (!sinks.waitForFinished(5000))
        return {QStringLiteral("pactl did not answer")};
    QHash<QString, QString> names;
    for (const QString &line : QString::fromUtf8(sinks.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names.insert(line.section('\t', 0, 0), line.section('\t', 1, 1));
    QProcess inputs;
    inputs.start("pactl", {"list", "sink-inputs"});
    if (!inputs.waitForFinished(5000))
        return {QStringLiteral("pactl did not answer")};
    QStringList playing;
    QString sink;
    // A stream's sink line comes before its corked line, so the sink read last belongs to the
    // stream whose state is being read.
    for (const QString &line : QString::fromUtf8(inputs.readAllStandardOutput()).split('\n')) {
        const QString field = line.trimmed();
        if (field.startsWith("Sink: "))
            sink = names.value(field.mid(6));
        else if (field == "Corked: no")
            playing << sink;
    }
    // Sorting frees comparisons from pactl's order. Repeats stay, so two streams on one output
    // appear twice.
    playing.sort();
    return playing;
}

} // namespace

class TestMediaPlayer : public QObject
{
    Q_OBJECT

    std::unique_ptr<PulseNullSinks> server;
    // Long enough to seek to 2500 ms and go on playing from there.
    QString longTone;
    // Short enough that tests can wait for its end or for a loop.
    QString shortTone;
    // Much longer than the others, because swapsOutput compares positions before and after a swap,
    // and a wrap to the start would look like a lost place.
    QString swapTone;

private slots:
    void initTestCase()
    {
        server = std::make_unique<PulseNullSinks>(QStringList{"Desk Speakers", "Headset"});
        // A skip in initTestCase skips all the tests of the class, so none of them runs against
        // some other sound server.
        if (!server->isRunning())
            QSKIP("no PulseAudio server could be started");
        longTone = writeMedia("long.wav", KVTest::wavBytes(4000));
        shortTone = writeMedia("short.wav", KVTest::wavBytes(600));
        swapTone = writeMedia("swap.wav", KVTest::wavBytes(20000));
        QVERIFY(!longTone.isEmpty() && !shortTone.isEmpty() && !swapTone.isEmpty());
        KVSoundHost::instance()->prepare();
    }

    void cleanupTestCase() { server.reset(); }

    // What an earlier test left has ended.
    void init()
    {
        // A program that doesn't answer gives -1, which isn't 0 either, so this also holds the
        // test back until the program responds.
        if (server && server->isRunning())
            QTRY_COMPARE_WITH_TIMEOUT(voices(), 0, 10000);
    }

    void playsByEnding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plays");

        QTest::newRow("wav") << "tone.wav" << true;
        QTest::newRow("ending in capitals") << "TONE.WAV" << true;
        QTest::newRow("flac ending") << "tone.flac" << true;
        // Refused for its ending alone, as the bytes written are the same WAV data that plays
        // under "tone.wav".
        QTest::newRow("ogg ending") << "tone.ogg" << false;
        QTest::newRow("no ending") << "tone" << false;
    }

    void playsByEnding()
    {
        QFETCH(QString, name);
        QFETCH(bool, plays);
        // Both branches write WAV data, also under the flac name, so the rows differ in the ending
        // and not in the format of the sound.
        const QString path = writeMedia(name, name.endsWith("flac") ? KVTest::readFile(shortTone) : KVTest::wavBytes(800));
        QVERIFY(!path.isEmpty());

        MediaPlayer player;
        player.setActionID("sound-1");
        QSignalSpy started(&player, &MediaPlayer::sigStartPlaying);
        // An expected message that doesn't come fails the test, so this also asserts that the
        // refusal is logged.
        if (!plays)
            QTest::ignoreMessage(QtCriticalMsg, "无法播放当前格式的多媒体文件");
        player.play(path);
        // The source is stored even when its ending is refused.
        QCOMPARE(player.source(), path);
        if (plays) {
            QTRY_COMPARE(started.size(), 1);
            QCOMPARE(started.at(0).at(0).toString(), QString("sound-1"));
            QCOMPARE(player.currentPlaybackState(), 1);
            QTRY_COMPARE(player.lastReport().source, QUrl::fromLocalFile(path));
            QTRY_VERIFY(position(player) > 0);
            player.stop();
        } else {
            // Delivers anything still queued; without it the signal count could be empty just
            // because nothing had been handed over yet.
            QCoreApplication::processEvents();
            QVERIFY(started.isEmpty());
            QVERIFY(player.lastReport().source.isEmpty());
            QCOMPARE(player.currentPlaybackState(), 0);
        }
    }

    void emptySourceIsReported()
    {
        MediaPlayer player;
        QTest::ignoreMessage(QtCriticalMsg, "请设置多媒体文件！");
        player.play();

        // Even with a usable source set, an explicit empty path is refused. It neither falls back
        // to the stored source nor overwrites it.
        player.setSource(shortTone);
        QTest::ignoreMessage(QtCriticalMsg, "请设置多媒体文件！");
        player.play(QString());
        QCOMPARE(player.source(), shortTone);
        QCoreApplication::processEvents();
        QVERIFY(player.lastReport().source.isEmpty());
    }

    // The media player's failures and states are logged with fixed texts.
    void failuresAreLogged()
    {
        // The file doesn't exist but has an accepted ending, so the failure comes from the engine.
        // All three messages have to appear, or the test fails.
        MediaPlayer player;
        QTest::ignoreMessage(QtCriticalMsg, "正在加载当前媒体。播放器可以处于任意状态。");
        QTest::ignoreMessage(QtCriticalMsg, "无法解析媒体资源！");
        QTest::ignoreMessage(QtCriticalMsg, "无法播放当前媒体。播放器处于停止状态。");
        player.play(KVTest::homeFolder() + "/media/missing.wav");
        QTRY_COMPARE(player.lastReport().status, int(QMediaPlayer::InvalidMedia));
        QCoreApplication::processEvents();
    }

    // A file the backend cannot play plays nothing: the player never says
    // it plays, and stays stopped.
    void unplayableFileStaysStopped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("noise named wav") << "noise";
        QTest::newRow("words named mp3") << "words";
        QTest::newRow("missing file") << "missing";
    }

    void unplayableFileStaysStopped()
    {
        QFETCH(QString, kind);
        QString path = KVTest::homeFolder() + "/media/none.wav";
        if (kind == "noise") {
            QByteArray noise(50000, Qt::Uninitialized);
            // The fixed seed makes the same noise on each run, so a failure can be repeated.
            QRandomGenerator generator(62);
            for (char &byte : noise)
                byte = char(generator.bounded(256));
            path = writeMedia("noise.wav", noise);
        } else if (kind == "words") {
            path = writeMedia("words.mp3", "just some words, no sound at all");
        }
        MediaPlayer player;
        player.setActionID("bad");
        QSignalSpy started(&player, &MediaPlayer::sigStartPlaying);
        player.play(path);
        // Read right after play, before the engine has answered: the state must not turn to
        // playing on the mere request.
        QCOMPARE(player.currentPlaybackState(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(player.lastReport().status, int(QMediaPlayer::InvalidMedia), 10000);
        // Late reports of the backend change nothing either.
        QTest::qWait(300);
        QVERIFY(started.isEmpty());
        QCOMPARE(player.currentPlaybackState(), 0);
    }

    // Without a first play the controls have nothing to act on.
    void controlsBeforeFirstPlayDoNothing()
    {
        MediaPlayer player;
        // Setting a source loads nothing yet, as the empty source in the last report shows at the
        // end.
        player.setSource(longTone);
        QSignalSpy started(&player, &MediaPlayer::sigStartPlaying);
        QSignalSpy paused(&player, &MediaPlayer::sigPausePlay);
        player.resume();
        player.pause();
        player.seek(2);
        player.fastForward();
        player.rewind();
        player.stop();
        QCoreApplication::processEvents();
        QVERIFY(started.isEmpty() && paused.isEmpty());
        QCOMPARE(player.currentPlaybackState(), 0);
        QCOMPARE(position(player), 0);
        QVERIFY(player.lastReport().source.isEmpty());
    }

    void pausesSeeksAndResumes()
    {
        MediaPlayer player;
        player.setActionID("A1");
        QSignalSpy started(&player, &MediaPlayer::sigStartPlaying);
        QSignalSpy paused(&player, &MediaPlayer::sigPausePlay);
        QSignalSpy stopped(&player, &MediaPlayer::sigStopPlaying);
        player.setSource(longTone);
        QVERIFY(playsPast(player, 0));
        QTRY_COMPARE(started.size(), 1);

        // Pausing first keeps the position still, so the checks that follow see the jumps and not
        // the passing of time.
        player.pause();
        QTRY_COMPARE(paused.size(), 1);
        QCOMPARE(paused.at(0).at(0).toString(), QString("A1"));
        QCOMPARE(player.currentPlaybackState(), 2);

        // seek takes seconds while positions are in milliseconds: 2 becomes 2000, give or take
        // 200.
        player.seek(2);
        QTRY_VERIFY(qAbs(position(player) - 2000) < 200);
        // The step for rewind and fast forward, in milliseconds. From 2000 one step back gives
        // 1500, and two steps forward give 2500.
        player.setInterval(500);
        player.rewind();
        QTRY_VERIFY(qAbs(position(player) - 1500) < 200);
        player.fastForward();
        // The second step follows at once, without waiting for a report of the first, and both
        // must count.
        player.fastForward();
        QTRY_VERIFY(qAbs(position(player) - 2500) < 200);

        player.resume();
        // Resuming is announced with the same signal as a first play, so the count goes from one
        // to two.
        QTRY_COMPARE(started.size(), 2);
        QCOMPARE(player.currentPlaybackState(), 1);
        QTRY_VERIFY(position(player) > 2600);
        player.stop();
        QTRY_COMPARE(stopped.size(), 1);
        QCOMPARE(stopped.at(0).at(0).toString(), QString("A1"));
        QCOMPARE(player.currentPlaybackState(), 0);
    }

    // Playing a playing sound starts it again from its beginning.
    void playAgainStartsOver_data()
    {
        QTest::addColumn<bool>("replay");
        QTest::newRow("play") << false;
        QTest::newRow("replay") << true;
    }

    void playAgainStartsOver()
    {
        QFETCH(bool, replay);
        MediaPlayer player;
        player.setSource(longTone);
        // Going well past a second first is what separates the two outcomes below.
        QVERIFY(playsPast(player, 1200));
        QElapsedTimer since;
        since.start();
        if (replay)
            player.replay();
        else
            player.play();
        QTRY_COMPARE(player.currentPlaybackState(), 1);
        QTRY_VERIFY(position(player) > 0);
        // A sound started again can't be further along than the time since, plus 600 ms of slack.
        // After 100 ms the limit is 700; a sound that had simply gone on would be at 1300 or more.
        QVERIFY2(position(player) < since.elapsed() + 600,
                 qPrintable(QString::number(position(player))));
        player.stop();
    }

    // A set-aside player keeps playing under a newer one and no longer
    // reports its end; the newer one does.
    void overlappingPlayers()
    {
        MediaPlayer older;
        MediaPlayer newer;
        // Both share one action id and play once, so they end by themselves, and only the overlap
        // flag tells which of them may announce it.
        for (MediaPlayer *player : {&older, &newer}) {
            player->setActionID("same");
            player->setLoops(QMediaPlayer::Once);
            player->setSource(shortTone);
        }
        QSignalSpy olderStopped(&older, &MediaPlayer::sigStopPlaying);
        QSignalSpy newerStopped(&newer, &MediaPlayer::sigStopPlaying);
        QVERIFY(playsPast(older, 0));
        QCOMPARE(older.currentPlaybackState(), 1);
        // Set while the older sound plays and before the newer one starts, so its later end
        // already counts as set aside.
        older.setOverlap(true);
        newer.play();
        QTRY_COMPARE(newer.currentPlaybackState(), 1);
        QCOMPARE(older.currentPlaybackState(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(newerStopped.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(older.currentPlaybackState(), 0, 10000);
        // Gives a late stop signal of the older player the chance to arrive before its absence is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(olderStopped.isEmpty());
        QCOMPARE(newerStopped.size(), 1);
    }

    // Plays in quick succession leave only the newest sound, and players
    // dropped while their files load let go of their sound.
    void quickPlaysLeaveOneSound()
    {
        {
            MediaPlayer player;
            QSignalSpy started(&player, &MediaPlayer::sigStartPlaying);
            // The loop never returns to the event loop, so each play replaces one that has had no
            // chance to report.
            for (int i = 0; i < 20; ++i)
                player.play(longTone);
            // Only the last play is reported playing, once it plays.
            QTRY_COMPARE(started.size(), 1);
            QCOMPARE(player.currentPlaybackState(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(position(player) > 300, 10000);
            // Replaced plays must not leave a voice behind in the mix, where it would be heard
            // along with the last one.
            QCOMPARE(voices(), 1);
            for (int i = 0; i < 10; ++i) {
                MediaPlayer dropped;
                dropped.play(longTone);
                // Odd rounds stop before the player is destroyed, even rounds destroy it while it
                // may still be loading. Both ways must give the sound back.
                if (i % 2)
                    dropped.stop();
            }
        }
        // Every voice has left the mix; the output's one stream stays.
        QTRY_COMPARE(voices(), 0);
        // If the streams can't be listed, the empty set has size 0 and the check fails instead of
        // passing unnoticed.
        QCOMPARE(PulseNullSinks::streams().value_or(QSet<QString>()).size(), 1);
    }

    // A sound that starts as the only other one is let go: every one plays.
    void soundStartsAsTheLastOneCloses()
    {
        auto current = std::make_unique<MediaPlayer>();
        current->play(shortTone);
        for (int round = 0; round < 80; ++round) {
            // Either status shows that the sound was loaded and played. The end counts too,
            // because a short tone may be over before this is polled.
            QTRY_VERIFY_WITH_TIMEOUT(current->lastReport().status == QMediaPlayer::BufferedMedia
                                         || current->lastReport().status == QMediaPlayer::EndOfMedia,
                                     10000);
            current.reset();
            // Moves the next start against the closing of the last sound by 0 to 1750 microseconds
            // in steps of 250. With 80 rounds each delay is tried ten times.
            QThread::usleep(ulong(round % 8) * 250);
            current = std::make_unique<MediaPlayer>();
            current->play(shortTone);
        }
        current.reset();
        QTRY_COMPARE(voices(), 0);
    }

    // Endless loops go on past the end until stopped.
    void loopsUntilStopped()
    {
        MediaPlayer player;
        QSignalSpy stopped(&player, &MediaPlayer::sigStopPlaying);
        player.setLoops(QMediaPlayer::Infinite);
        player.setSource(shortTone);
        QVERIFY(playsPast(player, 0));
        qint64 highest = 0;
        bool wrapped = false;
        // Spots a jump back to the start: after reaching 580 ms, a position of 40 counts as 40 <
        // 280, while small steps back don't. The result sticks once true, because the waiting
        // macro may call this again after it has succeeded.
        auto wrappedNow = [&] {
            const qint64 now = position(player);
            wrapped = wrapped || (highest > 400 && now < highest - 300);
            highest = qMax(highest, now);
            return wrapped;
        };
        // What the player last heard, should it never wrap.
        auto seen = [&] {
            return QString("highest %1 ms, now %2 ms, state %3, status %4, stopped %5, voices %6, sound program crashes %7")
                .arg(highest)
                .arg(position(player))
                .arg(player.currentPlaybackState())
                .arg(int(player.lastReport().status))
                .arg(stopped.size())
                .arg(voices())
                .arg(KVSoundHost::instance()->crashCount());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(wrappedNow(), qPrintable(seen()), 10000);
        QCOMPARE(player.currentPlaybackState(), 1);
        // A wrap isn't an end, so no stop is announced until stop is called.
        QVERIFY(stopped.isEmpty());
        player.stop();
        QTRY_COMPARE(stopped.size(), 1);
    }

    // The output changes at once under a sound in any state; a playing one
    // goes on where it was.
    void swapsOutput_data()
    {
        QTest::addColumn<int>("state"); // while swapping: 1 playing, 2 paused, 0 stopped
        QTest::newRow("playing") << 1;
        QTest::newRow("paused") << 2;
        QTest::newRow("stopped") << 0;
    }

    void swapsOutput()
    {
        QFETCH(int, state);
        const QAudioDevice desk = outputNamed("Desk Speakers");
        const QAudioDevice headset = outputNamed("Headset");
        QVERIFY(!desk.isNull() && !headset.isNull());

        MediaPlayer player;
        player.setAudioDevice(desk);
        player.setVolume(0.25f);
        // Still sounding however long the sound server takes to answer.
        player.setLoops(QMediaPlayer::Infinite);
        player.setSource(swapTone);
        QVERIFY(playsPast(player, 500));
        // Confirms that the sound really reaches the first output; otherwise a later move to the
        // second would prove little.
        QTRY_COMPARE(playingSinks(), QStringList{"sink0"});
        if (state == 2)
            player.pause();
        else if (state == 0)
            player.stop();
        QTRY_COMPARE(player.currentPlaybackState(), state);

        // Used only for the playing case, to show that the swap kept its place.
        const qint64 before = position(player);
        // Taken at once in every state: a paused or stopped sound does not
        // keep the swap waiting for sound to flow.
        QElapsedTimer swapping;
        swapping.start();
        player.setAudioDevice(headset);
        // The call itself has to return quickly. Sound arriving at the new output is waited for
        // separately further down.
        QVERIFY2(swapping.elapsed() < 2000, qPrintable(QString("%1 ms").arg(swapping.elapsed())));
        // The player names the new device at once, whereas the engine confirms it only in a later
        // report.
        QCOMPARE(player.currentAudioDevice(), headset);
        QCOMPARE(player.currentPlaybackState(), state);
        QTRY_COMPARE(player.lastReport().device, headset);
        // Exactly one output may remain, so the old one is replaced and not kept beside the new
        // one.
        QCOMPARE(player.lastReport().outputs, 1);
        if (state == 2)
            player.resume();
        else if (state == 0)
            player.play();
        QTRY_COMPARE(player.currentPlaybackState(), 1);
        // The first output corks once it has been idle a while.
        QTRY_COMPARE_WITH_TIMEOUT(playingSinks(), QStringList{"sink1"}, 10000);
        QTRY_COMPARE(player.lastReport().device, headset);
        QCOMPARE(player.lastReport().outputs, 1);
        QCOMPARE(player.currentVolume(), 0.25f);
        if (state == 1) {
            // Allows 100 ms backwards for sound that was buffered on the old output; starting over
            // would fall far below that.
            QVERIFY2(position(player) >= before - 100,
                     qPrintable(QString::number(position(player))));
            // A null device is the system's default output.
            player.setAudioDevice(QAudioDevice());
            QCOMPARE(player.currentAudioDevice(), QMediaDevices::defaultAudioOutput());
            // The default of this server is the first output, so going back to it is a real move
            // away from the headset.
            QCOMPARE(player.currentAudioDevice(), desk);
            QTRY_COMPARE_WITH_TIMEOUT(playingSinks(), QStringList{"sink0"}, 10000);
            QCOMPARE(player.currentPlaybackState(), 1);
        }
        player.stop();
    }

    void tellsVideoFromAudio_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("video");

        QTest::newRow("mp4 with a picture track") << "video" << true;
        QTest::newRow("wav") << "wav" << false;
        QTest::newRow("wav named mp3") << "mp3" << false;
        QTest::newRow("missing file") << "missing" << false;
        QTest::newRow("not media") << "text" << false;
    }

    void tellsVideoFromAudio()
    {
        QFETCH(QString, kind);
        QFETCH(bool, video);
        QString path;
        if (kind == "video") {
            path = videoFile();
            if (path.isEmpty())
                QSKIP("ffmpeg is not available");
        } else if (kind == "wav") {
            path = shortTone;
        } else if (kind == "mp3") {
            // The ending suggests sound and the content is WAV, so neither may be taken for a
            // picture.
            path = writeMedia("tone.mp3", KVTest::wavBytes(500));
        } else if (kind == "missing") {
            path = KVTest::homeFolder() + "/media/none.mp4";
        } else {
            // Has a video ending but no media inside, so an answer based on the name alone would
            // be wrong here.
            path = writeMedia("notes.mp4", "just some words");
        }
        MediaPlayer player;
        QElapsedTimer elapsed;
        bool found = false;
        // A busy machine may not answer within the probe's second; only a
        // probe that ran out of time is asked again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Restarted for each attempt, so the time checked after the loop is that of the last
            // probe only.
            elapsed.start();
            found = player.hasVideoData(path);
            // A wrong answer after 300 ms is a real one and ends the loop, so the test fails on
            // it. One that took a second or more may just have run out of time and is asked again,
            // up to three probes in all.
            if (found == video || elapsed.elapsed() < 1000)
                break;
        }
        QCOMPARE(found, video);
        // The one second limit plus half a second of slack, which shows that a probe doesn't hold
        // its caller much longer than it should.
        QVERIFY2(elapsed.elapsed() < 1500, qPrintable(QString::number(elapsed.elapsed())));
    }

    // A source about which nothing is known when the time limit passes has
    // no picture: here a server that takes the request and never answers.
    void probeEndsAtItsTimeLimit()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Accepted connections are kept open and unanswered. They belong to the server object and
        // are deleted with it.
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = silent.nextPendingConnection())
                held.append(socket);
        });
        // The probe's limit runs on this clock, so the test decides when the second has passed,
        // however slow the machine is.
        KVTest::ManualClock clock;
        QTimer limit;
        limit.setSingleShot(true);
        // hasVideoData blocks its caller, so this can only fire because the probe runs an event
        // loop while it waits.
        connect(&limit, &QTimer::timeout, this, [&clock] { clock.advance(1000); });
        // Ends the probe should it wait for a longer limit.
        QTimer rescue;
        rescue.setSingleShot(true);
        connect(&rescue, &QTimer::timeout, this, [&clock] { clock.advance(60000); });
        // The time passes once the request has reached the server.
        connect(&silent, &QTcpServer::newConnection, &limit, [&limit] { limit.start(100); });
        // Real time: after five seconds the clock leaps a minute, which frees a stuck probe. The
        // test still fails then, as 5000 ms is over the 4000 allowed below.
        rescue.start(5000);

        MediaPlayer player;
        QElapsedTimer elapsed;
        elapsed.start();
        const bool video = player.hasVideoData(QString("http://127.0.0.1:%1/clip.mp4").arg(silent.serverPort()));
        // With no connection made, the probe ended for some other reason than its limit and its
        // answer says nothing about it.
        if (held.isEmpty())
            QSKIP("the media backend cannot fetch over HTTP");
        QVERIFY(!video);
        QVERIFY2(elapsed.elapsed() < 4000, qPrintable(QString::number(elapsed.elapsed())));
    }
};

KV_TEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
