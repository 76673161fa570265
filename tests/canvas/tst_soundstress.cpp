#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVSoundHost.h"
#include "canvas/MediaPlayer.h"
#include "Fixtures.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"
#include "PulseNullSinks.h"
#include "SoundCanvas.h"
#include "WavFile.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QRandomGenerator>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// Streams the private sound server holds now; -1 if it did not answer.
int soundingStreams()
{
    const std::optional<QSet<QString>> streams = PulseNullSinks::streams();
    return streams ? int(streams->size()) : -1;
}

// Watches the main thread from a thread of its own: the main thread's
// event loop bumps a heartbeat every 10 ms, the watcher keeps the longest
// gap. A main thread that stops for good ends the program with the gap,
// rather than leaving the test to its time-out.
class MainThreadWatch
{
public:
    MainThreadWatch()
    {
        clock.start();
        QObject::connect(&beat, &QTimer::timeout, [this] { lastBeat = clock.elapsed(); });
        beat.start(10);
        lastBeat = clock.elapsed();
        watcher = std::thread([this] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const qint64 gap = clock.elapsed() - lastBeat;
                if (gap > longest)
                    longest = gap;
                if (gap > kHung) {
                    std::fprintf(stderr, "FAIL: the main thread has been blocked for %lld ms\n", (long long)gap);
                    std::fflush(stderr);
                    std::abort();
                }
            }
        });
    }

    ~MainThreadWatch()
    {
        done = true;
        watcher.join();
    }

    qint64 longestBlock() const { return longest; }

private:
    static constexpr qint64 kHung = 20000;
    QElapsedTimer clock;
    QTimer beat;
    std::atomic<qint64> lastBeat{0};
    std::atomic<qint64> longest{0};
    std::atomic<bool> done{false};
    std::thread watcher;
};

// A main thread held up this long is frozen.
const qint64 kFreezeMs = 1000;

// KEYVANE_SOUND_SEED repeats a run; the seed is logged.
quint32 runSeed()
{
    const quint32 seed = qEnvironmentVariableIsSet("KEYVANE_SOUND_SEED")
        ? quint32(qEnvironmentVariableIntValue("KEYVANE_SOUND_SEED"))
        : QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    return seed;
}

} // namespace

// Sound keys pressed, replaced, stopped and sent to other outputs in quick,
// overlapping order never hold up the main thread, and the sound still
// plays and stops afterwards.
class TestSoundStress : public QObject
{
    Q_OBJECT

    std::unique_ptr<PulseNullSinks> sounds;
    KVTest::SoundCanvas desk;
    QStringList tones;

    QList<MediaPlayer *> playing() const
    {
        QList<MediaPlayer *> players;
        for (MediaPlayer *player : desk.canvas->findChildren<MediaPlayer *>()) {
            if (player->currentPlaybackState() == int(QMediaPlayer::PlayingState))
                players << player;
        }
        return players;
    }

    static bool hasOutput(const QString &description)
    {
        for (const QAudioDevice &device : QMediaDevices::audioOutputs()) {
            if (device.description() == description)
                return true;
        }
        return false;
    }

    static void press(KVActionCanvasLabel *key)
    {
        key->performActionKeyDown();
        key->performActionKeyUp();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<KVActionCanvasLabel *>();
        // The built-in actions, sounds among them.
        KVPluginManager::instance()->loadPrivatePlugins();
        sounds = std::make_unique<PulseNullSinks>(QStringList{"Desk Speakers", "Headset"});
        if (!sounds->isRunning())
            QSKIP("no PulseAudio server could be started");
        // Both outputs are listed; the program's first look at the list sets
        // it up, once.
        QTRY_VERIFY(hasOutput("Desk Speakers") && hasOutput("Headset"));
        for (int i = 0; i < 3; ++i) {
            const QString path = KVTest::homeFolder() + QString("/media/tone%1.wav").arg(i);
            QVERIFY(KVTest::writeFile(path, KVTest::wavBytes(120 + 90 * i, 330 + 110 * i)));
            tones << path;
        }
        QVERIFY(desk.open("SN-S"));
        // The canvas's first paint loads its pictures; it comes before the
        // presses, as it does long before a user's first press.
        desk.canvas->repaint();
    }

    void cleanupTestCase()
    {
        desk.release();
        sounds.reset();
        KVProfileManager::release();
    }

