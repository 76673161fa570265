// The staged program on an X display with a virtual keypad and its window:
// a click on a sound key of the keypad's window starts the sound program,
// and the program's own quit ends it all at once, even with the sound held
// up inside the media backend.
#include "Fixtures.h"
#include "KVTest.h"
#include "PulseNullSinks.h"
#include "StagedProgram.h"
#include "WavFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

const QString kSoundAction = QStringLiteral("com.brightwell.keyvane.soundboard.playaudio");
const QByteArray kKeypadTitle = "Virtual keypad 1200:2005 KV0000000001";
const QString kKeypadOpen = QStringLiteral("Virtual HID device 1200:2005 serial KV0000000001 firmware KV1.0.0 open");
// The keypad window's own colour between its keys.
const unsigned long kKeypadBackground = 0x2d2d2d;

// Running processes of a program file (one ended and not yet reaped has no
// command line).
QList<pid_t> processesOf(const QString &program)
{
    const QByteArray path = QFile::encodeName(program);
    QList<pid_t> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        const pid_t pid = pid_t(entry.toInt(&isProcess));
        if (isProcess && KVTest::readFile("/proc/" + entry + "/cmdline").split('\0').constFirst() == path)
            found << pid;
    }
    return found;
}

pid_t parentOf(pid_t pid)
{
    const QByteArray stat = KVTest::readFile(QString("/proc/%1/stat").arg(pid));
    // After the command name: state, then the parent.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields.at(1).toInt()) : 0;
}

// How long the process's main thread has waited in a queue for a
// processor, in ms; nothing once it has ended.
std::optional<qint64> queuedMs(pid_t pid)
{
    const QList<QByteArray> fields = KVTest::readFile(QString("/proc/%1/task/%1/schedstat").arg(pid)).split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    return fields.at(1).toLongLong() / 1000000;
}

// The program's windows come and go while the test looks at them.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

unsigned long windowPid(Display *display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data)
            == Success
        && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long *>(data);
    if (data)
        XFree(data);
    return pid;
}

QByteArray windowTitle(Display *display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QByteArray title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                           AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && format == 8)
        title = QByteArray(reinterpret_cast<const char *>(data), int(count));
    if (data)
        XFree(data);
    return title;
}

// The top-level window of the process with the title; 0 when it shows none.
Window windowOf(Display *display, pid_t pid, const QByteArray &title)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            if (windowPid(display, children[i]) == unsigned(pid) && windowTitle(display, children[i]) == title)
                found = children[i];
        }
    }
    if (children)
        XFree(children);
    return found;
}

// Where a run of pixels other than the keypad window's background that
// starts at or after `from` begins and ends along a line; gaps of a pixel
// or two (a picture's own pixels of that colour) do not end it.
QPair<int, int> keyRun(const std::function<unsigned long(int)> &pixel, int from, int length)
{
    int begin = from;
    while (begin < length && pixel(begin) == kKeypadBackground)
        ++begin;
    int end = begin;
    for (int gap = 0; end < length && gap < 3; ++end)
        gap = pixel(end) == kKeypadBackground ? gap + 1 : 0;
    return {begin, end - 3};
}

// On the screen, the centre of the first key of the top row of the keypad
// window; a null point while the window shows no keys.
QPoint firstKeyOnScreen(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return QPoint();
    XImage *image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return QPoint();
    auto at = [image](int x, int y) { return XGetPixel(image, x, y) & 0xffffff; };
    QPoint centre;
    // Until it has drawn itself, the window shows what lay there before.
    const bool drawn =
        at(0, 0) == kKeypadBackground && at(attributes.width - 1, attributes.height - 1) == kKeypadBackground;
    // The top edge of the top row: the first line with anything on it.
    int top = -1;
    for (int y = 0; y < attributes.height && top < 0; ++y) {
        for (int x = 0; x < attributes.width && top < 0; ++x)
            top = at(x, y) != kKeypadBackground ? y : -1;
    }
    // A key is a block; the status text under the keys is no such block.
    const int minimum = 24;
    if (drawn && top >= 0 && top + minimum < attributes.height) {
        const QPair<int, int> across = keyRun([&](int x) { return at(x, top + minimum / 2); }, 0, attributes.width);
        const int x = (across.first + across.second) / 2;
        const QPair<int, int> down = keyRun([&](int y) { return at(x, y); }, top, attributes.height);
        if (across.second - across.first >= minimum && down.second - down.first >= minimum) {
            int screenX = 0;
            int screenY = 0;
            Window child = 0;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), x, (down.first + down.second) / 2,
                                  &screenX, &screenY, &child);
            centre = QPoint(screenX, screenY);
        }
    }
    XDestroyImage(image);
    return centre;
}

