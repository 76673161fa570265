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
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Streams the private sound server holds now; -1 if it did not answer.
int soundingStreams()
{
    const std::optional<QSet<QString>> streams = PulseNullSinks::streams();
    return streams ? int(streams->size()) : -1;
}

// What a thread of this process is doing: its state and, while it waits,
// the system call and the kernel function it waits in.
std::string threadActivity(pid_t thread)
{
    const std::string task = "/proc/self/task/" + std::to_string(thread) + "/";
    auto firstLine = [&task](const char *name) {
        std::ifstream in(task + name);
        std::string line;
        std::getline(in, line);
        return line;
    };
    const std::string stat = firstLine("stat");
    const size_t close = stat.rfind(')');
    const std::string call = firstLine("syscall");
    return "state " + (close == std::string::npos ? std::string("?") : stat.substr(close + 2, 1)) + ", system call "
        + call.substr(0, call.find(' ')) + ", in " + firstLine("wchan");
}

// Watches the main thread from a thread of its own: the main thread's
// event loop bumps a heartbeat every 10 ms, the watcher keeps the longest
// gap, and what the main thread was doing in it. A main thread that stops
// for good ends the program with the gap, rather than leaving the test to
// its time-out.
class MainThreadWatch
{
public:
    MainThreadWatch()
        : mainThread(pid_t(syscall(SYS_gettid)))
    {
        clock.start();
        QObject::connect(&beat, &QTimer::timeout, [this] { lastBeat = clock.elapsed(); });
        beat.start(10);
        lastBeat = clock.elapsed();
        watcher = std::thread([this] {
            std::string seen;
            int looks = 0;
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const qint64 gap = clock.elapsed() - lastBeat;
                if (gap < kLookMs) {
                    looks = 0;
                    seen.clear();
                } else if (gap >= kLookMs * (looks + 1)) {
                    ++looks;
                    seen += (seen.empty() ? "" : "; ") + std::string("at ") + std::to_string(gap)
                        + " ms: " + threadActivity(mainThread);
                }
                if (gap > longest) {
                    longest = gap;
                    const std::lock_guard<std::mutex> lock(guard);
                    longestSeen = seen;
                }
                if (gap > kHung) {
                    std::fprintf(stderr, "FAIL: the main thread has been blocked for %lld ms: %s\n", (long long)gap,
                                 seen.c_str());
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
    // What the main thread was doing in it, looked at every 300 ms.
    QString longestBlockSeen() const
    {
        const std::lock_guard<std::mutex> lock(guard);
        return QString::fromStdString(longestSeen);
    }

private:
    static constexpr qint64 kHung = 20000;
    static constexpr qint64 kLookMs = 300;
    const pid_t mainThread;
    QElapsedTimer clock;
    QTimer beat;
    std::atomic<qint64> lastBeat{0};
    std::atomic<qint64> longest{0};
    std::atomic<bool> done{false};
    mutable std::mutex guard;
    std::string longestSeen;
    std::thread watcher;
};

// A main thread held up this long is frozen.
const qint64 kFreezeMs = 1000;

// The sound program's threads, however much it plays.
const int kMostThreads = 8;

KVSoundHost::ProgramCounts programCounts()
{
    return KVSoundHost::instance()->programCounts();
}

// Whether the sound program runs on few threads now.
bool fewThreads()
{
    const int threads = programCounts().threads;
    if (threads > 0 && threads <= kMostThreads)
        return true;
    qWarning("the sound program has %d threads", threads);
    return false;
}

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
                if (step % 40 == 39)
                    QVERIFY(fewThreads());
            }
            press(stopKey);
            QTest::qWait(50);
            qInfo("%d presses; longest block of the main thread %lld ms %s", pressed, (long long)watch.longestBlock(),
                  qPrintable(watch.longestBlockSeen()));
            // A freeze, not a busy machine: the main thread never waits on a
            // sound, so only a stop of a second or more counts.
            QVERIFY2(watch.longestBlock() < kFreezeMs, qPrintable(QString("the main thread was blocked for %1 ms, %2")
                                                                      .arg(watch.longestBlock())
                                                                      .arg(watch.longestBlockSeen())));
        }

        // Everything stopped and let go of its sound; on a busy machine the
        // players' threads may take a while to wind down.
        QTRY_COMPARE(playing().size(), 0);
        for (KVActionCanvasLabel *key : keys)
            QTRY_COMPARE(key->getState(), 0);
        QTRY_COMPARE(desk.canvas->findChildren<MediaPlayer *>().size(), 1);
        // Nothing is mixed any more, the program's threads stay few, and
        // the only streams on the server are the program's outputs, kept
        // open: the default one it opens as it starts, and the two the keys
        // played to.
        QTRY_COMPARE(programCounts().voices, 0);
        QVERIFY(fewThreads());
        const int open = programCounts().outputs;
        QVERIFY2(open >= 1 && open <= 3, qPrintable(QString("%1 outputs open").arg(open)));
        QTRY_COMPARE(soundingStreams(), programCounts().outputs);

        // The sound program never ended.
        QCOMPARE(KVSoundHost::instance()->crashCount(), 0);
        QCOMPARE(KVSoundHost::instance()->lostCount(), 0);

        // And sound still plays and stops: a loop, one voice while it plays.
        const QString loopTone = KVTest::homeFolder() + "/media/loop.wav";
        QVERIFY(KVTest::writeFile(loopTone, KVTest::wavBytes(3000)));
        KVActionCanvasLabel *key = desk.soundKey(0, 3, loopTone, outputs.at(1));
        press(key);
        QTRY_COMPARE(key->getState(), 1);
        QTRY_COMPARE(programCounts().voices, 1);
        QVERIFY(soundingStreams() >= 1);
        press(key);
        QTRY_COMPARE(key->getState(), 0);
        QCOMPARE(playing().size(), 0);
        QTRY_COMPARE(programCounts().voices, 0);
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
            QTRY_COMPARE(programCounts().voices, 0);
            QVERIFY(fewThreads());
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