    void overlappingPressesNeverBlock()
    {
        const QStringList outputs{"Desk Speakers", "Headset"};
        QList<int> modes{0, 1, 2};
        QList<int> outputOf{0, 1, 0};
        QList<KVActionCanvasLabel *> keys;
        for (int i = 0; i < 3; ++i)
            keys << desk.soundKey(i, modes.at(i), tones.at(i), outputs.at(outputOf.at(i)));
        KVActionCanvasLabel *stopKey = desk.stopSoundKey(3);

        QRandomGenerator random(runSeed());

        int pressed = 0;
        {
            MainThreadWatch watch;
            for (int step = 0; step < 400; ++step) {
                const int what = random.bounded(100);
                const int entry = random.bounded(3);
                KVActionCanvasLabel *key = keys.at(entry);
                if (what < 65) {
                    press(key);
                    ++pressed;
                } else if (what < 73) {
                    press(stopKey);
                } else if (what < 81) {
                    // The property panel stops a key's sound when its settings change.
                    desk.canvas->stopAudioPlay(key->getActionID());
                } else if (what < 91) {
                    outputOf[entry] = 1 - outputOf.at(entry);
                    desk.soundKey(entry, modes.at(entry), tones.at(entry), outputs.at(outputOf.at(entry)));
                    desk.canvas->stopAudioPlay(key->getActionID());
                    if (random.bounded(2))
                        press(key);
                } else {
                    modes[entry] = random.bounded(4);
                    desk.soundKey(entry, modes.at(entry), tones.at(entry), outputs.at(outputOf.at(entry)));
                    desk.canvas->stopAudioPlay(key->getActionID());
                }
                const int pause = random.bounded(25);
                if (pause < 5)
                    QCoreApplication::processEvents();
                else
                    QTest::qWait(pause);
            }
            press(stopKey);
            QTest::qWait(50);
            qInfo("%d presses; longest block of the main thread %lld ms", pressed, (long long)watch.longestBlock());
            // A freeze, not a busy machine: the main thread never waits on a
            // sound, so only a stop of a second or more counts.
            QVERIFY2(watch.longestBlock() < kFreezeMs,
                     qPrintable(QString("the main thread was blocked for %1 ms").arg(watch.longestBlock())));
        }

        // Everything stopped and let go of its sound; on a busy machine the
        // players' threads may take a while to wind down.
        QTRY_COMPARE(playing().size(), 0);
        for (KVActionCanvasLabel *key : keys)
            QTRY_COMPARE(key->getState(), 0);
        QTRY_COMPARE(desk.canvas->findChildren<MediaPlayer *>().size(), 1);
        // Only the current player's engine is left, and only it may keep
        // its stream, paused; and engines hung in the media backend, whose
        // stream may stay open, silent: its data stopped with the engine.
        auto engines = [] {
            const KVSoundHost::EngineCounts counts = KVSoundHost::instance()->engineCounts(5000);
            return counts.live - counts.hung;
        };
        auto hungEngines = [] { return std::max(0, KVSoundHost::instance()->engineCounts(5000).hung); };
        QTRY_VERIFY_WITH_TIMEOUT(engines() <= 1, 30000);
        const int hung = hungEngines();
        if (hung > 0)
            qInfo("%d engines hung in the media backend", hung);
        QVERIFY(soundingStreams() <= 1 + hung);

        // The sound program may have ended for a hang, never for a fault.
        QCOMPARE(KVSoundHost::instance()->crashCount(), 0);

        // And sound still plays and stops: a loop of passes long enough that
        // one engine plays it between two passes.
        const QString loopTone = KVTest::homeFolder() + "/media/loop.wav";
        QVERIFY(KVTest::writeFile(loopTone, KVTest::wavBytes(3000)));
        KVActionCanvasLabel *key = desk.soundKey(0, 3, loopTone, outputs.at(1));
        press(key);
        QTRY_COMPARE(key->getState(), 1);
        auto oneSounds = [&hungEngines] {
            const int streams = soundingStreams();
            return streams >= 1 && streams <= 1 + hungEngines();
        };
        QTRY_VERIFY_WITH_TIMEOUT(engines() == 1 && oneSounds(), 30000);
        press(key);
        QTRY_COMPARE(key->getState(), 0);
        QCOMPARE(playing().size(), 0);
    }

    // Bursts of quick clicks over four sound keys, one in each play mode,
    // and a stop-sound key, each ending with one stop: right after it, and
    // still a while later, every key is at 0 and no player plays.
    void burstsEndSilent()
    {
        const QString tone = KVTest::homeFolder() + "/media/four.wav";
        QVERIFY(KVTest::writeFile(tone, KVTest::wavBytes(4000)));
        QList<KVActionCanvasLabel *> keys;
        for (int mode = 0; mode < 4; ++mode)
            keys << desk.soundKey(4 + mode, mode, tone, "Desk Speakers");
        KVActionCanvasLabel *stopKey = desk.stopSoundKey(8);
        auto states = [&keys] {
            QList<int> shown;
            for (KVActionCanvasLabel *key : keys)
                shown << key->getState();
            return shown;
        };
        const QList<int> silent{0, 0, 0, 0};
        // What the keypad shows of each key while it plays.
        QList<QByteArray> playingPictures;
        for (KVActionCanvasLabel *key : keys) {
            key->setState(1);
            key->updateThisPixmap();
            playingPictures << key->getThisImageDataStruct().imageData;
            key->setState(0);
            key->updateThisPixmap();
            QVERIFY(playingPictures.last() != key->getThisImageDataStruct().imageData);
        }

        QRandomGenerator random(runSeed());
        for (int burst = 0; burst < 3; ++burst) {
            for (int click = 0; click < 199; ++click) {
                const int which = random.bounded(5);
                KVActionCanvasLabel *key = which < 4 ? keys.at(which) : stopKey;
                // A click holds the key a moment.
                key->performActionKeyDown();
                QTest::qWait(random.bounded(21));
                key->performActionKeyUp();
                const int pause = random.bounded(41);
                if (pause == 0)
                    QCoreApplication::processEvents();
                else
                    QTest::qWait(pause);
            }
            press(stopKey);
            QCOMPARE(states(), silent);
            QCOMPARE(playing().size(), 0);
            // Reports still on their way change nothing.
            QTest::qWait(1000);
            QCOMPARE(states(), silent);
            QCOMPARE(playing().size(), 0);
            // And the keypad shows it.
            for (int i = 0; i < keys.size(); ++i) {
                const int location = keys.at(i)->getLocation();
                QTRY_VERIFY2(desk.keypad->pictureBytes(location) != playingPictures.at(i),
                             qPrintable(QString("the keypad shows key %1 playing").arg(i)));
            }
        }
        QCOMPARE(KVSoundHost::instance()->crashCount(), 0);
    }
};

KV_TEST_MAIN(TestSoundStress)
#include "tst_soundstress.moc"