// A copy of the staged program in a folder of its own (its single-instance
// guard its own) with its sound program beside it, and a user whose home and
// XDG folders are in that folder too.
class Installation
{
public:
    QString bin() const { return m_program.bin(); }
    QString soundProgram() const { return QFileInfo(bin() + "/SoundPlayer").canonicalFilePath(); }
    QString home() const { return m_program.home(); }
    QString dataLocation() const { return m_program.dataLocation(); }

    // Starts the program with the attached keypad and its window on the display.
    QProcess *start()
    {
        QProcessEnvironment env = m_program.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("KEYVANE_VIRTUAL_DEVICES", "1200:2005:KV0000000001");
        env.insert("KEYVANE_VIRTUAL_KEYPAD_WINDOW", "1");
        return m_program.start(QStringList(), env, QString(), QProcess::SeparateChannels);
    }

    QStringList logLines() const { return m_program.logLines(); }

    // The last line holding the text; empty when none does.
    QString lastLogLine(const QString &containing) const
    {
        const QStringList lines = logLines().filter(containing);
        return lines.isEmpty() ? QString() : lines.last();
    }

    int logCount(const QString &ending) const
    {
        int count = 0;
        for (const QString &line : logLines())
            count += line.endsWith(ending) ? 1 : 0;
        return count;
    }

    // The manifest of the keypad's current profile; empty until the
    // program has made it.
    QString keypadManifest() const
    {
        const QSettings config(dataLocation() + "/config/KeyvaneConfig.plist", QSettings::IniFormat);
        const QString profile = config.value("RASTELDeviceConfig/kvProfilePath").toString();
        const QString manifest = profile + "/manifest.json";
        return !profile.isEmpty() && QFile::exists(manifest) ? manifest : QString();
    }

private:
    KVTest::StagedProgram m_program{"soundexit", {"SoundPlayer"}};
};

} // namespace

class TestSoundExit : public QObject
{
    Q_OBJECT

    Display *display = nullptr;
    std::unique_ptr<PulseNullSinks> sounds;

private slots:
    void initTestCase()
    {
        display = XOpenDisplay(nullptr);
        QVERIFY2(display, "no X display");
        XSetErrorHandler(ignoreXErrors);
        // A silent output of our own: a sound that plays shows as a stream.
        sounds = std::make_unique<PulseNullSinks>(QStringList{"Speakers"});
        QVERIFY(sounds->isRunning());
    }

    void cleanupTestCase()
    {
        sounds.reset();
        if (display)
            XCloseDisplay(display);
    }

    // A sound key pressed on the keypad's window, then the program ended as
    // at logout: it takes its Exit path, ends cleanly within a moment and
    // leaves no sound program behind.
    void quitEndsTheSoundAtOnce()
    {
        Installation installation;
        const QString tone = installation.home() + "/tone.wav";
        QVERIFY(KVTest::writeFile(tone, KVTest::wavBytes(20000)));

        // A first start makes the keypad's profile; every key of it then plays the tone.
        QProcess *first = installation.start();
        QTRY_VERIFY_WITH_TIMEOUT(!installation.keypadManifest().isEmpty(), 60000);
        ::kill(pid_t(first->processId()), SIGTERM);
        QVERIFY(first->waitForFinished(30000));
        const QString manifestPath = installation.keypadManifest();
        QJsonObject manifest = QJsonDocument::fromJson(KVTest::readFile(manifestPath)).object();
        QJsonObject actions;
        // Its six keys: three columns, two rows.
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 2; ++row) {
                const QJsonObject state{{"Title", "Tone"}, {"ShowTitle", true}, {"Image", ""}};
                actions.insert(QString("%1,%2").arg(column).arg(row),
                               QJsonObject{{"ActionID", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                           {"Controller", "Keypad"},
                                           {"Name", "Play"},
                                           {"UUID", kSoundAction},
                                           {"Settings", QJsonObject{{"path", tone}, {"volume", 40}, {"actionType", 0}}},
                                           {"State", 0},
                                           {"States", QJsonArray{state, state}}});
            }
        }
        manifest.insert("Actions", actions);
        QVERIFY(KVTest::writeFile(manifestPath, QJsonDocument(manifest).toJson()));

