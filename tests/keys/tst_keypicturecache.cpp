/*
 * Exercises the two caches behind key pictures, decoded files and rendered titles, partly through
 * the composer's static functions and partly through a key that draws for the screen and for the
 * device. The file tests write a picture, read it so that it is kept, change its content, size,
 * time, folder or number, and read again. The title tests draw through a composer built on a key's
 * data and count the kept titles. Both caches are reached through static functions and outlive a
 * single test, so the tests that count titles empty them first.
 */
#include "KeyPictureFixture.h"
#include "keys/KVKeyPictureComposer.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

using namespace KeySlotFixture;
using namespace KeyPictureFixture;

namespace {

const QString kModel = "Keyvane[Q48]";
const QString kAction = "com.example.cache.key";

// Samples at half the width but a quarter of the height, so (36, 18) in a 72 by 72 picture. That
// keeps the probe above a title at the lower edge.
QColor middle(const QImage &picture)
{
    return at(picture, picture.width() / 2, picture.height() / 4);
}

// Rewrites the picture with the same size and a later modification time.
void rewrite(const QString &path, const QColor &colour)
{
    // The time has to be read before the write, which would otherwise replace it with the new one.
    const QDateTime before = QFileInfo(path).lastModified();
    writePicture(path, colour);
    // Setting a file time needs an open file. ReadWrite keeps the content, where WriteOnly alone
    // would truncate the picture just written.
    QFile file(path);
    // Five seconds on from the old time makes the change visible even if both writes fall into one
    // tick of the file system's clock. qFail only records the failure; it does not leave the
    // calling test.
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(before.addSecs(5), QFileDevice::FileModificationTime))
        QTest::qFail("Cannot set the file time", __FILE__, __LINE__);
}

} // namespace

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
        // Each row leaves one sign of the change: here the time moves by two seconds, in the next
        // row the time is put back and only the other picture size tells the versions apart.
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

        // The first read fills the cache and the second can be answered from it, so the rewrite
        // below meets a picture that is already kept.
        QCOMPARE(KVKeyPictureComposer::loadPicture(path, folder.path()).pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(KVKeyPictureComposer::loadPicture(path, folder.path()).pixelColor(1, 1), QColor(Qt::red));

        writePicture(path, Qt::blue, secondSize);
        // The time is set after the picture is written, since writing moves it. It counts from the
        // first version's time, so a step of 0 restores exactly that time.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(first.addMSecs(clockStepMs), QFileDevice::FileModificationTime));
        file.close();

        const QImage again = KVKeyPictureComposer::loadPicture(path, folder.path());
        QCOMPARE(again.pixelColor(1, 1), QColor(Qt::blue));
        QCOMPARE(again.size(), secondSize);
    }

    // The first load keeps the picture under its path. The same path is then asked for with
    // folders that do not contain it and must give a null image, so the folder check has to come
    // before a kept picture is handed out.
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

    // QtTest runs this once before the test functions, wherever it stands in the class. The
    // manifest's state is an empty object, so a key's picture comes from the action set on it.
    void initTestCase()
    {
        makeProfile();
        plugin("cache.kvPlugin", QJsonArray{QJsonObject{{"UUID", kAction}, {"States", QJsonArray{QJsonObject()}}}});
    }

    // A key whose picture file changes on disk (same path, same size, a
    // later time) is drawn anew, on screen and for the device, also while
    // the file checks of a refresh are shared.
    void keyDrawnAnewWhenItsFileChanges_data()
    {
        QTest::addColumn<bool>("batched");
        QTest::newRow("alone") << false;
        QTest::newRow("in a refresh") << true;
    }

    void keyDrawnAnewWhenItsFileChanges()
    {
        QFETCH(bool, batched);
        const QString path = profilePath() + "/Images/changing.png";
        writePicture(path, Qt::red);
        Key key(kModel, 1);
        key->setActionData(action(kAction, QJsonArray{QJsonObject{{"Image", "changing.png"}, {"Title", "T"}}}));
        // setActionData alone has already drawn the slot, as no updateThisPixmap comes before this
        // probe.
        QVERIFY(near(middle(key.label->pixmap().toImage()), Qt::red));
        QVERIFY(near(middle(key->getThisImage(true)), Qt::red));

        rewrite(path, Qt::blue);
        // The batch is made after the rewrite and lives to the end of the function, so the slot's
        // drawing and both getThisImage calls fall inside it. In the other row the pointer stays
        // null.
        std::unique_ptr<KVKeyPictureComposer::Batch> batch;
        if (batched)
            batch = std::make_unique<KVKeyPictureComposer::Batch>();
        key->updateThisPixmap();
        QVERIFY(near(middle(key.label->pixmap().toImage()), Qt::blue));
        QVERIFY(near(middle(key->getThisImage(true)), Qt::blue));
        QVERIFY(near(middle(key->getThisImage(false)), Qt::blue));
    }

    // The device takes the picture just composed for the slot only while the
    // key's data stays as it was.
    void slotPictureIsSharedOnlyWhileTheDataStays()
    {
        const QString path = profilePath() + "/Images/shared.png";
        writePicture(path, Qt::red);
        Key key(kModel, 1);
        key->setActionData(action(kAction, QJsonArray{QJsonObject{{"Image", "shared.png"}}}));
        key->updateThisPixmap();
        // The slot's red picture was composed just before. Changing the data here must stop the
        // device from taking it, or the next probe would still find red.
        key->setTmpDisplayImageData(png(Qt::green));
        QVERIFY(near(middle(key->getThisImage(true)), Qt::green));

        key->updateThisPixmap();
        const QImage shared = key->getThisImage(true);
        QVERIFY(near(middle(shared), Qt::green));
        // A frame of an animation goes to the device, not the slot's picture.
        key->updateThisPixmap();
        // The frame arrives after the slot was composed. The device variant has to show it, while
        // the variant for the screen keeps the green picture.
        key->setTmpMotionGraphImage(solid(Qt::cyan));
        QVERIFY(near(middle(key->getThisImage(true)), Qt::cyan));
        QVERIFY(near(middle(key->getThisImage(false)), Qt::green));
    }

    void titlesAreCut_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        // The rows follow the limit, so they stay right if it changes.
        const int limit = KVKeyPictureComposer::kTitleCharacterLimit;
        QTest::newRow("short") << "Mute" << "Mute";
        // 1 << 20 is 1048576 characters, of which the first kTitleCharacterLimit remain.
        QTest::newRow("a megabyte") << QString(1 << 20, 'x') << QString(limit, 'x');
        // Forty lines are cut to eight: seven times "a" with its line break, then a last "a"
        // without one.
        QTest::newRow("many lines") << QString("a\n").repeated(40) << QString("a\n").repeated(7) + "a";
        // The emoji takes two UTF-16 units, so the title is limit + 1 units long. A cut at the
        // limit would leave half a pair, so the whole character goes and limit - 1 letters remain.
        QTest::newRow("surrogate pair at the cut")
            << QString(limit - 1, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80") << QString(limit - 1, 'x');
    }

    // Any title is cut to what a key shows before it is composed.
    void titlesAreCut()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QCOMPARE(KVKeyPictureComposer::shownTitle(title), shown);

        // The same cut is checked through drawing: the full title and the cut one, painted on
        // equal black pictures, must agree in every pixel.
        KeyData data(kModel, 1);
        data->setActionData(action(kAction));
        data->setTmpDisplayString(title);
        // The composer reads the key's data at each drawing, which is why the title can be
        // exchanged below without building a second composer.
        KVKeyPictureComposer composer(*data.data, QSize(72, 72));
        QImage picture(72, 72, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
        QImage expected = picture;
        composer.drawTextToImage(picture, true);
        data->setTmpDisplayString(shown);
        composer.drawTextToImage(expected, true);
        QCOMPARE(picture, expected);
    }

    // A title is rendered once for its text and style.
    void titlesAreRenderedOnce()
    {
        KVKeyPictureComposer::clearCaches();
        KeyData data(kModel, 1);
        data->setActionData(action(kAction));
        data->setTmpDisplayString("Once");
        KVKeyPictureComposer composer(*data.data, QSize(72, 72));
        for (int i = 0; i < 3; ++i) {
            // Each pass paints a fresh picture, yet the three together may leave only one kept
            // title.
            QImage picture = solid(Qt::black, QSize(72, 72));
            composer.drawTextToImage(picture, true);
        }
        QCOMPARE(KVKeyPictureComposer::cachedTitleCount(), 1);
        // The colour belongs to what identifies a kept title, so the same text in red adds a
        // second entry.
        data->setTitleColor(Qt::red);
        QImage picture = solid(Qt::black, QSize(72, 72));
        composer.drawTextToImage(picture, true);
        QCOMPARE(KVKeyPictureComposer::cachedTitleCount(), 2);
    }

    // Two full pages of a fifteen-key model keep all their titles: turning
    // back renders none again, and a kept title draws exactly what the title
    // drawn in full does, at any alignment.
    void twoPagesOfTitlesAreKept_data()
    {
        QTest::addColumn<QString>("alignment");
        QTest::newRow("bottom") << "bottom";
        QTest::newRow("middle") << "middle";
        QTest::newRow("top") << "top";
    }

    void twoPagesOfTitlesAreKept()
    {
        QFETCH(QString, alignment);
        KVKeyPictureComposer::clearCaches();
        KeyData data(kModel, 1);
        data->setActionData(action(kAction));
        data->setTitleAlignment(alignment);
        const QSize size(100, 100);
        KVKeyPictureComposer composer(*data.data, size);
        // Gives 30 different titles for i from 0 to 29; 17 becomes "P2 K2", as 17 / 15 is 1 and 17
        // % 15 is 2.
        const auto title = [](int i) { return QStringLiteral("P%1 K%2").arg(1 + i / 15).arg(i % 15); };
        const auto drawn = [&](int i) {
            data->setTmpDisplayString(title(i));
            // The opaque, uneven colour shows blending errors that black would hide. The
            // premultiplied format matches that of the expected picture below.
            QImage picture = solid(QColor(20, 60, 120), size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            composer.drawTextToImage(picture, true);
            return picture;
        };

        QList<QImage> first;
        for (int i = 0; i < 30; ++i)
            first.append(drawn(i));
        QCOMPARE(KVKeyPictureComposer::cachedTitleCount(), 30);
        for (int i = 0; i < 30; ++i)
            QCOMPARE(drawn(i), first.at(i));
        // An unchanged count shows that the second pass added no entry.
        QCOMPARE(KVKeyPictureComposer::cachedTitleCount(), 30);

        // The whole layer, drawn as the composer draws a title.
        for (int i : {0, 14, 29}) {
            // Checks the first and last title of the first page and the last of the second against
            // a full-size layer built by hand.
            QImage layer(size, QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            QPainter painter(&layer);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            QFont font = painter.font();
            font.setFamily(data->getTitleFontFramily(0));
            // The drawn pixel size is the stored font size plus 2.
            font.setPixelSize(data->getTitleFontSize(0) + 2);
            font.setWeight(data->getTitleBoldState(0) ? QFont::Bold : QFont::Normal);
            font.setItalic(data->getTitleItalicState(0));
            font.setUnderline(data->getTitleUnderlineState(0));
            const QColor colour = data->getTitleColor(0);
            const QPainterPath path = composer.addPathText(layer.rect(), font, title(i), alignment);
            // The order matters: the wide stroke in the inverse colour goes first, so that the
            // fill and the thin line in the title's colour cover its inner half. A white title
            // gets a black outline.
            painter.strokePath(path, QPen(QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue()), 2));
            painter.fillPath(path, colour);
            painter.setPen(QPen(colour, 0));
            painter.drawPath(path);
            // The painter must be finished before the layer is read as a source.
            painter.end();
            QImage expected = solid(QColor(20, 60, 120), size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // The temporary painter ends with this statement, before the comparison.
            QPainter(&expected).drawImage(0, 0, layer);
            QCOMPARE(first.at(i), expected);
        }
    }

    void keptPicturesAreBounded()
    {
        QTemporaryDir folder;
        // Twenty files more than the cache may keep. The number also serves as the red value, so
        // files - 1 must not exceed 255.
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

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
KV_TEST_MAIN(TestKeyPictureCache)
#include "tst_keypicturecache.moc"
