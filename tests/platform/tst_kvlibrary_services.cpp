/*
 * Tests four helpers that stand apart from each other: a millisecond timer, AES encryption in ECB
 * mode, an SQLite wrapper and the conversion of pictures to encoded or raw bytes. The tests build
 * their own data, and those for the database keep it in a temporary folder that goes away with the
 * test. Expected values come from a standard example, from reading back what was written, or from
 * a second encoding done with plain Qt calls, which the result must match byte for byte.
 */
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/QtAESHandler.h"
#include "KVLibrary/QtSQLite.h"
#include "KVLibrary/TimerTool.h"
#include "KVTest.h"

#include <QBuffer>
#include <QJsonObject>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTransform>

class TestKVLibraryServices : public QObject
{
    Q_OBJECT

private slots:
    void timerCountsMilliseconds()
    {
        TimerTool timer(qApp);
        timer.setTimerInterval(1000);
        timer.startTimerTool(0);
        QTest::qWait(120);
        // The value counts milliseconds and not intervals: with an interval of 1000 it already
        // stands at 100 or more after a wait of 120.
        const auto first = timer.getCurrentTime();
        QVERIFY2(first >= 100 && first < 1000, QByteArray::number(first));
        timer.setCurrentTime(0);
        QVERIFY(timer.getCurrentTime() < 50);
        QTest::qWait(60);
        QVERIFY(timer.getCurrentTime() >= 50);
    }

    void aesKnownVector()
    {
        // First block of the standard AES-128 example.
        const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QByteArray cipher = QtAESHandler::encryptECBBytes(plain, key);
        QCOMPARE(cipher.size(), 32); // one block plus a block of padding
        // In ECB mode a block depends only on its own plaintext and the key, so the first 16 bytes
        // can be compared whatever the padding adds.
        QCOMPARE(cipher.left(16).toHex(), QByteArray("69c4e0d86a7b0430d8cdb78070b4c55a"));
    }

