/*
 * Checks what the log handler writes, by sending it messages and reading the resulting file back
 * from disk. Some tests call outputMessage directly, others install it as Qt's message handler and
 * log through Qt's macros. The file name, the limits, the open file and the installed handler
 * outlive a single test, so init puts them back before each one. Tests of repeated lines call
 * closeLogFile before reading, because the count of left-out lines is written only when a window
 * passes or the run ends.
 */
#include "Fixtures.h"
#include "KVTest.h"
#include "LogHandler.h"
#include "LogRepeatFilter.h"
#include "ManualClock.h"
#include "mainwindow/Keyvane.h"
#include "PluginClient.h"
#include "Polling.h"
#include "plugins/KVPluginManager.h"

#include <QDir>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

namespace {
// A second source for the same text, so that a test can tell counting per source from counting per
// text.
Q_LOGGING_CATEGORY(otherSource, "test.other")
}

class TestLogHandler : public QObject
{
    Q_OBJECT

    KVTest::ManualClock clock;

    // Built from the current logFileName on each call, so the path moves when a test changes the
    // name. Keep a copy to go on looking at the former file.
    QString logPath() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/logs/log-" + logFileName + ".txt";
    }

    // Calls the handler itself, past Qt's category filters. This also lets a fatal message be
    // tested, since Qt's own abort follows only a message logged through Qt.
    void emitMessage(QtMsgType type, const QString &text)
    {
        outputMessage(type, QMessageLogContext(), text);
    }

    // Descriptors of this process open on the file.
    static int openHandlesTo(const QString &path)
    {
        // The canonical path is empty for a file that does not exist. The check in the loop then
        // keeps the count at 0, even if a descriptor's link reads as empty too.
        const QString target = QFileInfo(path).canonicalFilePath();
        int count = 0;
        QDirIterator it("/proc/self/fd", QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString link = QFileInfo(it.next()).symLinkTarget();
            if (!target.isEmpty() && link == target)
                ++count;
        }
        return count;
    }

    // Splits at the line ends and drops the empty piece after the last one: "a\r\nb\r\n" gives two
    // lines, and empty content gives none. A last line without its ending is kept.
    QStringList lines() const
    {
        const QString content = QString::fromUtf8(KVTest::readFile(logPath()));
        QStringList all = content.split("\r\n");
        if (!all.isEmpty() && all.last().isEmpty())
            all.removeLast();
        return all;
    }

