/*
 * Checks the copy, delete and folder-inspection helpers of Utilities against real files, with much
 * of the weight on symbolic links and on paths that lead out of the data location. init() rebuilds
 * the data location and a separate outside folder before each test or data row, and cleanup() then
 * verifies that the outside folder is unchanged. A test that links to that folder therefore also
 * proves that nothing was written or deleted through the link, even where its own body does not
 * say so.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString data(const QString &relative)
{
    return Utilities::getAppDataLocation() + "/" + relative;
}

// Relative paths of every entry below a folder, links not entered.
QStringList listing(const QString &root)
{
    QStringList result;
    QDir dir(root);
    // Hidden brings in dot files, and System brings in broken links, which would otherwise be left
    // out. Sorting by name makes the result comparable with a fixed list.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Name);
    for (const QFileInfo &entry : entries) {
        result << entry.fileName();
        // isDir() follows links, so the second test is what keeps the walk inside the root and
        // stops a link to a parent folder from recursing. Each folder is listed just before its
        // contents: "sub", then "sub/deep.txt".
        if (entry.isDir() && !entry.isSymLink()) {
            for (const QString &child : listing(entry.absoluteFilePath()))
                result << entry.fileName() + "/" + child;
        }
    }
    return result;
}

} // namespace

class TestFiles : public QObject
{
    Q_OBJECT

    // A folder outside the data location that must never change.
    QTemporaryDir m_outside;

private slots:
    void init()
    {
        KVTest::wipeAppData();
        QVERIFY(QDir().mkpath(Utilities::getAppDataLocation()));
        // The temporary folder lives as long as the test object, so it is emptied and refilled
        // each time. Otherwise damage done by one test would also fail those after it.
        QDir(m_outside.path()).removeRecursively();
        QVERIFY(KVTest::writeFile(m_outside.path() + "/keep.txt", "outside"));
        QVERIFY(KVTest::writeFile(m_outside.path() + "/sub/deep.txt", "deep"));
    }

    void cleanup()
    {
        // Runs after each test and each data row. The listing catches added or removed entries,
        // and the content check below catches a write through a link to keep.txt.
        QCOMPARE(listing(m_outside.path()), (QStringList{"keep.txt", "sub", "sub/deep.txt"}));
        QCOMPARE(KVTest::readFile(m_outside.path() + "/keep.txt"), QByteArray("outside"));
    }

    // ---- copyFileToPath ----------------------------------------------------

    void copyFile()
    {
        QVERIFY(KVTest::writeFile(data("a.txt"), "A"));
        QVERIFY(Utilities::copyFileToPath(data("a.txt"), data("b.txt"), false));
        QCOMPARE(KVTest::readFile(data("b.txt")), QByteArray("A"));

        QVERIFY(KVTest::writeFile(data("c.txt"), "C"));
        // Without the overwrite flag an existing target makes the copy fail, and its content
        // stays.
        QVERIFY(!Utilities::copyFileToPath(data("c.txt"), data("b.txt"), false));
        QCOMPARE(KVTest::readFile(data("b.txt")), QByteArray("A"));
        QVERIFY(Utilities::copyFileToPath(data("c.txt"), data("b.txt"), true));
        QCOMPARE(KVTest::readFile(data("b.txt")), QByteArray("C"));

        // Source and target are the same path, which counts as success before anyone asks whether
        // the file exists.
        QVERIFY(Utilities::copyFileToPath(data("missing"), data("missing"), true));
        // The same file spelled differently. If it were not recognised, removing the target to
        // overwrite it would destroy the source.
        QVERIFY(Utilities::copyFileToPath(data("a.txt"), data("./a.txt"), true));
        QCOMPARE(KVTest::readFile(data("a.txt")), QByteArray("A"));
        QVERIFY(!Utilities::copyFileToPath(data("missing"), data("d.txt"), true));
        // The target's parent folder is not created for the caller, unlike in
        // copyDirectoryFiles().
        QVERIFY(!Utilities::copyFileToPath(data("a.txt"), data("no-folder/a.txt"), true));
    }

    void copyFileOverLinkReplacesLink()
    {
        QVERIFY(KVTest::writeFile(data("a.txt"), "A"));
        // QFile::link() takes the existing file first and the new link's path second.
        QVERIFY(QFile::link(m_outside.path() + "/keep.txt", data("link.txt")));
        // The link itself is replaced by a regular file. Opening it for writing would have changed
        // keep.txt in the outside folder.
        QVERIFY(Utilities::copyFileToPath(data("a.txt"), data("link.txt"), true));
        QVERIFY(!QFileInfo(data("link.txt")).isSymLink());
        QCOMPARE(KVTest::readFile(data("link.txt")), QByteArray("A"));
    }

    // ---- copyDirectoryFiles ------------------------------------------------

    void copyTree()
    {
        QVERIFY(KVTest::writeFile(data("src/one.txt"), "1"));
        QVERIFY(KVTest::writeFile(data("src/.hidden"), "h"));
        QVERIFY(KVTest::writeFile(data("src/sub/two.txt"), "2"));
        QVERIFY(KVTest::writeFile(data("src/sub/deeper/three.txt"), "3"));
        // Neither "out" nor "out/copy" exists yet, so the copy has to create both levels.
        // listing() includes hidden entries, so the absence of ".hidden" below shows that it was
        // not copied.
        QVERIFY(Utilities::copyDirectoryFiles(data("src"), data("out/copy"), false));
        QCOMPARE(listing(data("out/copy")),
                 (QStringList{"one.txt", "sub", "sub/deeper", "sub/deeper/three.txt", "sub/two.txt"}));
        QCOMPARE(KVTest::readFile(data("out/copy/sub/deeper/three.txt")), QByteArray("3"));
    }

    void copyTreeOverwrite()
    {
        QVERIFY(KVTest::writeFile(data("src/one.txt"), "new1"));
        QVERIFY(KVTest::writeFile(data("src/two.txt"), "new2"));
        QVERIFY(KVTest::writeFile(data("dst/one.txt"), "old1"));
        // With overwriting off, a file that already exists is kept and the call still succeeds,
        // whereas copyFileToPath() reports failure in that case.
        QVERIFY(Utilities::copyDirectoryFiles(data("src"), data("dst"), false));
        QCOMPARE(KVTest::readFile(data("dst/one.txt")), QByteArray("old1"));
        QCOMPARE(KVTest::readFile(data("dst/two.txt")), QByteArray("new2"));
        QVERIFY(Utilities::copyDirectoryFiles(data("src"), data("dst"), true));
        QCOMPARE(KVTest::readFile(data("dst/one.txt")), QByteArray("new1"));
    }

    void copyTreeRefusals()
    {
        QVERIFY(KVTest::writeFile(data("src/one.txt"), "1"));
        QVERIFY(!Utilities::copyDirectoryFiles(data("missing"), data("dst"), true));
        QVERIFY(!Utilities::copyDirectoryFiles(data("src"), data("src"), true));
        // Copying a folder into itself would keep finding its own output. The next line hides the
        // same case behind "..", so the paths must be normalised before they are compared.
        QVERIFY(!Utilities::copyDirectoryFiles(data("src"), data("src/inner"), false));
        QVERIFY(!Utilities::copyDirectoryFiles(data("src"), data("src/../src/x"), false));
        // A refusal has to come before any folder is made: "inner" and "x" must not appear.
        QCOMPARE(listing(data("src")), QStringList{"one.txt"});
        QCOMPARE(KVTest::readFile(data("src/one.txt")), QByteArray("1"));
    }

    void copyTreeReportsFailedFile()
    {
        QVERIFY(KVTest::writeFile(data("src/a.txt"), "a"));
        QVERIFY(KVTest::writeFile(data("src/b.txt"), "b"));
        QVERIFY(KVTest::writeFile(data("src/c/d.txt"), "d"));
        QVERIFY(KVTest::writeFile(data("src/c/e.txt"), "e"));
        QVERIFY(KVTest::writeFile(data("src/c/f.txt"), "f"));
        QVERIFY(KVTest::writeFile(data("src/g.txt"), "g"));
        // A folder that is not empty stands where a file has to go, so even overwriting cannot
        // replace it. One obstacle is at the top level and one inside "c", to show that a nested
        // failure also reaches the returned value.
        QVERIFY(QDir().mkpath(data("dst/a.txt/folder-in-the-way")));
        QVERIFY(QDir().mkpath(data("dst/c/e.txt/folder-in-the-way")));
        QVERIFY(!Utilities::copyDirectoryFiles(data("src"), data("dst"), true));
        // The failed file is skipped; the entries after it are still copied.
        QCOMPARE(KVTest::readFile(data("dst/b.txt")), QByteArray("b"));
        QCOMPARE(KVTest::readFile(data("dst/c/d.txt")), QByteArray("d"));
        QCOMPARE(KVTest::readFile(data("dst/c/f.txt")), QByteArray("f"));
        QCOMPARE(KVTest::readFile(data("dst/g.txt")), QByteArray("g"));
    }

    void copyTreeSkipsLinks()
    {
        QVERIFY(KVTest::writeFile(data("src/one.txt"), "1"));
        // Links to a folder, to a file and back to the source itself. All three are skipped and
        // the copy still counts as successful; following "loop" would descend into the same tree
        // again and again.
        QVERIFY(QFile::link(m_outside.path(), data("src/outside-folder")));
        QVERIFY(QFile::link(m_outside.path() + "/keep.txt", data("src/outside-file")));
        QVERIFY(QFile::link(data("src"), data("src/loop")));
        QVERIFY(Utilities::copyDirectoryFiles(data("src"), data("dst"), true));
        QCOMPARE(listing(data("dst")), QStringList{"one.txt"});
    }

    void copyTreeNeverWritesThroughTargetLinks()
    {
        QVERIFY(KVTest::writeFile(data("src/sub/keep.txt"), "replaced"));
        QVERIFY(KVTest::writeFile(data("src/keep.txt"), "replaced"));
        QVERIFY(QDir().mkpath(data("dst")));
        // Here the links are on the target side. Creating "dst/sub" would appear to succeed
        // because the link leads to a real folder, and "sub/keep.txt" would then land outside.
        QVERIFY(QFile::link(m_outside.path(), data("dst/sub")));
        QVERIFY(QFile::link(m_outside.path() + "/keep.txt", data("dst/keep.txt")));
        QVERIFY(!Utilities::copyDirectoryFiles(data("src"), data("dst"), true));
        // cleanup() checks that the outside folder is untouched.
    }

    // ---- deleting ----------------------------------------------------------

    void deleteFileOrFolder()
    {
        QVERIFY(KVTest::writeFile(data("f.txt"), "f"));
        QVERIFY(KVTest::writeFile(data("d/x/y.txt"), "y"));
        // An empty path must not be resolved to the current folder, and a missing entry is
        // reported as a failure.
        QVERIFY(!Utilities::deleteFileOrFolder(""));
        QVERIFY(!Utilities::deleteFileOrFolder(data("missing")));
        QVERIFY(Utilities::deleteFileOrFolder(data("f.txt")));
        QVERIFY(Utilities::deleteFileOrFolder(data("d")));
        QVERIFY(!QFileInfo::exists(data("f.txt")));
        QVERIFY(!QFileInfo::exists(data("d")));
    }

    void deleteFileAndFolderHalves()
    {
        QVERIFY(KVTest::writeFile(data("f.txt"), "f"));
        QVERIFY(QDir().mkpath(data("d")));
        // Each half refuses the other kind of entry and leaves it in place, as the exists() checks
        // below confirm.
        QVERIFY(!Utilities::deleteFile(data("d")));
        QVERIFY(!Utilities::deleteFolder(data("f.txt")));
        QVERIFY(!Utilities::deleteFile(""));
        QVERIFY(!Utilities::deleteFolder(""));
        QVERIFY(QFileInfo::exists(data("f.txt")));
        QVERIFY(QFileInfo::exists(data("d")));
        QVERIFY(Utilities::deleteFile(data("f.txt")));
        QVERIFY(Utilities::deleteFolder(data("d")));
        QVERIFY(!QFileInfo::exists(data("f.txt")));
        QVERIFY(!QFileInfo::exists(data("d")));
    }

    void deletingLinksKeepsTargets()
    {
        QVERIFY(KVTest::writeFile(data("tree/a.txt"), "a"));
        QVERIFY(QFile::link(m_outside.path(), data("tree/outside-folder")));
        QVERIFY(QFile::link(m_outside.path() + "/keep.txt", data("tree/outside-file")));
        QVERIFY(QFile::link(m_outside.path(), data("top-link")));
        QVERIFY(QFile::link(m_outside.path() + "/keep.txt", data("file-link")));
        // A link is accepted by the half that matches its target, but only the link goes.
        QVERIFY(Utilities::deleteFolder(data("top-link")));
        QVERIFY(Utilities::deleteFile(data("file-link")));
        QVERIFY(Utilities::deleteFileOrFolder(data("tree")));
        // isSymLink() looks at the entry itself, so the check does not depend on whether the
        // target still exists.
        QVERIFY(!QFileInfo(data("top-link")).isSymLink());
        QVERIFY(!QFileInfo(data("file-link")).isSymLink());
        QVERIFY(!QFileInfo::exists(data("tree")));
    }

    void deleteDirRemovesEmptyParents()
    {
        QVERIFY(KVTest::writeFile(data("keep.txt"), "k"));
        QVERIFY(KVTest::writeFile(data("a/b/c/d/file.txt"), "x"));
        QVERIFY(KVTest::writeFile(data("a/other.txt"), "o"));
        // After "c" is removed with all its contents, "b" is empty and goes too. The climb ends at
        // "a", which still holds other.txt.
        Utilities::deleteDir(data("a/b/c"));
        QVERIFY(!QFileInfo::exists(data("a/b")));
        QVERIFY(QFileInfo::exists(data("a/other.txt")));

        QFile::remove(data("a/other.txt"));
        QVERIFY(KVTest::writeFile(data("a/b/c/file.txt"), "x"));
        // With other.txt gone, the same call climbs one step further and removes "a" as well. It
        // ends at the data location, where keep.txt remains.
        Utilities::deleteDir(data("a/b/c"));
        QVERIFY(!QFileInfo::exists(data("a")));
        QVERIFY(QFileInfo::exists(data("keep.txt")));
    }

    void deleteDirStopsAtDataLocation()
    {
        QVERIFY(KVTest::writeFile(data("only/file.txt"), "x"));
        // Nothing this test created is left beside "only", yet the climb must end here: the data
        // location stays even when it is empty.
        Utilities::deleteDir(data("only"));
        QVERIFY(!QFileInfo::exists(data("only")));
        QVERIFY(QFileInfo::exists(Utilities::getAppDataLocation()));

        // Folders above the data location are refused outright.
        QVERIFY(KVTest::writeFile(data("stays.txt"), "s"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refusing to delete a folder above"));
        // The parent of the data location would take all stored data with it, so the call only
        // logs a warning.
        Utilities::deleteDir(QFileInfo(Utilities::getAppDataLocation()).absolutePath());
        QVERIFY(QFileInfo::exists(data("stays.txt")));
    }

    void deleteDirReadOnlyAndLinks()
    {
        QVERIFY(KVTest::writeFile(data("ro/locked.txt"), "l"));
        QVERIFY(KVTest::writeFile(data("ro/.hidden"), "h"));
        // Some platforms refuse to delete a file that is not writable, so the permission has to be
        // dealt with before removal.
        QVERIFY(QFile::setPermissions(data("ro/locked.txt"), QFileDevice::ReadOwner));
        QVERIFY(QFile::link(m_outside.path(), data("ro/outside-folder")));
        QVERIFY(QFile::link(m_outside.path() + "/keep.txt", data("ro/outside-file")));
        // exists() returns false for a link whose target is missing. Code that trusts it would
        // leave this entry behind, and the folder could then not be removed.
        QVERIFY(QFile::link(data("nowhere"), data("ro/broken")));
        Utilities::deleteDir(data("ro"));
        QVERIFY(!QFileInfo::exists(data("ro")));
    }

    void deleteDirOutsideRemovesNoParents()
    {
        QTemporaryDir other;
        QVERIFY(KVTest::writeFile(other.path() + "/p/q/file.txt", "x"));
        // Outside the data location only the named folder goes. "p" is empty afterwards and still
        // stays, because it belongs to someone else.
        Utilities::deleteDir(other.path() + "/p/q");
        QVERIFY(!QFileInfo::exists(other.path() + "/p/q"));
        QVERIFY(QFileInfo::exists(other.path() + "/p"));
    }

    void deleteByCommand()
    {
        QVERIFY(KVTest::writeFile(data("cmd/tree/file.txt"), "x"));
        QVERIFY(QFile::setPermissions(data("cmd/tree/file.txt"), QFileDevice::ReadOwner));
        QVERIFY(QFile::link(m_outside.path(), data("cmd/tree/outside-folder")));
        // The tree holds a read-only file and a link to the outside folder. Both must go, while
        // the folder behind the link keeps its contents.
        QVERIFY(Utilities::deleteFolderByCMD(data("cmd/tree")));
        QVERIFY(!QFileInfo::exists(data("cmd/tree")));
        // A path that is already gone counts as success here, whereas deleteFileOrFolder() returns
        // false for it.
        QVERIFY(Utilities::deleteFolderByCMD(data("cmd/does-not-exist")));

        // A link as the last component goes as a link.
        QVERIFY(QFile::link(m_outside.path(), data("cmd/link")));
        QVERIFY(Utilities::deleteFolderByCMD(data("cmd/link")));
        QVERIFY(!QFileInfo(data("cmd/link")).isSymLink());
    }

    void deleteByCommandRefusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("relative") << "cmd/tree" << false;
        QTest::newRow("data location itself") << Utilities::getAppDataLocation() << false;
        QTest::newRow("above data location") << QFileInfo(Utilities::getAppDataLocation()).absolutePath() << false;
        // Begins with the data location as text but resolves to a sibling of it, so comparing the
        // start of the raw string is not enough.
        QTest::newRow("dot-dot out") << data("cmd/../../escape") << false;
        // "out" is a link to the outside folder, which really contains "sub". The link is in the
        // middle of the path here, so the deletion would happen outside; a link as the last
        // component is allowed, as in deleteByCommand().
        QTest::newRow("through a link") << data("cmd/out/sub") << true;
        QTest::newRow("root") << "/" << false;
    }

    void deleteByCommandRefusals()
    {
        QFETCH(QString, path);
        QFETCH(bool, throughLink);
        QVERIFY(KVTest::writeFile(data("cmd/file.txt"), "x"));
        // The link is made here and not in the data function, because that function runs before
        // init(), which would wipe it.
        if (throughLink)
            QVERIFY(QFile::link(m_outside.path(), data("cmd/out")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refusing to remove"));
        QVERIFY(!Utilities::deleteFolderByCMD(path));
        // This file lies below the data location, so it also shows that the rows naming that
        // folder, or one above it, deleted nothing.
        QVERIFY(QFileInfo::exists(data("cmd/file.txt")));
    }

    void deleteByCommandInCallersFolder()
    {
        QTemporaryDir other;
        QVERIFY(KVTest::writeFile(other.path() + "/t/file.txt", "x"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refusing to remove"));
        // By default only paths inside the data location are accepted. The optional second
        // argument names another folder that the path must lie in, so the same path passes on the
        // next line.
        QVERIFY(!Utilities::deleteFolderByCMD(other.path() + "/t"));
        QVERIFY(Utilities::deleteFolderByCMD(other.path() + "/t", other.path()));
        QVERIFY(!QFileInfo::exists(other.path() + "/t"));
    }

    // ---- judgeDir ------------------------------------------------------------

    void judgeDir()
    {
        // The answer is true only when the folder exists and holds something: missing and empty
        // folders give false, while a lone hidden file or a lone subfolder gives true.
        QVERIFY(!Utilities::judgeDir(QDir(data("missing"))));
        QVERIFY(QDir().mkpath(data("empty")));
        QVERIFY(!Utilities::judgeDir(QDir(data("empty"))));
        QVERIFY(KVTest::writeFile(data("hidden/.only"), "h"));
        QVERIFY(Utilities::judgeDir(QDir(data("hidden"))));
        QVERIFY(QDir().mkpath(data("withdir/sub")));
        QVERIFY(Utilities::judgeDir(QDir(data("withdir"))));
        QVERIFY(QDir().mkpath(data("broken")));
        // A broken link does not count as content. Its name sorts before "b.txt", and the answer
        // stays false even after that regular file is added.
        QVERIFY(QFile::link(data("nowhere"), data("broken/a-link")));
        QVERIFY(!Utilities::judgeDir(QDir(data("broken"))));
        QVERIFY(KVTest::writeFile(data("broken/b.txt"), "b"));
        QVERIFY(!Utilities::judgeDir(QDir(data("broken"))));
    }
};

KV_TEST_MAIN(TestFiles)
#include "tst_files.moc"