    void aesRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QString("{\"token\":\"abc\"}");
        QTest::newRow("block sized") << QString("0123456789abcdef");
        // The text takes more bytes in UTF-8 than it has characters, so a length taken in
        // characters would cut it off.
        QTest::newRow("unicode") << QString::fromUtf8("配置 ünïcødé ✓ 😀");
    }

    void aesRoundTrip()
    {
        QFETCH(QString, text);
        const QString key = "Kv16CharacterKey";
        const QString cipher = QtAESHandler::encryptECB(text, key);
        // Stored as UTF-8 and read back.
        const QString stored = QString::fromUtf8(cipher.toUtf8());
        QCOMPARE(stored, cipher);
        QCOMPARE(QtAESHandler::decryptECB(stored, key), text);
        // A wrong key may give an empty string, which for the empty row would equal the text and
        // prove nothing.
        if (!text.isEmpty())
            QVERIFY(QtAESHandler::decryptECB(stored, "AnotherKey123456") != text);
    }

    void aesDamagedInput()
    {
        QCOMPARE(QtAESHandler::decryptECB("", "Kv16CharacterKey"), QString());
        QCOMPARE(QtAESHandler::decryptECB("not base64 !!", "Kv16CharacterKey"), QString());
        // Valid Base64, but four characters carry at most 3 bytes, which is no whole 16-byte
        // block.
        QCOMPARE(QtAESHandler::decryptECB("QUJD", "Kv16CharacterKey"), QString());
    }

    void sqliteQuotesAndBinding()
    {
        QTemporaryDir dir;
        const QByteArray db = (dir.path() + "/DataCache.db").toUtf8();
        // The name contains both kinds of quote, so the statements below parse only if
        // quoteIdentifier escapes it. Values need no such step, as they are bound to the ?
        // placeholder.
        const QString table = QtSQLite::quoteIdentifier("Dev\"ice'Name");
        QtSQLite sql;
        QVERIFY(sql.executeSqlCmdBySetup(db, "CREATE TABLE IF NOT EXISTS " + table + " (Profile TEXT)"));
        const QStringList names = {"It's", "say \"hi\"", "'; DROP TABLE x; --", "plain"};
        for (const QString &name : names)
            QVERIFY(sql.executeSqlCmdByCallback(db, "INSERT INTO " + table + " (Profile) VALUES (?)", {name}));

        QStringList columns, cells;
        QtSQLite reader;
        QVERIFY(reader.selectByGetTable(db, "SELECT Profile FROM " + table, columns, cells));
        QCOMPARE(columns, QStringList({"Profile"}));
        QCOMPARE(cells, names);

        QVERIFY(sql.executeSqlCmdByCallback(db, "DELETE FROM " + table + " WHERE Profile = ?", {"It's"}));
        QVERIFY(reader.selectByGetTable(db, "SELECT Profile FROM " + table, columns, cells));
        // The lists are passed in still holding the four names. Three cells afterwards show that a
        // query replaces the old contents; appending would give seven.
        QCOMPARE(cells.size(), 3);
        QVERIFY(!cells.contains("It's"));
    }

    void sqliteStatementRows()
    {
        QTemporaryDir dir;
        const QByteArray db = (dir.path() + "/DataCache.db").toUtf8();
        QtSQLite sql;
        QVERIFY(sql.executeSqlCmdBySetup(db, "CREATE TABLE OBSServerInfo (ServerHost TEXT, ServerPort INTEGER, "
                                             "ServerPassword TEXT, ConnectionAvailable INTEGER)"));
        const QString last = "SELECT * FROM OBSServerInfo ORDER BY rowid DESC LIMIT 1";
        // An empty table still gives a statement, and the lack of rows shows up later as an empty
        // object. A null statement, as for the missing table below, means that the query itself
        // failed.
        QtSQLiteStatement *empty = sql.getSQLStmt(db, last);
        QVERIFY(empty);
        QVERIFY(sql.stmtToJson(empty).isEmpty());
        sql.releaseSQLStmt(empty);

        QVERIFY(sql.executeSqlCmdBySetup(db, "INSERT INTO OBSServerInfo VALUES (?, ?, ?, ?)",
                                         {"10.0.0.1", 4455, "", 1}));
        QVERIFY(sql.executeSqlCmdBySetup(db, "INSERT INTO OBSServerInfo VALUES (?, ?, ?, ?)",
                                         {"127.0.0.1", 4456, "", 0}));
        QtSQLite reader;
        QtSQLiteStatement *statement = reader.getSQLStmt(db, last);
        QVERIFY(statement);
        const QJsonObject row = reader.stmtToJson(statement);
        // QJsonObject sorts its keys, so they come out alphabetically and not in column order.
        QCOMPARE(row.keys(), QStringList({"ConnectionAvailable", "ServerHost", "ServerPassword", "ServerPort"}));
        QCOMPARE(row.value("ServerHost").toString(), QString("127.0.0.1"));
        QVERIFY(row.value("ServerPort").isDouble());
        QCOMPARE(row.value("ServerPort").toInt(), 4456);
        QCOMPARE(row.value("ConnectionAvailable").toInt(), 0);
        // Each call steps one row ahead. LIMIT 1 allows a single row, so the second call finds the
        // end and returns an empty object.
        QVERIFY(reader.stmtToJson(statement).isEmpty());
        reader.releaseSQLStmt(statement);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("SQLite query failed"));
        QVERIFY(!reader.getSQLStmt(db, "SELECT * FROM missing"));
        // Both calls accept null, so a caller may pass on the result of a failed getSQLStmt.
        QVERIFY(reader.stmtToJson(nullptr).isEmpty());
        reader.releaseSQLStmt(nullptr);
    }

    void sqliteFailureIsNotEmpty()
    {
        QTemporaryDir dir;
        const QByteArray db = (dir.path() + "/DataCache.db").toUtf8();
        QtSQLite sql;
        // The stale entry shows whether a failed query clears the list or leaves old data that
        // looks like a result.
        QStringList columns, cells = {"stale"};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("SQLite statement failed"));
        QVERIFY(!sql.selectByGetTable(db, "SELECT Profile FROM " + QtSQLite::quoteIdentifier("missing"), columns, cells));
        QVERIFY(cells.isEmpty());
        QVERIFY(!sql.lastError().isEmpty());

        QVERIFY(sql.executeSqlCmdBySetup(db, "CREATE TABLE t (Profile TEXT)"));
        // The list is empty again, but the call returns true: the return value is what separates
        // an empty table from a failed query.
        QVERIFY(sql.selectByGetTable(db, "SELECT Profile FROM t", columns, cells));
        QVERIFY(cells.isEmpty());
    }

    void jpegQualityAndRotation()
    {
        QImage image(96, 72, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int i = 0; i < 96; i += 3)
            painter.fillRect(i, 0, 1, 72, QColor::fromHsv((i * 7) % 360, 255, 200));
        painter.fillRect(0, 0, 20, 20, Qt::red); // marks the top-left corner
        painter.end();
        const QImage original = image;

        // Starts at the largest value so that the first size passes; after that each lower quality
        // must give a strictly smaller file.
        qsizetype previous = std::numeric_limits<qsizetype>::max();
        for (int quality : {100, 60, 20, 0}) {
            const QByteArray jpeg = DataFormatConversion::QImageToQByteArray(image, "JPG", quality, false, 0, false, false);
            QVERIFY(jpeg.startsWith("\xFF\xD8"));
            QVERIFY2(jpeg.size() < previous, qPrintable(QString::number(quality)));
            previous = jpeg.size();
        }
        QVERIFY(!DataFormatConversion::QImageToQByteArray(image, "JPG", -1, false, 0, false, false).isEmpty());
        QCOMPARE(image, original);

        const QByteArray rotated = DataFormatConversion::QImageToQByteArray(image, "JPG", 95, true, 90, false, false);
        const QImage decoded = QImage::fromData(rotated, "JPG");
        QCOMPARE(decoded.size(), QSize(72, 96));
        // Turned clockwise, the red corner is now at the top right.
        const QColor corner = decoded.pixelColor(decoded.width() - 5, 5);
        QVERIFY(corner.red() > 200 && corner.green() < 80);

        const QByteArray unrotated = DataFormatConversion::QImageToQByteArray(image, "JPG", 95, false, 90, false, false);
        QCOMPARE(QImage::fromData(unrotated, "JPG").size(), QSize(96, 72));
    }

    void pngKeepsTransparency()
    {
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(0, 0, 10, 10, QColor(0, 0, 255, 128));
        const QByteArray png = DataFormatConversion::QImageToQByteArray(image, "png", 100, false, 0.0, false, false);
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage decoded = QImage::fromData(png, "PNG");
        QCOMPARE(decoded.size(), image.size());
        QCOMPARE(decoded.pixelColor(30, 20).alpha(), 0);
        QCOMPARE(decoded.pixelColor(5, 5).alpha(), 128);
        // JPEG has no alpha: the transparent part turns black.
        const QImage jpeg = QImage::fromData(DataFormatConversion::QImageToQByteArray(image, "JPG", 100, false, 0.0,
                                                                                      false, false), "JPG");
        QVERIFY(jpeg.pixelColor(30, 20).value() < 20);
    }

    void jpegOfTurnedPictureOnBlack_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<double>("angle");
        QTest::addColumn<bool>("mirrorHorizontal");
        QTest::addColumn<bool>("mirrorVertical");
        const QList<QPair<const char *, QImage::Format>> formats = {
            {"premultiplied", QImage::Format_ARGB32_Premultiplied},
            {"straight alpha", QImage::Format_ARGB32},
            {"opaque", QImage::Format_RGB32},
            {"8-bit indexed", QImage::Format_Indexed8},
        };
        const QList<QPair<bool, bool>> flips = {{false, false}, {true, false}, {false, true}, {true, true}};
        for (const auto &[name, format] : formats) {
            // 45 degrees differs from the others: the result grows to a bounding box whose corners
            // are empty, so even an opaque picture gets transparent parts.
            for (double angle : {0.0, 90.0, 180.0, 270.0, 45.0}) {
                for (const auto &[across, upsideDown] : flips)
                    QTest::addRow("%s, %g degrees, flips %d %d", name, angle, across, upsideDown)
                        << int(format) << true << angle << across << upsideDown;
            }
            QTest::addRow("%s, angle without rotate", name) << int(format) << false << 90.0 << false << false;
        }
    }

    // A JPEG is the picture turned by QImage::transformed, flipped, painted on
    // black and written as it is, however the encoder gets there.
    void jpegOfTurnedPictureOnBlack()
    {
        QFETCH(int, format);
        QFETCH(bool, rotate);
        QFETCH(double, angle);
        QFETCH(bool, mirrorHorizontal);
        QFETCH(bool, mirrorVertical);

        QImage drawn(40, 30, QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        // Alpha rises from 60 at x = 0 to 204 at x = 36, with a clear column between stripes, so
        // blending on black matters across the whole width.
        for (int x = 0; x < 40; x += 4)
            painter.fillRect(x, 0, 3, 30, QColor::fromHsv((x * 9) % 360, 220, 230, 60 + x * 4));
        painter.fillRect(0, 0, 8, 6, Qt::red);
        painter.end();
        QImage image = drawn.convertToFormat(QImage::Format(format));
        // Resolution and text are written into a JPEG too, so they count in the byte comparison.
        // The two resolutions differ, which would reveal a swap.
        image.setDotsPerMeterX(5000);
        image.setDotsPerMeterY(4000);
        image.setText("Title", "Key");

        QImage expected = image;
        // Turning comes before flipping. With a quarter turn, the reverse order would mirror along
        // the other axis and give another picture.
        if (rotate && angle != 0.0)
            expected = expected.transformed(QTransform().rotate(angle), Qt::SmoothTransformation);
        if (mirrorHorizontal || mirrorVertical)
            expected = expected.mirrored(mirrorHorizontal, mirrorVertical);
        // Checked after the turn, because the turn itself may add alpha. The fresh canvas does not
        // take over the text and resolution set above.
        if (expected.hasAlphaChannel()) {
            QImage flat(expected.size(), QImage::Format_RGB32);
            flat.fill(Qt::black);
            QPainter(&flat).drawImage(0, 0, expected);
            expected = flat;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPG");
        writer.setQuality(90);
        QVERIFY(writer.write(expected));

        const QByteArray jpeg = DataFormatConversion::QImageToQByteArray(image, "JPG", 90, rotate, angle,
                                                                         mirrorHorizontal, mirrorVertical);
        // Compares the encoded bytes, so even a difference too small to see, or one in the header,
        // fails.
        QCOMPARE(jpeg, bytes);
    }

    void pixmapAndRawPictures()
    {
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(Qt::black);
        image.setPixelColor(0, 0, Qt::red);
        const QByteArray jpeg =
            DataFormatConversion::QPixmapToQByteArrayUseQBuffer(QPixmap::fromImage(image), "JPG", -1, true, 90.0);
        QCOMPARE(QImage::fromData(jpeg, "JPG").size(), QSize(2, 4));

        QTemporaryDir dir;
        const QString path = dir.filePath("picture.png");
        QVERIFY(image.save(path));
        // BGR888 rows of 4 pixels, no padding; red is stored blue-green-red.
        const QByteArray bgr = DataFormatConversion::imageToBin(path, QImage::Format_BGR888, false, 0.0, false, false);
        QCOMPARE(bgr.size(), 4 * 2 * 3);
        QCOMPARE(bgr.left(3), QByteArray("\x00\x00\xFF", 3));
        // Turned a quarter clockwise, the red corner ends at the end of the first row.
        const QByteArray turned = DataFormatConversion::imageToBin(path, QImage::Format_BGR888, true, 90.0, false, false);
        // Two pixels of 3 bytes make a 6-byte row, which QImage pads to 8 in memory. 24 bytes and
        // not 32 show that the padding is left out.
        QCOMPARE(turned.size(), 2 * 4 * 3);
        QCOMPARE(turned.mid(3, 3), QByteArray("\x00\x00\xFF", 3));
        QCOMPARE(DataFormatConversion::imageToBin(path, QImage::Format_RGB16, false, 0.0, false, false).size(), 4 * 2 * 2);
        QVERIFY(DataFormatConversion::imageToBin(dir.filePath("missing.png"), QImage::Format_BGR888, false, 0.0, false,
                                                 false).isEmpty());

        const QList<QImage> frames{image, image, image};
        // Goes in as the number of frames wanted and comes out as the number written: 2 of the 3
        // frames here, while 10 is cut to 3 further down.
        int count = 2;
        QCOMPARE(DataFormatConversion::gifToBin(frames, count, QImage::Format_RGB16, false, true, 90.0, false, false)
                     .size(),
                 2 * 4 * 2 * 2);
        QCOMPARE(count, 2);
        count = 10;
        const QByteArray sized =
            DataFormatConversion::gifToBin(frames, count, QImage::Format_BGR888, true, false, 0.0, false, false);
        QCOMPARE(count, 3);
        // Here each frame of 24 bytes is preceded by its length in 4 bytes, low byte first: 24 is
        // 18 00 00 00 in hex, and three frames take 3 * 28 = 84 bytes.
        QCOMPARE(sized.size(), 3 * (4 + 24));
        QCOMPARE(sized.left(4), QByteArray("\x18\x00\x00\x00", 4));
    }
};

KV_TEST_MAIN(TestKVLibraryServices)
#include "tst_kvlibrary_services.moc"
