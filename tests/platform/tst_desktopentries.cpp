/*
 * Checks how desktop entries are found, parsed, turned into command lines, launched and matched
 * with windows. The environment is pointed at a temporary directory first, so the listing sees
 * entries the tests wrote and not those of the machine. The tests share that directory and run in
 * the order they are declared. The listing is compared as a whole, so a test that runs before it
 * must not write into the home or shared folder; the read, launch, icon and window tests use
 * folders of their own, and the front window test, which adds to home, comes later.
 */
#include "Fixtures.h"
#include "KVLibrary/KVDesktopEntries.h"
#include "KVLibrary/MonitorApplicationsTool.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/UtilitiesMac.h"
#include "KVTest.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The extra lines go last and so belong to the [Desktop Entry] group, unless they open another
// one. The leading comment line makes the parser step over such a line in the files built here.
QByteArray entryText(const QString &name, const QString &exec, const QByteArray &extra = QByteArray())
{
    return "# an application\n[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8()
           + "\n" + extra;
}

} // namespace

// The desktop's applications come from the desktop entries of the XDG data
// folders: what is listed, how an entry is started and which windows are its.
class TestDesktopEntries : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString home;   // the user's data folder
    QString shared; // a system data folder

    // Puts the text below the folder's "applications" directory, where entries are looked for, and
    // returns the full path, or an empty string when writing failed. The relative name may contain
    // a subfolder, as "vendor/tool.desktop" does.
    QString write(const QString &folder, const QString &relative, const QByteArray &text)
    {
        const QString path = folder + "/applications/" + relative;
        if (!KVTest::writeFile(path, text))
            return QString();
        return path;
    }

    // A private copy of a system program, so the tests name programs of their own.
    QString program(const QString &name, const QString &original)
    {
        const QString path = dir.path() + "/bin/" + name;
        QDir().mkpath(dir.path() + "/bin");
        // A program already copied is kept, since QFile::copy does not overwrite an existing file.
        if (!QFileInfo::exists(path)) {
            QFile::copy(original, path);
            QFile::setPermissions(path, QFile::permissions(original));
        }
        return path;
    }