private slots:
    void init()
    {
        // The handler goes first, so that nothing Qt reports during this set-up reaches the log.
        // The file is closed before its folder is wiped, so no descriptor stays on a deleted file.
        qInstallMessageHandler(nullptr);
        closeLogFile();
        // Bytes per file, then number of files kept. Some tests lower these, and the values would
        // otherwise carry over to the next test.
        setLogFileLimits(50 * 1024 * 1024, 20);
        KVTest::wipeAppData();
        // Only the data folder is made here. The logs folder inside it is left for the handler to
        // create.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        logFileName = "2024-03-05-14-07-09";
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("level");
        QTest::newRow("debug") << int(QtDebugMsg) << "Debug:";
        QTest::newRow("warning") << int(QtWarningMsg) << "Warning:";
        QTest::newRow("critical") << int(QtCriticalMsg) << "Critical:";
        QTest::newRow("fatal") << int(QtFatalMsg) << "Fatal:";
        QTest::newRow("info") << int(QtInfoMsg) << "Info:";
        // No message type has this value. The level is then empty, but both spaces around it stay,
        // so the line has two spaces before the text.
        QTest::newRow("unknown") << 9 << "";
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, level);
        // The text holds place markers on purpose: they must come out as they are, not be filled
        // in while the line is put together.
        emitMessage(QtMsgType(type), "some text %1 %2");
        const QByteArray raw = KVTest::readFile(logPath());
        QVERIFY(raw.endsWith("\r\n"));
        QCOMPARE(raw.count('\n'), 1);
        const QRegularExpression form("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] "
                                      + QRegularExpression::escape(level) + " some text %1 %2\r\n$");
        QVERIFY2(form.match(QString::fromUtf8(raw)).hasMatch(), raw.constData());
    }

    void warningThroughQt()
    {
        qInstallMessageHandler(outputMessage);
        qWarning("%s", "text");
        qInstallMessageHandler(nullptr);
        QCOMPARE(lines().size(), 1);
        QVERIFY(lines().first().endsWith("] Warning: text"));
    }

    void libpngTextsDropped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("written");
        QTest::newRow("iCCP") << "libpng warning: iCCP: known incorrect sRGB profile" << false;
        QTest::newRow("profile") << "libpng warning: profile matches sRGB but writing iCCP instead" << false;
        QTest::newRow("known") << "libpng warning: known incorrect sRGB profile" << false;
        // One more character, or another case as in the next row, is enough for the text to be
        // written: the match is exact.
        QTest::newRow("extra char") << "libpng warning: known incorrect sRGB profile." << true;
        QTest::newRow("other case") << "LIBPNG warning: known incorrect sRGB profile" << true;
    }

    void libpngTextsDropped()
    {
        QFETCH(QString, text);
        QFETCH(bool, written);
        emitMessage(QtCriticalMsg, text);
        QCOMPARE(lines().size(), written ? 1 : 0);
    }

    void appendsAndCreatesLogsFolder()
    {
        emitMessage(QtInfoMsg, "one");
        emitMessage(QtInfoMsg, "two");
        QCOMPARE(lines().size(), 2);
        QVERIFY(lines().at(1).endsWith("Info: two"));
    }

    void missingDataFolderLosesLines()
    {
        // Takes away the data folder that init made. The handler does not create that one, so the
        // message is dropped without a file.
        KVTest::wipeAppData();
        emitMessage(QtWarningMsg, "lost");
        QVERIFY(!QFile::exists(logPath()));
    }

    // One open file per start: each line is on disk at once, with no open
    // and close around it.
    void fileStaysOpen()
    {
        emitMessage(QtInfoMsg, "one");
        QCOMPARE(openHandlesTo(logPath()), 1);
        emitMessage(QtInfoMsg, "two");
        QCOMPARE(openHandlesTo(logPath()), 1);
        QCOMPARE(lines().size(), 2);
        // Another start's name takes a file of its own.
        const QString first = logPath();
        // The handler notices the new name at the next message: it closes the former file and
        // opens the new one, which then holds just that line.
        logFileName = "2024-03-05-14-07-10";
        emitMessage(QtInfoMsg, "three");
        QCOMPARE(openHandlesTo(first), 0);
        QCOMPARE(openHandlesTo(logPath()), 1);
        QCOMPARE(lines().size(), 1);
    }

    void fileIsTheUsersOnly()
    {
        emitMessage(QtInfoMsg, "private");
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
        const QFileInfo file(logPath());
        QVERIFY(file.permissions() & QFileDevice::ReadOwner);
        QCOMPARE(file.permissions() & others, QFileDevice::Permissions());
        // The folder is held to the same rule as the file.
        QCOMPARE(QFileInfo(file.absolutePath()).permissions() & others, QFileDevice::Permissions());
    }

    // At the cap a last line says that lines were left out; nothing follows.
    void sizeCapEndsTheFile()
    {
        const qint64 cap = 4096;
        setLogFileLimits(cap, 20);
        // Each line takes 77 to 79 bytes, about 15,700 for all 200, so the cap is reached after
        // some 50 lines.
        for (int i = 0; i < 200; ++i)
            emitMessage(QtInfoMsg, QString("line %1 ").arg(i) + QString(40, 'x'));
        const QStringList all = lines();
        QVERIFY(all.size() > 10);
        QVERIFY(all.size() < 200);
        QVERIFY2(all.last().endsWith("Warning: The log file reached its size limit; later lines were left out."),
                 qPrintable(all.last()));
        // Leaves out the last line, which is the notice. The rest must be numbered from 0 without
        // a gap, so nothing was lost before the cap.
        for (int i = 0; i + 1 < all.size(); ++i)
            QVERIFY(all.at(i).contains(QString("Info: line %1 ").arg(i)));
        const qint64 size = QFileInfo(logPath()).size();
        // The 200 bytes leave room for the notice, 96 bytes with its time and line end, and for
        // one line that crosses the cap.
        QVERIFY(size <= cap + 200);
        emitMessage(QtCriticalMsg, "after the cap");
        QCOMPARE(QFileInfo(logPath()).size(), size);
    }

    // Opening a start's file leaves the newest files of the last starts,
    // its own among them; other files of the folder stay.
    void oldFilesAreRemoved()
    {
        setLogFileLimits(50 * 1024 * 1024, 5);
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/logs";
        QVERIFY(QDir().mkpath(folder));
        const QDateTime now = QDateTime::currentDateTime();
        // Dated from 10 days ago to 3 days ago. Names and times rise together, so the newest files
        // are the same by either order.
        for (int i = 0; i < 8; ++i) {
            QFile old(folder + QString("/log-2020-01-01-00-00-%1.txt").arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old\r\n");
            // Written out before the time is set: a write left for the closing of the file would
            // change the modification time again.
            old.flush();
            old.setFileTime(now.addDays(i - 10), QFileDevice::FileModificationTime);
        }
        QFile other(folder + "/notes.txt");
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        emitMessage(QtInfoMsg, "new start");
        QStringList expected;
        // Of the five files kept one is the new start's own, which leaves room for the four newest
        // old ones, 04 to 07.
        for (int i = 4; i < 8; ++i)
            expected << QString("log-2020-01-01-00-00-%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        expected << "log-" + logFileName + ".txt" << "notes.txt";
        expected.sort();
        QStringList present = QDir(folder).entryList(QDir::Files);
        present.sort();
        QCOMPARE(present, expected);
    }

    void threadsDoNotInterleave()
    {
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // The number is captured by value, as the loop changes it while the threads run. Every
            // text is different, so none is held back as a repeat.
            threads << QThread::create([this, t] {
                for (int i = 0; i < 50; ++i)
                    emitMessage(QtDebugMsg, QString("thread %1 line %2").arg(t).arg(i));
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            // A QThread must have finished before it is deleted. Waiting also means that all 200
            // lines are sent before the file is read.
            thread->wait();
            delete thread;
        }
        const QStringList all = lines();
        QCOMPARE(all.size(), 200);
        for (const QString &line : all)
            QVERIFY(QRegularExpression("^\\[[^]]+\\] Debug: thread \\d line \\d+$").match(line).hasMatch());
    }

    void repeatedLinesAreCounted_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::addColumn<qint64>("thenAfterMs"); // the line once more after this time; -1: not again
        QTest::addColumn<QStringList>("expected"); // the lines' endings once the run has ended

        // The rows are worked out from the filter's own limit and need it to be below 10. With a
        // limit of 3, say, ten lines would give 3 written and 7 counted.
        const int kept = LogRepeatFilter::linesPerWindow;
        const QStringList first(kept, "] Critical: same");
        QTest::newRow("up to the limit") << kept << qint64(-1) << first;
        QTest::newRow("over the limit") << 10 << qint64(-1)
                                        << first + QStringList{QString("] Info: %1 identical lines left out: same").arg(10 - kept)};
        // One millisecond short of the window, the eleventh line still belongs to it and is
        // counted with the others.
        QTest::newRow("within the window")
            << 10 << LogRepeatFilter::windowMs - 1
            << first + QStringList{QString("] Info: %1 identical lines left out: same").arg(11 - kept)};
        // At exactly the window's length a new one begins: the count of the old one is written
        // first, then the line itself.
        QTest::newRow("after the window")
            << 10 << LogRepeatFilter::windowMs
            << first + QStringList{QString("] Info: %1 identical lines left out: same").arg(10 - kept), "] Critical: same"};
    }

    // Of identical lines the first few are written, the rest counted; the
    // count is written when the window has passed or the run ends.
    void repeatedLinesAreCounted()
    {
        QFETCH(int, repeats);
        QFETCH(qint64, thenAfterMs);
        QFETCH(QStringList, expected);

        qInstallMessageHandler(outputMessage);
        for (int i = 0; i < repeats; ++i)
            qCritical("%s", "same");
        if (thenAfterMs >= 0) {
            clock.advance(thenAfterMs);
            qCritical("%s", "same");
        }
        // Ends the run, which writes a count still pending. The handler is removed only
        // afterwards.
        closeLogFile();
        qInstallMessageHandler(nullptr);

        const QStringList all = lines();
        // Compared first, so that the loop below cannot read past the end of the expected lines.
        QCOMPARE(all.size(), expected.size());
        for (int i = 0; i < all.size(); ++i)
            QVERIFY2(all.at(i).endsWith(expected.at(i)), qPrintable(all.at(i)));
    }

    // Lines that differ in text, level or source are each written.
    void distinctLinesAreAllKept()
    {
        qInstallMessageHandler(outputMessage);
        // The four lines take turns, so repeats must be recognised even when other lines come
        // between them.
        for (int i = 0; i < 6; ++i) {
            qCritical("%s", "same");
            qWarning("%s", "same");
            qCCritical(otherSource, "%s", "same");
            qCritical("line %d", i);
        }
        closeLogFile();
        qInstallMessageHandler(nullptr);

        const QStringList all = lines();
        const int kept = LogRepeatFilter::linesPerWindow;
        // Twice the limit, because the default source and the other one are counted apart though
        // their lines look the same in the file.
        QCOMPARE(all.filter(QRegularExpression("\\] Critical: same$")).size(), 2 * kept);
        QCOMPARE(all.filter(QRegularExpression("\\] Warning: same$")).size(), kept);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(all.filter(QRegularExpression(QString("\\] Critical: line %1$").arg(i))).size(), 1);
        // One count each for the critical, the warning and the other source's line. With a limit
        // of 3, the file would hold 6 + 9 + 3 = 18 of the 24 lines sent.
        QCOMPARE(all.filter(QRegularExpression(QString("\\] Info: %1 identical lines left out: same$").arg(6 - kept))).size(),
                 3);
        QCOMPARE(all.size(), 6 + 3 * kept + 3);
    }

    // A plugin that asks for its global settings without end, with no
    // keychain to answer, adds a few lines to the log, not one per request.
    void keychainFailuresTakeFewLines()
    {
        qInstallMessageHandler(outputMessage);
        // A failed check returns from the test at once, so the handler is removed by a guard.
        // Declared before the window, it acts after the window is gone.
        const auto restore = qScopeGuard([] { qInstallMessageHandler(nullptr); });
        KVPluginManager::resetReleasedForTesting();
        QVERIFY(KVTest::listeningPluginServer(clock));
        Keyvane window;
        clock.advance(0);
        KVTest::PluginClient plugin;
        QVERIFY(plugin.start(KVTest::homeFolder() + "/globals.quavenPlugin"));
        // Taken once the plugin has started, so that lines from the start-up do not count as
        // growth.
        const qint64 before = QFileInfo(logPath()).size();

        const int requests = 5000;
        const QString request = QString(R"({"event":"getGlobalSettings","context":"%1"})").arg(plugin.uuid);
        for (int i = 0; i < requests; ++i)
            plugin.socket.sendTextMessage(request);
        auto answers = [&plugin] {
            int count = 0;
            for (const QJsonObject &message : std::as_const(plugin.received))
                count += message.value("event") == "didReceiveGlobalSettings";
            return count;
        };
        // Every request must be answered, even though the key cannot be read. Closing the log
        // before that would split the count.
        QVERIFY(KVTest::waitFor([&] { return answers() == requests; }, 120000));
        closeLogFile();

        const QStringList all = lines();
        const int kept = LogRepeatFilter::linesPerWindow;
        QCOMPARE(all.filter(QRegularExpression("\\] Critical: Read key failed: ")).size(), kept);
        // The manual clock is not advanced during the requests, so all failures fall into one
        // window and give a single count.
        QCOMPARE(all.filter(QRegularExpression(QString("\\] Info: %1 identical lines left out: Read key failed: ")
                                                   .arg(requests - kept)))
                     .size(),
                 1);
        const qint64 grown = QFileInfo(logPath()).size() - before;
        // One line per request would take over 250,000 bytes, as each is at least 51 bytes long.
        QVERIFY2(grown < 4096, qPrintable(QString::number(grown)));
    }
};

KV_TEST_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
