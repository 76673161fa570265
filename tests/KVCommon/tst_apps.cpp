/*
 * Exercises the application helpers of Utilities (listing, names, pictures, starting, closing)
 * against bundles, desktop entries and small programs made in a temporary folder. initTestCase
 * builds the folder and the later slots read it, in the order they are declared. The application
 * roots are state shared inside Utilities: they stay as last set, so a slot that depends on them
 * sets its own. Desktop opens are recorded instead of carried out, and real processes are started
 * only from short-lived system tools or copies of them.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "KVLibrary/PlatformSimulation.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

namespace {

// A bundle folder; with a name, its information list declares it.
void makeBundle(const QString &path, const QString &declaredName = QString())
{
    // A failed QVERIFY in a helper returns from the helper only; the calling slot runs on, though
    // the test is marked as failed.
    QVERIFY(QDir().mkpath(path + "/Contents/MacOS"));
    if (declaredName.isEmpty())
        return;
    // The nested dictionary has its own CFBundleName, "Wrong", ahead of the real one, so a reader
    // that takes the first such key at any depth is caught. The declared name goes in unescaped
    // and must not hold XML characters such as & or <.
    const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\"><dict>\n"
                             "<key>CFBundleIdentifier</key><string>com.example.app</string>\n"
                             "<key>Nested</key><dict><key>CFBundleName</key><string>Wrong</string></dict>\n"
                             "<key>CFBundleName</key><string>"
                             + declaredName.toUtf8() + "</string>\n</dict></plist>\n";
    QVERIFY(KVTest::writeFile(path + "/Contents/Info.plist", plist));
}

// A small red PNG picture.
QByteArray pngBytes()
{
    // One solid colour lets desktopEntries test the centre pixel whatever size the icon comes back
    // in.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestApps : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The name may hold subfolders, and the path need not exist; several slots pass a missing one
    // on purpose.
    QString root(const QString &name) const { return m_dir.path() + "/" + name; }

    // A private copy of sleep, so only our own processes run that program.
    QString sleepCopy() const { return root("bin/kvsleep"); }

private slots:
    void initTestCase()
    {
        KVTest::recordDesktopOpens();

        // Each bundle is one case: a declared name that sorts far from its folder name, a capital
        // suffix, a dot inside the name, a hidden folder, and one nested a level too deep to be
        // listed. The second root repeats Zebra.app without a declared name, so equal folder names
        // must stay apart.
        makeBundle(root("Applications/Zebra.app"), "Aardvark Declared");
        makeBundle(root("Applications/beta.APP"));
        makeBundle(root("Applications/two.dots.app"));
        makeBundle(root("Applications/.Hidden.app"));
        makeBundle(root("Applications/Utilities/Nested.app"));
        QVERIFY(KVTest::writeFile(root("Applications/notes.txt"), "n"));
        makeBundle(root("System/Applications/Zebra.app"));
        makeBundle(root("System/Applications/Echo.app"), "echo");

        QVERIFY(QDir().mkpath(root("bin")));
        QVERIFY(QFile::copy("/bin/sleep", sleepCopy()));
        QVERIFY(QFile::setPermissions(sleepCopy(), QFile::permissions("/bin/sleep")));
    }

    // An empty opener replaces the recording one once the last slot has run.
    void cleanupTestCase() { Utilities::setDesktopOpener({}); }

    void applicationRoots()
    {
        // The default roots can be seen only before the first setApplicationRoots call, so this
        // slot must stay ahead of those that set roots.
        QCOMPARE(Utilities::getApplicationRoots(), (QStringList{"/Applications", "/System/Applications"}));
        const QStringList roots{root("Applications"), root("System/Applications")};
        QVERIFY(Utilities::setApplicationRoots(roots));
        QCOMPARE(Utilities::getApplicationRoots(), roots);
    }

    void listApplications()
    {
        // The order ignores case: byte order would put Zebra.app before beta.APP. Only direct
        // children ending in .app in either case count, so notes.txt and Utilities/Nested.app are
        // absent while the hidden bundle is present.
        QCOMPARE(Utilities::maclistApplications(root("Applications")),
                 (QStringList{root("Applications/.Hidden.app"), root("Applications/beta.APP"),
                              root("Applications/two.dots.app"), root("Applications/Zebra.app")}));
        QVERIFY(Utilities::maclistApplications(root("missing")).isEmpty());

        QVERIFY(Utilities::setApplicationRoots({root("Applications"), root("missing"), root("System/Applications")}));
        const QStringList all = Utilities::getMacExecutablefiles();
        // Four bundles from the first root, none from the missing one and two from the second make
        // 6. Sorting is per root, so Echo.app comes after the first root's Zebra.app. Desktop
        // entries join this list too, which is why desktopEntries writes its own later and removes
        // them.
        QCOMPARE(all.size(), 6);
        QCOMPARE(all.mid(4), (QStringList{root("System/Applications/Echo.app"), root("System/Applications/Zebra.app")}));
    }

    void applicationNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // A declared name wins; otherwise the file name loses its last suffix only, so
        // archive.tar.gz gives "archive.tar". The last row shows that the file need not exist.
        QTest::newRow("declared") << root("Applications/Zebra.app") << "Aardvark Declared";
        QTest::newRow("no information list") << root("System/Applications/Zebra.app") << "Zebra";
        QTest::newRow("two dots") << root("Applications/two.dots.app") << "two.dots";
        QTest::newRow("capital suffix") << root("Applications/beta.APP") << "beta";
        QTest::newRow("plain file") << root("Applications/notes.txt") << "notes";
        QTest::newRow("missing file") << root("nothing/archive.tar.gz") << "archive.tar";
    }

    void applicationNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(Utilities::getApplicationFileName(path), name);
    }

    void icons()
    {
        QVERIFY(Utilities::getApplicationIcon(root("missing.app")).isNull());
        QVERIFY(Utilities::getAppsImage(root("missing.app")).isNull());
        // Nothing is checked here but that the call returns: the bundle has no picture of its own.
        Utilities::getApplicationIcon(root("Applications/Zebra.app"));
    }

    void applicationTable()
    {
        QVERIFY(Utilities::setApplicationRoots({root("Applications"), root("System/Applications")}));
        // Built from a worker thread, as the multi-action runner does.
        QThread *worker = QThread::create([] { Utilities::getApps(); });
        worker->start();
        // QTRY_VERIFY keeps the main event loop running while it waits, which a plain wait() would
        // block. The thread is deleted only once finished, as destroying a running QThread aborts
        // the program.
        QTRY_VERIFY(worker->isFinished());
        delete worker;

        // The table is sorted by shown name, ignoring case. The first root's Zebra.app therefore
        // stands second as "Aardvark Declared", and the one without a declared name stands last.
        QCOMPARE(Utilities::nameList,
                 (QStringList{".Hidden", "Aardvark Declared", "beta", "echo", "two.dots", "Zebra"}));
        // The lists are parallel: an index into nameList must give the same application in
        // pathList.
        QCOMPARE(Utilities::pathList,
                 (QStringList{root("Applications/.Hidden.app"), root("Applications/Zebra.app"),
                              root("Applications/beta.APP"), root("System/Applications/Echo.app"),
                              root("Applications/two.dots.app"), root("System/Applications/Zebra.app")}));
        // A bundle without a picture still takes a place in imageList; otherwise the indexes would
        // drift apart.
        QCOMPARE(Utilities::imageList.size(), 6);
        // A second call must not append to the lists, so the size stays 6 and not 12.
        QCOMPARE(Utilities::getApps(), 0);
        QCOMPARE(Utilities::pathList.size(), 6);
    }

    void openApp()
    {
        Utilities::OpenApp(root("Applications/Zebra.app"));
        // The path already begins with a slash, so the expected URL has four slashes after
        // "file:", one more than the usual form for a local file. The open may arrive through the
        // event loop, hence the retrying compare.
        QTRY_COMPARE(KVTest::desktopOpens(),
                     QList<QUrl>{QUrl("file:///" + root("Applications/Zebra.app"), QUrl::TolerantMode)});
        // The open was only recorded, so no process runs from the bundle.
        QVERIFY(!Utilities::checkApplicationLaunchState(root("Applications/Zebra.app")));
    }

    // The desktop's applications follow the bundles: each desktop entry by
    // its name and icon, hidden ones left out.
    void desktopEntries()
    {
        const QString applications = KVTest::homeFolder() + "/data/applications";
        // The folders follow the icon theme layout, size and then "apps", so that the bare name in
        // Icon=kvpaint can be resolved to this file.
        QVERIFY(KVTest::writeFile(root("share/icons/hicolor/64x64/apps/kvpaint.png"), pngBytes()));
        // Has to be set before the entry's icon is looked up, and stays set for the rest of the
        // process.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root("share")));
        QVERIFY(KVTest::writeFile(applications + "/kvpaint.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Paint Box\nIcon=kvpaint\nExec=kvpaint\n"));
        QVERIFY(KVTest::writeFile(applications + "/kvquiet.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Quiet\nNoDisplay=true\nExec=kvquiet\n"));
        QVERIFY(Utilities::setApplicationRoots({root("System/Applications")}));

        // Desktop entries come after the bundles of the roots, and the NoDisplay one is left out.
        QCOMPARE(Utilities::getMacExecutablefiles(),
                 (QStringList{root("System/Applications/Echo.app"), root("System/Applications/Zebra.app"),
                              applications + "/kvpaint.desktop"}));
        QCOMPARE(Utilities::getApplicationFileName(applications + "/kvpaint.desktop"), QString("Paint Box"));
        // A missing entry has no Name to read, so the file name without its suffix is used.
        QCOMPARE(Utilities::getApplicationFileName(applications + "/missing.desktop"), QString("missing"));
        const QImage icon = Utilities::getAppsImage(applications + "/kvpaint.desktop");
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixelColor(icon.width() / 2, icon.height() / 2), QColor(Qt::red));

        Utilities::getApps();
        // In the table the entry is sorted in by name: "Paint Box" moves to index 1, although its
        // path came last in the plain list.
        QCOMPARE(Utilities::nameList, (QStringList{"echo", "Paint Box", "Zebra"}));
        QCOMPARE(Utilities::pathList.at(1), applications + "/kvpaint.desktop");
        // The home folder is shared by the slots, so the entries must not stay behind for a later
        // listing.
        QVERIFY(QDir(applications).removeRecursively());
    }

    // A desktop entry's command and a program start; anything else opens
    // on the desktop.
    void openAppStartsPrograms()
    {
        // kvmake is a copy of touch: the file it creates proves that it ran and with which
        // argument.
        QVERIFY(QFile::copy("/usr/bin/touch", root("bin/kvmake")));
        QVERIFY(QFile::setPermissions(root("bin/kvmake"), QFile::permissions("/usr/bin/touch")));
        const QString entry = root("entries/make.desktop");
        // The quoted argument holds a space, so a file named "from entry" appears only if the
        // quotes are honoured. %U is the desktop entry placeholder for URLs, and none are passed
        // here.
        QVERIFY(KVTest::writeFile(entry, "[Desktop Entry]\nType=Application\nName=Make\nExec=" + root("bin/kvmake").toUtf8()
                                             + " \"" + root("from entry").toUtf8() + "\" %U\n"));
        // openApp left one recorded open, and the checks below compare whole records, so both
        // records start empty.
        KVTest::recordDesktopOpens();
        PlatformSimulation::instance()->clearCalls();

        Utilities::OpenApp(entry);
        QTRY_VERIFY(QFileInfo::exists(root("from entry")));
        // A program runs in its own folder.
        const QString script = root("bin/kvscript");
        // The script touches a relative name, so bin/ran-here appears only if the working folder
        // is the script's own.
        QVERIFY(KVTest::writeFile(script, "#!/bin/sh\ntouch ran-here\n"));
        QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeUser));
        Utilities::OpenApp(script);
        QTRY_VERIFY(QFileInfo::exists(root("bin/ran-here")));
        // The two starts take different routes, launch for the entry and a direct start for the
        // script, and neither may reach the desktop opener.
        QCOMPARE(PlatformSimulation::instance()->calls(),
                 (QStringList{"KVDesktopEntries::launch " + entry, "Utilities::OpenApp " + script}));
        QVERIFY(KVTest::desktopOpens().isEmpty());

        Utilities::OpenApp(root("Applications/notes.txt"));
        QTRY_COMPARE(KVTest::desktopOpens().size(), 1);
    }

    void openExecutableFile()
    {
        // The expected message must be announced before the call; the test also fails if the
        // message never comes.
        QTest::ignoreMessage(QtCriticalMsg, "openExecutableFile 要打开的文件路径不能为空的！");
        Utilities::openExecutableFile(QString(), {});

        // Runs in the program's own folder.
        QVERIFY(QFile::copy("/usr/bin/touch", root("bin/kvtouch")));
        QVERIFY(QFile::setPermissions(root("bin/kvtouch"), QFile::permissions("/usr/bin/touch")));
        Utilities::openExecutableFile(root("bin/kvtouch"), {"made-here"});
        QTRY_VERIFY(QFileInfo::exists(root("bin/made-here")));

        // A program that does not exist must simply return; there is no result to check.
        Utilities::openExecutableFile(root("bin/no-such-program"), {});
    }

    void killProcess_data()
    {
        QTest::addColumn<int>("pid");
        // To the system's kill call, 0 means the caller's whole process group and -1 every process
        // it may signal. Together with process 1 and the test itself, these must be refused before
        // any signal is sent.
        QTest::newRow("zero") << 0;
        QTest::newRow("init") << 1;
        QTest::newRow("negative") << -1;
        QTest::newRow("own") << int(QCoreApplication::applicationPid());
    }

    void killProcess()
    {
        QFETCH(int, pid);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refusing to end process"));
        // -2 means refused, as opposed to -1 in killChild for a process that is gone, and 0 for
        // success.
        QCOMPARE(Utilities::killProcessByPID(pid), -2);
    }

    void killChild()
    {
        QProcess child;
        // Thirty seconds outlast the waits below, so an earlier end can only come from the kill.
        child.start(sleepCopy(), {"30"});
        QVERIFY(child.waitForStarted());
        // Read while the child runs, because QProcess reports 0 once it has finished.
        const int pid = int(child.processId());
        QCOMPARE(Utilities::killProcessByPID(pid), 0);
        QVERIFY(child.waitForFinished(5000));
        // CrashExit is how QProcess reports an end by signal, so the child did not just run out.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // waitForFinished has reaped the child, so its number no longer names a process.
        QCOMPARE(Utilities::killProcessByPID(pid), -1);
    }

    void closeApplication()
    {
        QProcess ours;
        QProcess other;
        ours.start(sleepCopy(), {"30"});
        // Same argument but another program path: it must outlive the closing of our copy.
        other.start("/bin/sleep", {"30"});
        QVERIFY(ours.waitForStarted());
        QVERIFY(other.waitForStarted());

        Utilities::closeApplication(root("bin/missing"), true);
        // The folder that holds the program is no match, even with force; paths are not compared
        // by prefix.
        Utilities::closeApplication(root("bin"), true);
        QVERIFY(!ours.waitForFinished(300));

        // A path written with backslashes must still find the process.
        QString windowsStyle = sleepCopy();
        windowsStyle.replace('/', '\\');
        Utilities::closeApplication(windowsStyle, false);
        QVERIFY(ours.waitForFinished(5000));
        QCOMPARE(ours.exitStatus(), QProcess::CrashExit);
        QCOMPARE(other.state(), QProcess::Running);
        // Ended here, as a QProcess destroyed while running warns and kills its child itself.
        other.kill();
        other.waitForFinished();
    }

    void closeApplicationForce()
    {
        QProcess stubborn;
        // The modifier runs in the child before the program is loaded, and an ignored signal stays
        // ignored across that step, so this sleep disregards SIGTERM.
        stubborn.setChildProcessModifier([] { ::signal(SIGTERM, SIG_IGN); });
        stubborn.start(sleepCopy(), {"30"});
        QVERIFY(stubborn.waitForStarted());
        QTest::qWait(200);

        Utilities::closeApplication(sleepCopy(), false);
        // Without force, a process that ignores SIGTERM lives on; with force it has to end by a
        // signal that cannot be ignored.
        QVERIFY(!stubborn.waitForFinished(500));
        Utilities::closeApplication(sleepCopy(), true);
        QVERIFY(stubborn.waitForFinished(5000));
        QCOMPARE(stubborn.exitStatus(), QProcess::CrashExit);
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included below, after
// the class.
KV_TEST_MAIN(TestApps)
#include "tst_apps.moc"