private slots:
    void initTestCase()
    {
        home = dir.path() + "/home-data";
        shared = dir.path() + "/shared";
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        // The second folder is not created by these tests, so the listing also has to cope with a
        // data folder that does not exist.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(shared + ":" + dir.path() + "/empty"));
        // The private folder comes first, so "kvedit" is found there, while the system's own
        // programs stay reachable through the old value.
        qputenv("PATH", QFile::encodeName(dir.path() + "/bin:") + qgetenv("PATH"));
        // As a copy of touch, kvedit creates a file for each plain argument it gets, which is how
        // launchesTheCommand sees the arguments that arrived.
        program("kvedit", "/usr/bin/touch");
    }

    // Runs before each test function and each data row. launchesTheCommand compares the complete
    // list of recorded calls, so calls of earlier tests must not be in it.
    void init() { PlatformSimulation::instance()->reset(); }

    void dataFolders_data()
    {
        QTest::addColumn<QByteArray>("dataHome");
        QTest::addColumn<QByteArray>("dataDirs");
        QTest::addColumn<QStringList>("folders");
        const QString user = QDir::homePath() + "/.local/share";
        // The closing slash of "/a/" is dropped, and the user's folder comes before the system
        // ones.
        QTest::newRow("set") << QByteArray("/a/") << QByteArray("/b:/c") << QStringList{"/a", "/b", "/c"};
        // Both variables are set but empty here, which has to count the same as not set.
        QTest::newRow("defaults") << QByteArray() << QByteArray()
                                  << QStringList{user, "/usr/local/share", "/usr/share"};
        // "data" is relative, so the user's default takes its place. Of "share:/d::/d" the
        // relative and the empty part fall out and the repeated /d is kept once; as one folder is
        // left, the system defaults are not added.
        QTest::newRow("relative ones ignored") << QByteArray("data") << QByteArray("share:/d::/d")
                                               << QStringList{user, "/d"};
    }

    void dataFolders()
    {
        QFETCH(QByteArray, dataHome);
        QFETCH(QByteArray, dataDirs);
        QFETCH(QStringList, folders);
        const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
        const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", dataHome);
        qputenv("XDG_DATA_DIRS", dataDirs);
        const QStringList seen = KVDesktopEntries::dataFolders();
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and later tests would then run with the wrong folders.
        qputenv("XDG_DATA_HOME", oldHome);
        qputenv("XDG_DATA_DIRS", oldDirs);
        QCOMPARE(seen, folders);
    }

    void readsTheEntryGroup()
    {
        // The text holds the awkward cases together: blanks around the equals sign, a repeated
        // Name of which the first counts, "\s" standing for a space, and a second group whose Name
        // and Hidden must not reach the entry.
        const QString path = write(dir.path() + "/read", "viewer.desktop",
                                   "[Desktop Entry]\n"
                                   "Type = Application\n"
                                   "Name=Picture Viewer\n"
                                   "Name[de]=Bildbetrachter\n"
                                   "Name[de_AT]=Bildanzeige\n"
                                   "Name=Second Name\n"
                                   "Icon=viewer\n"
                                   "Exec=viewer\\sone %f\n"
                                   "StartupWMClass=ViewerWindow\n"
                                   "NoDisplay=true\n"
                                   "Terminal=false\n"
                                   "[Desktop Action new]\n"
                                   "Name=New Window\n"
                                   "Hidden=true\n");
        DesktopEntry entry;
        // No name is given for French, so the plain Name is used.
        QVERIFY(KVDesktopEntries::read(path, &entry, "fr_FR"));
        QCOMPARE(entry.path, path);
        QCOMPARE(entry.name, QString("Picture Viewer"));
        QCOMPARE(entry.icon, QString("viewer"));
        QCOMPARE(entry.exec, QString("viewer one %f"));
        QCOMPARE(entry.startupWMClass, QString("ViewerWindow"));
        QVERIFY(entry.application);
        QVERIFY(entry.noDisplay);
        QVERIFY(!entry.hidden);
        QVERIFY(!entry.terminal);

        // The encoding after the dot is ignored, which leaves de_AT with a name of its own. de_CH
        // has none and falls back to the one for de. The same entry object is filled again, so the
        // earlier name must be replaced.
        QVERIFY(KVDesktopEntries::read(path, &entry, "de_AT.UTF-8"));
        QCOMPARE(entry.name, QString("Bildanzeige"));
        QVERIFY(KVDesktopEntries::read(path, &entry, "de_CH"));
        QCOMPARE(entry.name, QString("Bildbetrachter"));

        const QString other = write(dir.path() + "/read", "other.txt", "[Other]\nName=x\n");
        // Reading fails for a file without a [Desktop Entry] group, for a missing file and for a
        // directory.
        QVERIFY(!KVDesktopEntries::read(other, &entry));
        QVERIFY(!KVDesktopEntries::read(dir.path() + "/read/missing.desktop", &entry));
        QVERIFY(!KVDesktopEntries::read(dir.path() + "/read/applications", &entry));
    }

    // Entries with their own id win over the same id further down; hidden,
    // not displayed and broken entries are left out; the rest by name.
    void listsTheApplications()
    {
        write(home, "zeta.desktop", entryText("Zeta", "kvedit"));
        // The hidden entry in the user's folder also masks the shared one with the same id, so
        // "Shown Below" must not be listed either.
        write(home, "hidden-here.desktop", entryText("Hidden Here", "kvedit", "Hidden=true\n"));
        write(shared, "hidden-here.desktop", entryText("Shown Below", "kvedit"));
        write(home, "renamed.desktop", entryText("Own Name", "kvedit"));
        write(shared, "renamed.desktop", entryText("System Name", "kvedit"));
        write(shared, "alpha.desktop", entryText("alpha", "kvedit --new"));
        // The subfolder becomes part of the id, joined by a dash: vendor/tool.desktop gives
        // vendor-tool.desktop.
        write(shared, "vendor/tool.desktop", entryText("Beta Tool", "kvedit"));
        write(shared, "quiet.desktop", entryText("Quiet", "kvedit", "NoDisplay=true\n"));
        write(shared, "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=http://127.0.0.1/\n");
        write(shared, "noexec.desktop", "[Desktop Entry]\nType=Application\nName=No Command\n");
        // An entry is left out when its TryExec program cannot be found, even though its Exec
        // program exists. The next entry shows the opposite case.
        write(shared, "missing.desktop", entryText("Missing", "kvedit", "TryExec=kv-no-such-program\n"));
        write(shared, "present.desktop", entryText("Present", "kvedit", "TryExec=kvedit\n"));
        // Without a Name the entry is listed under its file name, "unnamed".
        write(shared, "unnamed.desktop", "[Desktop Entry]\nType=Application\nExec=kvedit\n");
        write(shared, "notes.txt", entryText("Notes", "kvedit"));

        QStringList names;
        QStringList ids;
        for (const DesktopEntry &entry : KVDesktopEntries::applications()) {
            names << entry.name;
            ids << entry.id;
        }
        // The order ignores case: by character codes "alpha" would come after "Zeta".
        QCOMPARE(names, (QStringList{"alpha", "Beta Tool", "Own Name", "Present", "unnamed", "Zeta"}));
        QCOMPARE(ids, (QStringList{"alpha.desktop", "vendor-tool.desktop", "renamed.desktop", "present.desktop",
                                   "unnamed.desktop", "zeta.desktop"}));
        // Index 2 is "Own Name", and its path shows that the user's file was taken and not the
        // shared one with the same id.
        QCOMPARE(KVDesktopEntries::applications().at(2).path, home + "/applications/renamed.desktop");
        QVERIFY(KVDesktopEntries::applications({dir.path() + "/nowhere"}).isEmpty());
    }

    void commandLines_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("command");
        QTest::newRow("plain") << "kvedit --new-window" << QStringList{"kvedit", "--new-window"};
        // Codes for files and addresses vanish as whole arguments and leave no empty ones behind.
        QTest::newRow("files and addresses dropped") << "kvedit %U --x %f %F %u" << QStringList{"kvedit", "--x"};
        // Inside double quotes a backslash escapes the quote, the dollar sign and the backslash,
        // and blanks do not split. Outside quotes the backslash stays, so \'e arrives unchanged.
        QTest::newRow("quoted") << "\"/opt/my apps/edit\" \"a \\\"b\\\" \\$c \\\\d\" \\'e"
                                << QStringList{"/opt/my apps/edit", "a \"b\" $c \\d", "\\'e"};
        // %i turns into two arguments, --icon and the icon's name. %c is filled in after the
        // splitting, so the blank in "Kv Edit" does not break --title=Kv Edit in two. %k is the
        // entry's path and %% a single percent sign.
        QTest::newRow("icon, name and entry") << "kvedit %i --title=%c --from %k 100%%"
                                              << QStringList{"kvedit", "--icon", "kv-icon", "--title=Kv Edit",
                                                             "--from", "/apps/kv.desktop", "100%"};
        // Shell characters have no meaning here; the text is split at blanks and the pieces are
        // passed as they are.
        QTest::newRow("no shell") << "kvedit $(rm -rf x) ; ls | cat > y"
                                  << QStringList{"kvedit", "$(rm", "-rf", "x)", ";", "ls", "|", "cat", ">", "y"};
        // An unclosed quote rejects the complete command instead of giving the part before it.
        QTest::newRow("open quote") << "kvedit \"unfinished" << QStringList();
        // Once the code is dropped no program is left, so the command is empty.
        QTest::newRow("only a code") << "%f" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }

    void commandLines()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, command);
        // Filled by hand: the command line is built from these fields, and no file exists at that
        // path.
        DesktopEntry entry;
        entry.path = "/apps/kv.desktop";
        entry.name = "Kv Edit";
        entry.icon = "kv-icon";
        entry.exec = exec;
        QCOMPARE(KVDesktopEntries::commandLine(entry), command);
    }

    void iconFiles()
    {
        const QString data = dir.path() + "/icons";
        QVERIFY(KVTest::writeFile(data + "/icons/hicolor/48x48/apps/kvedit.png", "small"));
        QVERIFY(KVTest::writeFile(data + "/icons/hicolor/256x256/apps/kvedit.png", "large"));
        QVERIFY(KVTest::writeFile(data + "/pixmaps/kvold.xpm", "old"));
        QVERIFY(KVTest::writeFile(data + "/pixmaps/kvdotted.png", "dotted"));
        // The first folder does not exist, so each icon found by name shows that the search goes
        // on to the next one.
        const QStringList folders{dir.path() + "/nothing", data};
        // Of the two sizes the larger is chosen, 256x256 over 48x48.
        QCOMPARE(KVDesktopEntries::iconFile("kvedit", folders), data + "/icons/hicolor/256x256/apps/kvedit.png");
        QCOMPARE(KVDesktopEntries::iconFile("kvold", folders), data + "/pixmaps/kvold.xpm");
        // A name that already has its file extension is found as well.
        QCOMPARE(KVDesktopEntries::iconFile("kvdotted.png", folders), data + "/pixmaps/kvdotted.png");
        // An absolute path is returned as it is when the file exists, and gives an empty string
        // when it does not.
        QCOMPARE(KVDesktopEntries::iconFile(data + "/pixmaps/kvold.xpm", folders), data + "/pixmaps/kvold.xpm");
        QCOMPARE(KVDesktopEntries::iconFile(data + "/pixmaps/none.png", folders), QString());
        // The path would lead from the icons folder to the existing kvold.xpm, yet a relative path
        // is not accepted as an icon name.
        QCOMPARE(KVDesktopEntries::iconFile("../pixmaps/kvold", folders), QString());
        QCOMPARE(KVDesktopEntries::iconFile("kvmissing", folders), QString());
    }

    // An entry's command runs as it stands, without a shell.
    void launchesTheCommand()
    {
        const QString made = dir.path() + "/made here";
        const QString injected = dir.path() + "/injected";
        // Split without a shell, this gives kvedit the arguments "<dir>/made here", "$(kvedit" and
        // "<dir>/injected)". A shell would instead run the inner command and create "injected"
        // without the bracket.
        const QString path = write(dir.path() + "/launch", "touch.desktop",
                                   entryText("Touch", QString("kvedit \"%1\" %U $(kvedit %2)").arg(made, injected)));
        QVERIFY(KVDesktopEntries::launch(path));
        // The program runs on its own after launch() has returned, so its files are waited for.
        QTRY_VERIFY(QFileInfo::exists(made));
        // "$(kvedit" and "<file>)" were arguments of the program, not a command of a shell.
        QTRY_VERIFY(QFileInfo::exists(injected + ")"));
        QVERIFY(!QFileInfo::exists(injected));
        QCOMPARE(PlatformSimulation::instance()->calls(), QStringList{"KVDesktopEntries::launch " + path});

        const QString link = write(dir.path() + "/launch", "link.desktop",
                                   "[Desktop Entry]\nType=Link\nName=L\nURL=http://127.0.0.1/\n");
        // Announced before the call that logs it; the test also fails if the expected warning does
        // not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not an application entry"));
        QVERIFY(!KVDesktopEntries::launch(link));
        const QString missing = write(dir.path() + "/launch", "missing.desktop", entryText("M", "kv-no-such-program"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The program of the application entry was not found"));
        QVERIFY(!KVDesktopEntries::launch(missing));
    }

    void windows_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("window");
        QTest::addColumn<bool>("matches");
        const QString kvedit = dir.path() + "/bin/kvedit";
        // The class is compared without regard to case, and a match with one of the window's names
        // is enough.
        QTest::newRow("window class") << "StartupWMClass=KvEditWindow" << "kvedit" << QStringList{"kv", "kveditwindow"}
                                      << true;
        // The command names another program, so the match can come only from the file name
        // KvDesk.desktop that windows() writes.
        QTest::newRow("entry id") << "" << "other" << QStringList{"KvDesk", "x"} << true;
        QTest::newRow("program name") << "" << "kvedit --new" << QStringList{"kvedit"} << true;
        // env and its assignments are skipped to reach the program that is really started.
        QTest::newRow("program after env") << "" << "env A=1 kvedit" << QStringList{"kvedit"} << true;
        // The two paths are spelled differently but lead to the same file, so they have to be
        // resolved before they are compared.
        QTest::newRow("program path") << "" << kvedit << QStringList{"main", dir.path() + "/bin/../bin/kvedit"} << true;
        QTest::newRow("the entry itself") << "" << "other" << QStringList{"@entry"} << true;
        // /usr/bin/touch is the file kvedit was copied from, but a copy is a different program.
        QTest::newRow("another program") << "" << "kvedit" << QStringList{"kvother", "/usr/bin/touch"} << false;
        // If the shell's name counted, a window of another sh would be taken for this entry.
        QTest::newRow("a shell says nothing") << "" << "sh -c kvedit" << QStringList{"sh"} << false;
        QTest::newRow("nothing") << "" << "kvedit" << QStringList() << false;
    }

    void windows()
    {
        QFETCH(QString, extra);
        QFETCH(QString, exec);
        QFETCH(QStringList, window);
        QFETCH(bool, matches);
        const QString path = write(dir.path() + "/windows", "KvDesk.desktop", entryText("Kv", exec, extra.toUtf8()));
        // The rows are built before the file is written, so "@entry" stands in for its path until
        // here.
        window.replaceInStrings("@entry", path);
        DesktopEntry entry;
        QVERIFY(KVDesktopEntries::read(path, &entry));
        QCOMPARE(KVDesktopEntries::matchesWindow(entry, window), matches);
    }

    // A profile bound to an entry of the list switches in when a window of
    // that entry comes to the front.
    void frontWindowOfABoundEntry()
    {
        const QString path = write(home, "kvwriter.desktop",
                                   entryText("Writer", "kvedit --writer", "StartupWMClass=KvWriter\n"));
        auto *watcher = MonitorDisplayFrontApplicationTool::instance(nullptr);
        // The profile is bound to the path of the entry file, not to a program, so the watcher has
        // to read the entry to recognise its windows.
        const ProfileInformation bound("W.kvProfile", "/p/W.kvProfile", "RASTEL", "Writing", path);
        watcher->addMonitorApplication(bound);
        // Both spies are in place before the watcher starts, so that no signal is missed.
        QSignalSpy front(watcher, &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront);
        QSignalSpy toDefault(watcher, &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene);
        watcher->startThread();

        PlatformSimulation::instance()->setFrontApplication("kvwriter");
        // Each change is waited for before the next one is made; otherwise the watcher might see
        // just the later application and the counts would not add up.
        QTRY_COMPARE(front.count(), 1);
        QCOMPARE(front.first().first().value<ProfileInformation>().appIdentifier, path);
        PlatformSimulation::instance()->setFrontApplication("browser");
        QTRY_COMPARE(toDefault.count(), 1);
        // The other spelling of the class must match too, and coming back to the same application
        // has to be reported again.
        PlatformSimulation::instance()->setFrontApplication("KvWriter");
        QTRY_COMPARE(front.count(), 2);
        PlatformSimulation::instance()->setFrontApplication("kvother");
        QTRY_COMPARE(toDefault.count(), 2);
        // Checked once the second switch to the default has arrived, when a wrong match for
        // "kvother" would already have raised the count.
        QCOMPARE(front.count(), 2);
        MonitorDisplayFrontApplicationTool::release();
    }
};

KV_TEST_MAIN(TestDesktopEntries)
#include "tst_desktopentries.moc"
