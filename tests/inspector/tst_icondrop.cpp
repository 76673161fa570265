#include "KVTest.h"

#include "inspector/KVDropTextEdit.h"
#include "keys/KVKeyInteraction.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {

void touch(const QString &path, bool executable = false)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser));
}

} // namespace

class TestIconDrop : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;
    QString root;

    // Drops `text` on a field holding "before"; returns the field's text and
    // whether the drop was accepted.
    QPair<QString, bool> dropText(const QString &text, bool fromItself = false)
    {
        KVDropTextEdit edit(nullptr);
        edit.setPlainText(QStringLiteral("before"));
        // Watching starts after the field is filled, so only changes made by the drop count.
        QSignalSpy changed(&edit, &QTextEdit::textChanged);
        KVKeyInteraction::setDragSourceOverride(fromItself ? &edit : nullptr);
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // A scroll area such as QTextEdit gets its drag events through the viewport, so both
        // events go there. sendEvent delivers them at once, while the local data still exists.
        QApplication::sendEvent(edit.viewport(), &enter);
        const bool entered = enter.isAccepted();
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &drop);
        KVKeyInteraction::setDragSourceOverride(nullptr);
        const bool accepted = drop.isAccepted();
        // The texts returned here match no expected value, so the caller's comparison fails and
        // shows the reason. Counting changes also catches a text that was altered and then put
        // back.
        if (fromItself && entered)
            return {QStringLiteral("own drag entered"), accepted};
        if (!accepted && changed.count() != 0)
            return {QStringLiteral("refused drop changed the text"), accepted};
        return {edit.toPlainText(), accepted};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        // The field works on the real path, with links resolved.
        root = QFileInfo(folder.path()).canonicalFilePath();
        QVERIFY(QDir(root).mkpath(QStringLiteral("real/sub folder")));
        QVERIFY(QDir(root).mkpath(QStringLiteral("Fotos für Tasten")));
        touch(root + QStringLiteral("/real/picture.png"));
        touch(root + QStringLiteral("/real/my picture.png"));
        touch(root + QStringLiteral("/Fotos für Tasten/über 100%.png"));
        touch(root + QStringLiteral("/real/tool"), true);
        // One link to a folder and one to a file: /linked/tool must come out as /real/tool, and
        // /shortcut.png as /real/picture.png.
        QVERIFY(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/linked")));
        QVERIFY(QFile::link(root + QStringLiteral("/real/picture.png"), root + QStringLiteral("/shortcut.png")));
    }

    void drops_data()
    {
        QTest::addColumn<QString>("text"); // "@" stands for the temporary folder
        QTest::addColumn<QString>("expected"); // empty: refused, text unchanged
        QTest::newRow("file") << "file://@/real/picture.png" << "@/real/picture.png";
        QTest::newRow("folder") << "file://@/real/sub folder" << "@/real/sub folder";
        QTest::newRow("escaped blank") << "file://@/real/my%20picture.png" << "@/real/my picture.png";
        // %C3%BC is the UTF-8 form of ü, %20 a blank and %25 a percent sign, so the name decodes
        // to "über 100%.png".
        QTest::newRow("escaped non-ascii") << "file://@/Fotos%20f%C3%BCr%20Tasten/%C3%BCber%20100%25.png"
                                           << "@/Fotos für Tasten/über 100%.png";
        // The bare percent sign is followed by ".p", which is no escape, and must survive the
        // decoding.
        QTest::newRow("plain blanks and letters") << "file://@/Fotos für Tasten/über 100%.png"
                                                  << "@/Fotos für Tasten/über 100%.png";
        QTest::newRow("escaped folder") << "file://@/real/sub%20folder" << "@/real/sub folder";
        QTest::newRow("executable resolves") << "file://@/linked/tool" << "@/real/tool";
        QTest::newRow("link resolves") << "file://@/shortcut.png" << "@/real/picture.png";
        QTest::newRow("first of several") << "file://@/real/picture.png\nfile://@/real/tool"
                                          << "@/real/picture.png";
        QTest::newRow("plain text") << "hello there" << "";
        QTest::newRow("other scheme") << "https://example.com/picture.png" << "";
        QTest::newRow("upper-case scheme") << "FILE://@/real/picture.png" << "";
        QTest::newRow("missing file") << "file://@/real/none.png" << "";
        // The file exists, so the missing scheme alone causes the refusal.
        QTest::newRow("bare path") << "@/real/picture.png" << "";
        QTest::newRow("empty") << "" << "";
    }

    void drops()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // An empty expected text stays empty here and still marks a refusal below.
        text.replace(QLatin1Char('@'), root);
        expected.replace(QLatin1Char('@'), root);
        const auto result = dropText(text);
        if (expected.isEmpty()) {
            QCOMPARE(result.first, QStringLiteral("before"));
            QVERIFY(!result.second);
        } else {
            QCOMPARE(result.first, expected);
            QVERIFY(result.second);
        }
    }

    // The text is the one that the "file" row sees accepted, so only the source of the drag can
    // cause the refusal.
    void ownDragIsRefused()
    {
        const auto result = dropText(QStringLiteral("file://") + root + QStringLiteral("/real/picture.png"), true);
        QCOMPARE(result.first, QStringLiteral("before"));
        QVERIFY(!result.second);
    }
};

KV_TEST_MAIN(TestIconDrop)
#include "tst_icondrop.moc"
