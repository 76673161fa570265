#include "KeyPictureFixture.h"
#include "keys/KVKeyPictureComposer.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

using namespace KeyPictureFixture;

// Decoded picture files are kept between reads, but never one that changed on
// disk, never beyond the limit, and never past the folder check.
class TestKeyPictureCache : public QObject
{
    Q_OBJECT

private slots:
    void changedFileIsReadAgain_data()
    {
        QTest::addColumn<QSize>("secondSize");
        QTest::addColumn<qint64>("clockStepMs"); // how far the file's time moves; 0: it keeps it
        QTest::newRow("same size, later time") << QSize(64, 64) << qint64(2000);
        QTest::newRow("other size, same time") << QSize(96, 96) << qint64(0);
    }

    void changedFileIsReadAgain()
    {
        QFETCH(QSize, secondSize);
        QFETCH(qint64, clockStepMs);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("key.png"));
        writePicture(path, Qt::red);
        const QDateTime first = QFileInfo(path).lastModified();

        QCOMPARE(KVKeyPictureComposer::loadPicture(path, folder.path()).pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(KVKeyPictureComposer::loadPicture(path, folder.path()).pixelColor(1, 1), QColor(Qt::red));

        writePicture(path, Qt::blue, secondSize);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(first.addMSecs(clockStepMs), QFileDevice::FileModificationTime));
        file.close();

        const QImage again = KVKeyPictureComposer::loadPicture(path, folder.path());
        QCOMPARE(again.pixelColor(1, 1), QColor(Qt::blue));
        QCOMPARE(again.size(), secondSize);
    }

    void keptPictureStillNeedsItsFolder()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString path = folder.filePath(QStringLiteral("Images/key.png"));
        writePicture(path, Qt::green);
        QVERIFY(!KVKeyPictureComposer::loadPicture(path, folder.path()).isNull());
        QVERIFY(KVKeyPictureComposer::loadPicture(path, elsewhere.path()).isNull());
        QVERIFY(KVKeyPictureComposer::loadPicture(path, folder.filePath(QStringLiteral("Other"))).isNull());
    }

    void keptPicturesAreBounded()
    {
        QTemporaryDir folder;
        const int files = KVKeyPictureComposer::kPictureCacheLimit + 20;
        for (int n = 0; n < files; ++n) {
            const QString path = folder.filePath(QStringLiteral("p%1.png").arg(n));
            writePicture(path, QColor(n, 0, 0), QSize(8, 8));
            QCOMPARE(KVKeyPictureComposer::loadPicture(path, folder.path()).pixelColor(0, 0), QColor(n, 0, 0));
        }
        QVERIFY(KVKeyPictureComposer::cachedPictureCount() <= KVKeyPictureComposer::kPictureCacheLimit);
        // The earliest ones were dropped and still read correctly.
        QCOMPARE(KVKeyPictureComposer::loadPicture(folder.filePath(QStringLiteral("p0.png")), folder.path())
                     .pixelColor(0, 0),
                 QColor(0, 0, 0));
    }
};

KV_TEST_MAIN(TestKeyPictureCache)
#include "tst_keypicturecache.moc"
