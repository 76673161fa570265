// The program's first start on an X display, as a new user meets it: a
// fresh home folder, the default virtual keypad attached and shown, real
// desktop services. Its log must hold no critical line but the ones the
// program writes on purpose for a first start, and no Qt threading warning.
#include "KVTest.h"
#include "StagedProgram.h"

#include <QProcess>

namespace {

// Criticals a first start writes by design: the OBS settings were never
// stored in the keychain.
const QStringList kExpectedCriticals = {QStringLiteral("Read obs studio global settings failed:")};

// The plugin and store servers listen on fixed ports; a program or test
// running beside this one may hold them, which they report as critical.
bool portTakenElsewhere(const QString &text)
{
    // Qt words it "The bound address is already in use" or "Another socket
    // is already listening on the same port", by where the listen failed.
    return text.startsWith(QStringLiteral("Faild to listen "))
           && (text.contains(QStringLiteral("already in use")) || text.contains(QStringLiteral("already listening")));
}

// Qt's own warnings about objects used across threads.
const QStringList kThreadingWarnings = {QStringLiteral("Cannot create children for a parent that is in a different thread"),
                                        QStringLiteral("Timers cannot be started from another thread"),
                                        QStringLiteral("Timers cannot be stopped from another thread"),
                                        QStringLiteral("Cannot move objects with a parent"),
                                        QStringLiteral("Cannot send events to objects owned by a different thread"),
                                        QStringLiteral("moveToThread")};

} // namespace

class TestFirstStart : public QObject
{
    Q_OBJECT

private slots:
    void firstStartLogsNoCriticalOrThreadingWarning()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display");
        KVTest::StagedProgram program("first-start", {}, KVTest::StagedProgram::Beside::Everything);
        QVERIFY(program.isStaged());

        QProcessEnvironment env = program.environment();
        // The real desktop services, not the test stand-ins.
        env.remove("KEYVANE_TEST");
        env.insert("QT_QPA_PLATFORM", "xcb");
        // What scripts/run attaches.
        env.insert("KEYVANE_VIRTUAL_DEVICES", "1200:2005:KV0000000001");
        env.insert("KEYVANE_VIRTUAL_KEYPAD_WINDOW", "1");
        QProcess &keyvane = *program.start({}, env);
        QVERIFY(keyvane.waitForStarted(5000));

        // The window is built once the preload page is on its way; it is shown
        // right after, the keypad connects one second later and its keys are
        // drawn and sent after that.
        const auto built = [&]() {
            return !program.logLines().filter(QStringLiteral("Load preload html - end")).isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(built(), 60000);
        QTest::qWait(6000);
        QCOMPARE(keyvane.state(), QProcess::Running);
        keyvane.terminate();
        if (!keyvane.waitForFinished(5000)) {
            keyvane.kill();
            keyvane.waitForFinished(5000);
        }

        const QStringList lines = program.logLines();
        QStringList unexpected;
        for (const QString &line : lines) {
            const qsizetype at = line.indexOf(QStringLiteral("] Critical: "));
            if (at >= 0) {
                const QString text = line.mid(at + 12);
                bool expected = portTakenElsewhere(text);
                for (const QString &start : kExpectedCriticals)
                    expected = expected || text.startsWith(start);
                if (!expected)
                    unexpected << line;
            }
            for (const QString &warning : kThreadingWarnings) {
                if (line.contains(warning))
                    unexpected << line;
            }
        }
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
        QVERIFY(!lines.filter(QStringLiteral("Could not create pixmap")).size());
    }
};

KV_TEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
