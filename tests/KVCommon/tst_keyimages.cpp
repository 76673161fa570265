/*
 * Checks how Utilities picks a picture size for a device model, turns and compresses pictures to
 * JPEG within a byte limit, reuses earlier encodings and writes bytes to a file. For the tests on
 * quality and turning, recordingEncoder() takes the place of the real encoder: it logs its
 * arguments in the shared list conversions and returns a byte count that follows from the quality,
 * so the search for a fitting quality can be read back call by call. Settings, the list, the
 * encoder and the firmware flags outlive a single test, so init() and cleanup() reset them around
 * each one.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QTemporaryDir>
#include <QtConcurrent>

namespace {

// Arguments of one encoder call that the tests compare; flag6 and flag7 are the sixth and seventh
// parameters, passed on unchanged.
struct Conversion
{
    int quality;
    bool rotate;
    double angle;
    bool flag6;
    bool flag7;
};

// One entry per encoder call since the last clear(), in call order, so its size is the number of
// attempts. It has no lock; the test with a worker thread therefore asks for sizes only and
// encodes nothing.
QList<Conversion> conversions;

// 100 bytes per quality point; the default quality (-1) gives 7 bytes.
QByteArray recordingEncoder(const QImage &, const QByteArray &format, int quality, bool rotate, double angle,
                            bool flag6, bool flag7)
{
    Q_ASSERT(format == "JPG");
    conversions.append({quality, rotate, angle, flag6, flag7});
    // Quality 0 gives 0 bytes, which meets any limit of 0 or more. Only a negative limit can push
    // the search past it to the default quality.
    return QByteArray(quality < 0 ? 7 : quality * 100, 'x');
}

// The same value as a default constructed QSize, for callers that have no size of their own to
// pass.
const QSize kInvalid(-1, -1);

} // namespace

class TestKeyImages : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init() before each test function and again before each data row. Without
        // the wipe, an angle, direction or large icon choice stored by one row would change the
        // sizes and turns expected by the next.
        KVTest::wipeAppData();
        conversions.clear();
        Utilities::setImageEncoderForTesting(&recordingEncoder);
    }

    void cleanup()
    {
        // An empty function selects the real encoder again. The firmware flags are shared by the
        // whole process, so an entry left behind would alter the family checked in firmwareFlag()
        // for later tests.
        Utilities::setImageEncoderForTesting({});
        Utilities::Dev_firmware_Ver.clear();
    }

    void deviceSize_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QSize>("passed");
        QTest::addColumn<QSize>("expected");

        QTest::newRow("Q48 keypad") << "Keyvane[Q48]" << "Keypad" << kInvalid << QSize(100, 100);
        QTest::newRow("Q48 knob") << "Keyvane[Q48]" << "Knob" << kInvalid << QSize(100, 100);
        QTest::newRow("Q67 other") << "Keyvane[Q67]" << "Whatever" << kInvalid << QSize(100, 100);
        // Here the controller matters: a knob gets a wide picture, while the other controllers
        // listed for this model get a square one, apart from the touch bar.
        QTest::newRow("Wb8 knob") << "Vorsk-Wb8" << "Knob" << kInvalid << QSize(176, 112);
        QTest::newRow("Wb8 keypad") << "Vorsk-Wb8" << "Keypad" << kInvalid << QSize(112, 112);
        QTest::newRow("Wb8 information") << "Vorsk-Wb8" << "Information" << kInvalid << QSize(112, 112);
        QTest::newRow("Wb8 secondary") << "Vorsk-Wb8" << "SecondaryScreen" << kInvalid << QSize(112, 112);
        // The touch bar size is the passed size doubled, 34x17 to 68x34. The passed size is not
        // checked for validity first, so -1x-1 becomes -2x-2 in the next row.
        QTest::newRow("Wb8 touchbar") << "Vorsk-Wb8" << "TouchbarItem" << QSize(34, 17) << QSize(68, 34);
        QTest::newRow("Wb8 touchbar invalid") << "Vorsk-Wb8" << "TouchbarItem" << kInvalid << QSize(-2, -2);
        // This model looks at the passed size instead of the controller: exactly 36x36 gives
        // 80x80, and one pixel less in height already falls back to 96x96.
        QTest::newRow("Wb7 36") << "Vorsk-Wb7" << "Keypad" << QSize(36, 36) << QSize(80, 80);
        QTest::newRow("Wb7 36 knob") << "Vorsk-Wb7" << "Knob" << QSize(36, 36) << QSize(80, 80);
        QTest::newRow("Wb7 36x35") << "Vorsk-Wb7" << "Keypad" << QSize(36, 35) << QSize(96, 96);
        QTest::newRow("Wb7 50") << "Vorsk-Wb7" << "Keypad" << QSize(50, 50) << QSize(96, 96);
        QTest::newRow("Wb7 invalid") << "Vorsk-Wb7" << "Keypad" << kInvalid << QSize(96, 96);
        QTest::newRow("Q48S information") << "Keyvane[Q48S]" << "Information" << kInvalid << QSize(80, 80);
        QTest::newRow("Q48S keypad") << "Keyvane[Q48S]" << "Keypad" << kInvalid << QSize(85, 85);
        // The trailing blank is part of the identifier and selects a different entry from the one
        // in the next row, so identifiers must not be trimmed before the lookup.
        QTest::newRow("Wb5 blank") << "Vorsk-Wb5 " << "Keypad" << kInvalid << QSize(64, 64);
        QTest::newRow("Wb5") << "Vorsk-Wb5" << "Keypad" << kInvalid << QSize(60, 60);
        QTest::newRow("empty identifier") << "" << "Keypad" << kInvalid << QSize(60, 60);
        QTest::newRow("unknown") << "UnknownDevice" << "Keypad" << kInvalid << QSize(96, 96);
        // Matching is case sensitive; a miss ends at the same 96x96 as an unknown model.
        QTest::newRow("case matters") << "vorsk-Wb8" << "Knob" << kInvalid << QSize(96, 96);
        QTest::newRow("PIRO secondary") << "PIRO" << "SecondaryScreen" << QSize(200, 50) << QSize(100, 100);
        QTest::newRow("Q48SY7 family") << "Keyvane[Q48SY7]" << "Keypad" << kInvalid << QSize(80, 80);
        QTest::newRow("UX39Gd4") << "UX39Gd4" << "Keypad" << kInvalid << QSize(70, 70);
        QTest::newRow("Y847") << "Y847" << "Keypad" << kInvalid << QSize(80, 80);
        QTest::newRow("Gm8") << "Gm8" << "Keypad" << kInvalid << QSize(74, 74);
    }

    void deviceSize()
    {
        QFETCH(QString, model);
        QFETCH(QString, controller);
        QFETCH(QSize, passed);
        QFETCH(QSize, expected);
        QCOMPARE(Utilities::getDeviceSize(model, controller, passed), expected);
    }

    void largeIcon()
    {
        QCOMPARE(Utilities::useLargeIcon(), false);
        QVERIFY(Utilities::saveUseLargeIconFlags(true));
        QCOMPARE(Utilities::useLargeIcon(), true);
        // With large icons on, the two models give 126x126 whatever the controller is.
        for (const QString &controller : QStringList{"Keypad", "Knob", "TouchbarItem"}) {
            QCOMPARE(Utilities::getDeviceSize("Keyvane[Q48]", controller, kInvalid), QSize(126, 126));
            QCOMPARE(Utilities::getDeviceSize("Keyvane[Q67]", controller, kInvalid), QSize(126, 126));
        }
        // The setting must not leak to a model whose identifier merely begins alike.
        QCOMPARE(Utilities::getDeviceSize("Keyvane[Q48S]", "Keypad", kInvalid), QSize(85, 85));
    }

    void rotationAngleSetting()
    {
        QCOMPARE(Utilities::getRotationAngle(), 0);
        QVERIFY(Utilities::saveRotationAngle(-90));
        QCOMPARE(Utilities::getRotationAngle(), -90);
    }

    void qualityLadderStopsAtFirstFit()
    {
        // Quality starts at 100 and drops by 4 until the result fits. At 100 bytes per point, 52
        // gives 5200, still over 5000, and 48 gives 4800. That is step 13 counted from 0, hence 14
        // calls.
        const QByteArray bytes = Utilities::getImageByteArrayData("Keyvane[Q48]", QImage(), 5000);
        QCOMPARE(bytes.size(), 4800);
        QCOMPARE(conversions.size(), 14);
        for (int i = 0; i < conversions.size(); ++i)
            QCOMPARE(conversions.at(i).quality, 100 - 4 * i);
    }

    void qualityLadderEndsWithDefault()
    {
        // No result can be as small as -1 bytes, so the search runs through all 26 steps from 100
        // down to 0 and then makes a last call with -1. That last result is returned even though
        // it does not meet the limit either.
        const QByteArray bytes = Utilities::getImageByteArrayData("Keyvane[Q48]", QImage(), -1);
        QCOMPARE(conversions.size(), 27);
        QCOMPARE(conversions.at(25).quality, 0);
        QCOMPARE(conversions.last().quality, -1);
        QCOMPARE(bytes.size(), 7);
    }

    void firstConversionFits()
    {
        // Quality 100 yields exactly 10000 bytes, so this also pins the limit as inclusive.
        Utilities::getImageByteArrayData("Keyvane[Q48]", QImage(), 10000);
        QCOMPARE(conversions.size(), 1);
        QCOMPARE(conversions.first().quality, 100);
    }

    void encodingParameters_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<double>("angle");
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<bool>("flags");

        // The angle comes from the stored setting, which init() has wiped, so it is 0 here. In
        // this table it is the one row that expects both flags set.
        QTest::newRow("user angle row") << "Vorsk-Wb8" << 0.0 << false << true;
        QTest::newRow("270 row") << "Keyvane[Q48S]" << 270.0 << true << false;
        QTest::newRow("270 row, seven") << "Tz286R_Q48SY7" << 270.0 << true << false;
        QTest::newRow("90 row") << "Vorsk-Wb5 " << 90.0 << true << false;
        // Angle and rotate are independent: this model asks for a rotation of 0 degrees, whereas
        // the unknown model below has the same angle with rotate off.
        QTest::newRow("0 row") << "LP-6" << 0.0 << true << false;
        QTest::newRow("180 row") << "Jm46" << 180.0 << true << false;
        QTest::newRow("direction row") << "UX39Gd4" << 0.0 << true << false;
        // No firmware flag is set in this test; firmwareFlag() covers how this model changes once
        // it is.
        QTest::newRow("firmware row") << "GalvennVt9" << 0.0 << false << false;
        QTest::newRow("other") << "Vorsk-Wb5" << 0.0 << false << false;
        QTest::newRow("unknown") << "UnknownDevice" << 0.0 << false << false;
    }

    void encodingParameters()
    {
        QFETCH(QString, model);
        QFETCH(double, angle);
        QFETCH(bool, rotate);
        QFETCH(bool, flags);
        // The first attempt yields 10000 bytes, far below this limit, so there is exactly one
        // recorded call to inspect.
        Utilities::getImageByteArrayData(model, QImage(), 100000);
        QCOMPARE(conversions.size(), 1);
        const Conversion &c = conversions.first();
        QCOMPARE(c.angle, angle);
        QCOMPARE(c.rotate, rotate);
        QCOMPARE(c.flag6, flags);
        QCOMPARE(c.flag7, flags);
    }

    void userAngle_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("rotate");
        QTest::newRow("90") << 90 << true;
        QTest::newRow("0") << 0 << false;
        // A negative angle still reaches the encoder as stored, but rotate stays off.
        QTest::newRow("-90") << -90 << false;
    }

    void userAngle()
    {
        QFETCH(int, stored);
        QFETCH(bool, rotate);
        QVERIFY(Utilities::saveRotationAngle(stored));
        Utilities::getImageByteArrayData("Keyvane[Q48Y6]", QImage(), 100000);
        QCOMPARE(conversions.first().angle, double(stored));
        QCOMPARE(conversions.first().rotate, rotate);
    }

    void direction_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("angle");
        QTest::newRow("absent") << QVariant() << 0.0;
        QTest::newRow("0") << QVariant(0) << 0.0;
        QTest::newRow("1") << QVariant(1) << 180.0;
        // Values other than 1 turn the picture too, so the setting is not compared with 1 alone.
        QTest::newRow("5") << QVariant(5) << 180.0;
    }

    void direction()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, angle);
        // The "absent" row must leave the key unwritten, so that the default is tested and not a
        // stored invalid value.
        if (stored.isValid())
            KVTest::storeSetting("Direction", stored);
        Utilities::getImageByteArrayData("UX39Gd4", QImage(), 100000);
        QCOMPARE(conversions.first().angle, angle);
        QCOMPARE(conversions.first().rotate, true);
    }

    void firmwareFlag()
    {
        const QStringList family = {"Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9"};
        // The three models share one flag, kept under "Keyvane[Q275H]". Setting it under another
        // family name adds an entry but leaves sizes and turns as they were.
        Utilities::setFirmwareFlag("GalvennVt9", true);
        for (const QString &model : family) {
            QCOMPARE(Utilities::getDeviceSize(model, "Keypad", kInvalid), QSize(70, 70));
            // The list must be emptied for each model, or first() would keep returning the call
            // made for the first one.
            conversions.clear();
            Utilities::getImageByteArrayData(model, QImage(), 100000);
            QCOMPARE(conversions.first().angle, 0.0);
            QCOMPARE(conversions.first().rotate, false);
        }
        // Reading adds no entry.
        QCOMPARE(Utilities::Dev_firmware_Ver.size(), 1);
        // A lookup that inserted a default for a missing key, as operator[] on a non-const map
        // does, would fail here.
        QVERIFY(!Utilities::Dev_firmware_Ver.contains("Keyvane[Q275H]"));

        // Now the whole family switches together: 70x70 becomes 64x64, and no turn becomes a turn
        // by 270 degrees.
        Utilities::setFirmwareFlag("Keyvane[Q275H]", true);
        for (const QString &model : family) {
            QCOMPARE(Utilities::getDeviceSize(model, "Keypad", kInvalid), QSize(64, 64));
            conversions.clear();
            Utilities::getImageByteArrayData(model, QImage(), 100000);
            QCOMPARE(conversions.first().angle, 270.0);
            QCOMPARE(conversions.first().rotate, true);
        }
    }

    void firmwareFlagFromThreads()
    {
        // Readers on worker threads while the flag changes.
        QFuture<void> readers = QtConcurrent::run([] {
            for (int i = 0; i < 2000; ++i)
                Utilities::getDeviceSize("GalvennVt9", "Keypad", QSize());
        });
        for (int i = 0; i < 2000; ++i)
            Utilities::setFirmwareFlag("Keyvane[Q275H]", i % 2);
        // The map is read directly in the next line, so the worker has to be done first. The size
        // it returned is not compared, since it depends on how the two loops interleave. One key
        // is written, so one entry remains.
        readers.waitForFinished();
        QCOMPARE(Utilities::Dev_firmware_Ver.size(), 1);
    }

    void secondEncoder_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("calls");
        QTest::addColumn<double>("angle");
        QTest::newRow("other model") << "Keyvane[Q48]" << 1 << 0 << 0.0;
        // For this model direction 1 alone turns by 270 degrees; 0 and 2 both give 0, and rotate
        // is on in all three rows.
        QTest::newRow("LOMENDI 1") << "LOMENDI" << 1 << 1 << 270.0;
        QTest::newRow("LOMENDI 0") << "LOMENDI" << 0 << 1 << 0.0;
        QTest::newRow("LOMENDI 2") << "LOMENDI" << 2 << 1 << 0.0;
    }

    void secondEncoder()
    {
        QFETCH(QString, model);
        QFETCH(int, direction);
        QFETCH(int, calls);
        QFETCH(double, angle);
        const QByteArray bytes = Utilities::getImageByteArrayDataFormat(model, QImage(), direction, 100000);
        QCOMPARE(conversions.size(), calls);
        // Other models get an empty result without the encoder being called, so there is no
        // recorded call to look at.
        if (calls == 0) {
            QVERIFY(bytes.isEmpty());
            return;
        }
        QCOMPARE(conversions.first().angle, angle);
        QCOMPARE(conversions.first().rotate, true);
        QCOMPARE(conversions.first().flag6, false);
        QCOMPARE(conversions.first().flag7, false);
    }

    void realEncoderFitsLimit()
    {
        // Undoes what init() installed, so that real JPEG data is produced.
        Utilities::setImageEncoderForTesting({});
        QImage image(112, 112, QImage::Format_RGB32);
        // Fast changing colours compress badly, which makes the limit matter more than a plain
        // picture would.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 2 % 256));
        const QByteArray bytes = Utilities::getImageByteArrayData("Vorsk-Wb8", image, 9000);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes.size() <= 9000);
        // JPEG data starts with the bytes FF D8.
        QVERIFY(bytes.startsWith("\xff\xd8"));
        QImage decoded;
        QVERIFY(decoded.loadFromData(bytes, "JPG"));
        QCOMPARE(decoded.size(), QSize(112, 112));
    }

    // A picture encoded before is answered from what was kept, and only a
    // picture equal to it in every pixel and in its metadata, for the same
    // limit and turn, gets that answer.
    void keptEncodingsAnswerOnlyTheSamePicture_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing") << "";
        QTest::newRow("one pixel") << "pixel";
        QTest::newRow("resolution") << "resolution";
        QTest::newRow("text") << "text";
        QTest::newRow("smaller limit") << "limit";
        QTest::newRow("turned by the user") << "angle";
    }

    void keptEncodingsAnswerOnlyTheSamePicture()
    {
        QFETCH(QString, change);
        Utilities::setImageEncoderForTesting({});
        // A model whose pictures go out as they are, and one turned by the setting.
        const QString model = change == "angle" ? QStringLiteral("Vorsk-Wb8") : QStringLiteral("Keyvane[Q48]");
        QImage image(100, 100, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 2 % 256));
        const QByteArray first = Utilities::getImageByteArrayData(model, image, 9000);
        QVERIFY(first.startsWith("\xff\xd8"));

        // copy() gives the second picture its own pixel buffer, so a match has to come from equal
        // content and not from shared data.
        QImage second = image.copy();
        int limit = 9000;
        // Each change must alter the encoded bytes, as the end of the test demands different
        // results. A limit one byte below the first result, for instance, rules that result out
        // and forces another quality.
        if (change == "pixel")
            second.setPixel(50, 50, qRgb(255, 255, 255));
        else if (change == "resolution")
            second.setDotsPerMeterX(second.dotsPerMeterX() * 2);
        else if (change == "text")
            second.setText("Description", "other");
        else if (change == "limit")
            limit = first.size() - 1;
        else if (change == "angle")
            KVTest::storeSetting("RotationAngle/angle", 90);
        const QByteArray again = Utilities::getImageByteArrayData(model, second, limit);

        // What the encoder makes of the second picture with nothing kept.
        Utilities::setImageEncoderForTesting({});
        // Setting the encoder again above makes this call encode afresh. The order matters: the
        // kept answer has to be fetched before that, or two fresh encodings would be compared.
        QCOMPARE(again, Utilities::getImageByteArrayData(model, second, limit));
        if (change.isEmpty())
            QCOMPARE(again, first);
        else
            QVERIFY(again != first);
    }

    void writeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.bin");
        writeByteArrayToFile(path, QByteArray("longer content"));
        // The shorter second write must truncate the file; overwriting in place would leave
        // "abcger content".
        writeByteArrayToFile(path, QByteArray("abc"));
        QCOMPARE(KVTest::readFile(path), QByteArray("abc"));

        // The expected warning has to be announced before the call that prints it, and the test
        // fails if it never appears. The missing folder is not created by the write.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QString("无法打开文件写入: \"%1\"").arg(dir.filePath("missing/out.bin"))));
        writeByteArrayToFile(dir.filePath("missing/out.bin"), QByteArray("abc"));
    }
};

KV_TEST_MAIN(TestKeyImages)
#include "tst_keyimages.moc"
