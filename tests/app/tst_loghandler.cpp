#include "KVTest.h"
#include "LogHandler.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

class TestLogHandler : public QObject
{
    Q_OBJECT

    QString logPath() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/logs/log-" + logFileName + ".txt";
    }

    void emitMessage(QtMsgType type, const QString &text)
    {
        outputMessage(type, QMessageLogContext(), text);
    }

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
        KVTest::wipeAppData();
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
        QTest::newRow("unknown") << 9 << "";
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, level);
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
        KVTest::wipeAppData();
        emitMessage(QtWarningMsg, "lost");
        QVERIFY(!QFile::exists(logPath()));
    }

    void threadsDoNotInterleave()
    {
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([this, t] {
                for (int i = 0; i < 50; ++i)
                    emitMessage(QtDebugMsg, QString("thread %1 line %2").arg(t).arg(i));
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        const QStringList all = lines();
        QCOMPARE(all.size(), 200);
        for (const QString &line : all)
            QVERIFY(QRegularExpression("^\\[[^]]+\\] Debug: thread \\d line \\d+$").match(line).hasMatch());
    }
};

KV_TEST_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
