/*
 * Covers the data URI readers, the companion file lookup and the picture and label helpers of
 * Utilities. The URI readers are table-driven: each _data slot supplies rows to the slot of the
 * same name. The other slots build small pictures or files and check single pixels or paths, so
 * the exact offsets and precedence are what they pin down.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

class TestDataUri : public QObject
{
    Q_OBJECT

private slots:
    void imageFromDataUri_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QByteArray>("expected");

        // Eight signature bytes and "body" make 12. It is no real picture, which is enough because
        // the bytes are returned without decoding an image.
        const QByteArray png("\x89PNG\r\n\x1a\nbody", 12);
        const QByteArray svg("<svg width=\"1\">é</svg>");
        QTest::newRow("png base64") << "data:image/png;base64," + QString::fromLatin1(png.toBase64()) << png;
        QTest::newRow("capitals") << "DATA:IMAGE/PNG;BASE64," + QString::fromLatin1(png.toBase64()) << png;
        // "ab" encodes to "YWI="; without the padding, "YWI" must still give both letters.
        QTest::newRow("base64 without padding")
            << "data:image/gif;base64," + QString::fromLatin1(QByteArray("ab").toBase64()).remove('=')
            << QByteArray("ab");
        QTest::newRow("svg utf8")
            << "data:image/svg+xml;charset=utf8," + QString::fromLatin1(svg.toPercentEncoding()) << svg;
        QTest::newRow("svg us-ascii charset")
            << "data:image/svg+xml;charset=US-ASCII,%3Csvg%3E" << QByteArray("<svg>");
        QTest::newRow("us-ascii transfer") << "data:image/svg+xml;US-ASCII,%3Cs%20%3E" << QByteArray("<s >");
        // Here a comma, not a semicolon, stands before base64, and the payload must still be
        // decoded.
        QTest::newRow("charset then base64")
            << "data:image/svg+xml;charset=utf8,base64," + QString::fromLatin1(svg.toBase64()) << svg;
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("empty payload") << "data:image/png;base64," << QByteArray();
        // No media prefix matches: the first letter goes, the rest is decoded.
        QTest::newRow("comma after media type") << "data:image/png,%41" << QByteArray("ata:image/png,A");
    }

    void imageFromDataUri()
    {
        QFETCH(QString, uri);
        QFETCH(QByteArray, expected);
        QCOMPARE(Utilities::getImageFromDataURIScheme(uri), expected);
    }

    void textFromDataUri_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("expected");
        // Unlike the image reader, this one only strips a known prefix: percent escapes and base64
        // text come back as they are.
        QTest::newRow("plain") << "data:,Hello%20World" << "Hello%20World";
        QTest::newRow("text/plain base64") << "data:text/plain,base64,SGk=" << "SGk=";
        QTest::newRow("html charset") << "DATA:TEXT/HTML,charset=utf-8,<b>" << "<b>";
        // The semicolon form is not a known prefix, so the whole text is returned, whereas the
        // comma form in the row above is stripped.
        QTest::newRow("semicolon kept") << "data:text/plain;charset=utf-8,abc" << "data:text/plain;charset=utf-8,abc";
        QTest::newRow("no prefix") << "abc" << "abc";
    }

    void textFromDataUri()
    {
        QFETCH(QString, uri);
        QFETCH(QString, expected);
        QCOMPARE(Utilities::getTextFromDataURIScheme(uri), expected);
    }

    void matchingFileName()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath("key.png");
        QVERIFY(KVTest::writeFile(png, QByteArray()));
        // With no companion beside it, the given path comes back unchanged.
        QCOMPARE(Utilities::getMatchingFileName(png), png);

        QVERIFY(KVTest::writeFile(dir.filePath("key.mbg"), QByteArray()));
        QCOMPARE(Utilities::getMatchingFileName(png), QDir::toNativeSeparators(dir.filePath("key.mbg")));
        QVERIFY(KVTest::writeFile(dir.filePath("key.gif"), QByteArray()));
        // key.mbg is still there, so the .gif takes precedence when both exist.
        QCOMPARE(Utilities::getMatchingFileName(png), QDir::toNativeSeparators(dir.filePath("key.gif")));

        // The suffix is matched in either case, and the result keeps the spelling found on disk.
        QVERIFY(KVTest::writeFile(dir.filePath("other.GIF"), QByteArray()));
        QCOMPARE(Utilities::getMatchingFileName(dir.filePath("other.jpg")),
                 QDir::toNativeSeparators(dir.filePath("other.GIF")));
        // Folders are not companions.
        QVERIFY(QDir(dir.path()).mkdir("folder.gif"));
        QCOMPARE(Utilities::getMatchingFileName(dir.filePath("folder.png")), dir.filePath("folder.png"));

        // A path without a file name has nothing to match and comes back as given.
        QCOMPARE(Utilities::getMatchingFileName("/"), QString("/"));
    }

    void resizeImage()
    {
        QImage source(10, 4, QImage::Format_ARGB32);
        source.fill(Qt::red);
        const QImage canvas = Utilities::resizeImage(source, 11, 8, Qt::blue);
        QCOMPARE(canvas.size(), QSize(11, 8));
        QCOMPARE(canvas.format(), source.format());
        // Column offset (11 - 10) / 2 truncates to 0; row offset 2.
        QCOMPARE(canvas.pixelColor(0, 2), QColor(Qt::red));
        QCOMPARE(canvas.pixelColor(10, 2), QColor(Qt::blue));
        QCOMPARE(canvas.pixelColor(0, 1), QColor(Qt::blue));
        // The source covers columns 0 to 9 and rows 2 to 5, so this is its last pixel; row 6 and
        // column 10 show the fill colour.
        QCOMPARE(canvas.pixelColor(9, 5), QColor(Qt::red));
        QCOMPARE(canvas.pixelColor(9, 6), QColor(Qt::blue));
    }

    void resizeAndCenterPixmap()
    {
        QPixmap source(4, 4);
        source.fill(Qt::green);
        // The offset is (8 - 4) / 2 = 2 both ways, so pixels 2 to 5 are green and the rest stays
        // transparent.
        const QImage canvas = Utilities::resizeAndCenterPixmap(source, QSize(8, 8)).toImage();
        QCOMPARE(canvas.size(), QSize(8, 8));
        QCOMPARE(canvas.pixelColor(2, 2), QColor(Qt::green));
        QCOMPARE(canvas.pixelColor(5, 5), QColor(Qt::green));
        QCOMPARE(qAlpha(canvas.pixel(1, 1)), 0);
        QCOMPARE(qAlpha(canvas.pixel(6, 6)), 0);
        // No scaling of a larger picture either.
        QCOMPARE(Utilities::resizeAndCenterPixmap(QPixmap(), QSize(3, 3)).size(), QSize(3, 3));
    }

    void only48Bit()
    {
        // Fully opaque, yet accepted: with a height of 129 there is no row beyond 128 to examine,
        // however wide the picture is.
        QPixmap small(200, 129);
        small.fill(Qt::black);
        QVERIFY(Utilities::pixmapIsOnly48Bit(small));

        QImage image(140, 140, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            // Fills 0 to 128 both ways, which leaves the corner from 129 on transparent.
            painter.fillRect(0, 0, 129, 129, Qt::red);
            painter.fillRect(135, 10, 5, 5, Qt::red); // outside the examined corner
        }
        QVERIFY(Utilities::pixmapIsOnly48Bit(QPixmap::fromImage(image)));
        // The lowest alpha above zero, in the very last pixel, is enough to turn the answer.
        image.setPixelColor(139, 139, QColor(0, 0, 0, 1));
        QVERIFY(!Utilities::pixmapIsOnly48Bit(QPixmap::fromImage(image)));

        // One pixel larger than the limit both ways: the opaque pixel at (129, 129) alone makes
        // this false.
        QImage opaque(130, 130, QImage::Format_RGB32);
        opaque.fill(Qt::black);
        QVERIFY(!Utilities::pixmapIsOnly48Bit(QPixmap::fromImage(opaque)));
    }

    void labelAdaptive()
    {
        QVERIFY(!Utilities::QLabelDisplaysTextAdaptively(nullptr));
        QLabel label;
        QSizePolicy policy = label.sizePolicy();
        // Set beforehand to show that the flag survives; assigning a newly built Expanding policy
        // would lose it.
        policy.setHeightForWidth(true);
        label.setSizePolicy(policy);
        QVERIFY(Utilities::QLabelDisplaysTextAdaptively(&label));
        QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(label.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QVERIFY(label.sizePolicy().hasHeightForWidth());
        QVERIFY(label.wordWrap());
    }
};

KV_TEST_MAIN(TestDataUri)
#include "tst_datauri.moc"