        QProcess *keyvane = installation.start();
        QVERIFY(keyvane->waitForStarted(10000));
        const pid_t pid = pid_t(keyvane->processId());
        Window keypad = 0;
        QTRY_VERIFY_WITH_TIMEOUT((keypad = windowOf(display, pid, kKeypadTitle)) != 0, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(installation.logCount(kKeypadOpen) > 0, 30000);
        // The program's main window may lie over it.
        QPoint key;
        QTRY_VERIFY_WITH_TIMEOUT((XRaiseWindow(display, keypad), XSync(display, False),
                                  !(key = firstKeyOnScreen(display, keypad)).isNull()),
                                 30000);

        // A person's click on the key.
        XTestFakeMotionEvent(display, -1, key.x(), key.y(), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        QTRY_VERIFY_WITH_TIMEOUT(installation.lastLogLine("key report location").endsWith(" event 1"), 10000);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);

        // The sound program runs for the program, playing on our output.
        const QString soundProgram = installation.soundProgram();
        QList<pid_t> players;
        auto childPlayers = [&] {
            players.clear();
            for (pid_t player : processesOf(soundProgram)) {
                if (parentOf(player) == pid)
                    players << player;
            }
            return players.size() == 1;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(childPlayers(), qPrintable(installation.logLines().mid(-20).join('\n')), 15000);
        // Seen once is enough: the output's stream may be set up again
        // while it plays, and a check made twice could miss it the second time.
        bool heard = false;
        QTRY_VERIFY_WITH_TIMEOUT(heard = heard || !PulseNullSinks::streams().value_or(QSet<QString>()).isEmpty(), 15000);

        const QString quitLine = QStringLiteral("Info: Received SIGTERM: quitting");
        const int quitsBefore = installation.logCount(quitLine);
        // Timed until the program's main thread is last seen, less the time
        // a busy machine kept that thread waiting for a processor.
        const std::optional<qint64> queuedBefore = queuedMs(pid);
        QVERIFY(queuedBefore);
        qint64 queued = *queuedBefore;
        qint64 seen = 0;
        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid, SIGTERM);
        // However busy the machine, it ends within seconds: a hang is caught here.
        const bool ended = QTest::qWaitFor(
            [&] {
                if (const std::optional<qint64> now = queuedMs(pid)) {
                    queued = *now;
                    seen = quitting.elapsed();
                }
                return keyvane->state() == QProcess::NotRunning;
            },
            20000);
        QVERIFY2(ended, qPrintable(installation.logLines().mid(-20).join('\n')));
        const qint64 took = seen - (queued - *queuedBefore);
        const qint64 wall = quitting.elapsed();

        const QString errors = QString::fromLocal8Bit(keyvane->readAllStandardError());
        QCOMPARE(keyvane->exitStatus(), QProcess::NormalExit);
        QCOMPARE(keyvane->exitCode(), 0);
        for (const char *fault : {"Sanitizer", "destroying locked mutex", "Segmentation", "Aborted"})
            QVERIFY2(!errors.contains(fault), qPrintable(errors));
        QCOMPARE(installation.logCount(quitLine), quitsBefore + 1);
        QTRY_COMPARE(processesOf(soundProgram), QList<pid_t>());
        // About 0.2 s on an idle machine, up to 1.4 s with twice as many busy
        // loops as processors (where the quit took up to 4 s); the sound
        // program alone may take 300 ms before it is killed. A wait of 3 s
        // for the sound's threads is caught on any machine, a busy one is not.
        QVERIFY2(took < 2500, qPrintable(QString("the quit took %1 ms, %2 ms less the wait for a processor")
                                             .arg(wall)
                                             .arg(took)));
    }
};

KV_TEST_MAIN(TestSoundExit)
#include "tst_soundexit.moc"
