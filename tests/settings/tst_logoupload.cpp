/*
 * Drives KVLogoUploader::changedLogo() from the file chooser to the records that arrive at a
 * virtual keypad. A test first saves a model name and a firmware version, writes a picture or GIF,
 * and scripts the chooser's answer. It then calls run() and compares message boxes, the progress
 * callback and the keypad's records and requests. The order matters, because the chooser is
 * answered inside run() while the records arrive later and have to be waited for. One test object
 * serves all rows, so the fixture state is rebuilt before each of them.
 */
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/KVGIFTool.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualKeypad.h"
#include "settings/KVLogoUploader.h"
#include "Fixtures.h"
#include "GifWriter.h"
#include "AttachedKeypad.h"
#include "KVTest.h"

#include <QFileDialog>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>

#include <memory>

namespace {

// A picture with a distinct colour in each quadrant, so that rotations and
// flips change the converted bytes.
QImage quadrants(const QSize &size)
{
    // QImage leaves its pixels uninitialised here, so the four rectangles must cover the whole
    // area. The right and lower ones take the remainder of an odd side: a height of 479 gives h =
    // 239 above and 240 below.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
    painter.fillRect(w, 0, size.width() - w, h, QColor(30, 200, 30));
    painter.fillRect(0, h, w, size.height() - h, QColor(30, 30, 220));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(230, 230, 40));
    return image;
}

// Returns an empty string when saving fails. QImage::save() picks the file format from the suffix
// in the name, and the name may contain a subfolder, which is created first.
QString writePicture(const QString &name, const QSize &size)
{
    const QString path = KVTest::homeFolder() + "/pictures/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return quadrants(size).save(path) ? path : QString();
}

// Gives each frame one flat colour whose hue moves on by 37 degrees, wrapped at 360: frames 0, 1
// and 2 get 0, 37 and 74, and frame 10 gets 10. Neighbouring frames therefore differ clearly,
// which lets a test notice swapped or repeated frames.
QString writeGif(const QString &name, int frames, const QSize &size)
{
    GifWriter writer;
    for (int i = 0; i < frames; ++i) {
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(QColor::fromHsv((i * 37) % 360, 200, 230));
        writer.addFrame(frame, 5);
    }
    const QString path = KVTest::homeFolder() + "/pictures/" + name;
    return KVTest::writeFile(path, writer.encode()) ? path : QString();
}

// Reduces the records to names, so that a single comparison checks their number and their order
// and prints readable text when it fails.
QStringList kinds(const QList<ImageStruct> &records)
{
    QStringList names;
    for (const ImageStruct &record : records)
        names << VirtualKeypad::kindName(record.type);
    return names;
}

// Compares per channel, because the colours have been through a GIF palette and JPEG compression
// and rarely match exactly. A difference of 24 in one channel still passes, 25 does not.
bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestLogoUpload : public QObject
{
    Q_OBJECT

    KVTest::AttachedKeypad pad;
    // Only handed to changedLogo() as its parent widget; it is not shown here.
    QWidget window;

    // What the file chooser was asked and answered.
    QString chooserTitle;
    // The chooser's name filters joined with ";;", so one string covers them all.
    QString chooserFilter;
    QString chooserFolder;
    int choosers = 0;
    // When the upload dialog was asked for: the model, the serial number,
    // what the keypad had received and been asked by then.
    QStringList progressCalls;
    // Stays at -1 until the progress callback runs, which keeps "never called" apart from "called
    // with no records yet".
    int recordsAtProgress = -1;
    QStringList requestsAtProgress;

    // Scripts the next file chooser: a path is selected and accepted, an empty path cancels.
    // Dialogs of another kind are rejected without being counted. The path is captured by value
    // because the lambda runs later, inside run().
    void choose(const QString &path)
    {
        KVKeyInteraction::setDialogRunner([this, path](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            ++choosers;
            chooserTitle = files->windowTitle();
            chooserFilter = files->nameFilters().join(";;");
            // Read before selectFile(), which moves the dialog to the folder of an absolute path
            // and would hide the folder it was opened in.
            chooserFolder = files->directory().absolutePath();
            if (path.isEmpty())
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        });
    }

    // Starts the upload and takes a snapshot inside the progress callback. Records keep arriving
    // afterwards, so only values copied at that moment can show what had happened before the
    // callback. Model and serial are joined with a bar; an empty serial gives "GW84|".
    void run(KVDevice *target)
    {
        KVLogoUploader::changedLogo(&window, target, [this](const QString &model, const QString &serial) {
            progressCalls << model + "|" + serial;
            recordsAtProgress = int(pad.keypad->records().size());
            requestsAtProgress = pad.keypad->requests();
        });
    }

    // Must run before run(), once init() has attached the keypad. A failing QVERIFY returns from
    // this helper only: the failure is recorded and the calling test carries on.
    void useModel(const QString &model, const QString &firmware)
    {
        QVERIFY(Utilities::saveCurrentDevice(model));
        pad.keypad->setFirmwareVersion(firmware);
    }

    // The keypad's records once the queued upload has gone through.
    QList<ImageStruct> delivered(int count)
    {
        // QTRY_COMPARE leaves its function with a plain return, which a function with a result
        // cannot do, hence the lambda. After a timeout the records present so far are still
        // returned, so callers compare the kinds before they index into the list.
        [&] { QTRY_COMPARE(pad.keypad->records().size(), count); }();
        return pad.keypad->records();
    }

    // Builds the expected refusal text with width first: 272 by 480 ends in "272*480!". An invalid
    // QSize yields "-1*-1!".
    QString logoRefusal(const QSize &size) const
    {
        return QString("Please make sure the image resolution is %1*%2!").arg(size.width()).arg(size.height());
    }

    // Nothing reached or was asked of the device.
    void verifyUntouched()
    {
        QVERIFY(progressCalls.isEmpty());
        // The absence of records cannot be waited for, so a clear command is queued as a marker.
        // If the upload had queued something earlier, the list would never consist of "clear"
        // alone and the wait would time out.
        pad.device->addClearCommand(9);
        QTRY_COMPARE(kinds(pad.keypad->records()), QStringList{"clear"});
        QCOMPARE(pad.keypad->requests(), QStringList());
    }

private slots:
    void initTestCase()
    {
        // The message texts below are compared literally, so the language is fixed once before the
        // first test.
        KVTest::useEnglishTexts();
    }

    void init()
    {
        // If this fails, QtTest skips the test function, so the tests can use pad.device and
        // pad.keypad without checking them.
        QVERIFY(pad.attach(0x1200, 0x4300, "LOGO001"));
        choosers = 0;
        chooserTitle.clear();
        chooserFilter.clear();
        chooserFolder.clear();
        progressCalls.clear();
        recordsAtProgress = -1;
        requestsAtProgress.clear();
        // The fileChooser rows change the remembered folder, so it goes back to the home folder
        // before each row.
        QVERIFY(Utilities::saveOpenFilePath(KVTest::homeFolder()));
    }

    void cleanup()
    {
        // Drops the lambda from choose(), so that a row which sets no runner cannot be answered
        // with the previous row's path.
        KVKeyInteraction::setDialogRunner({});
        pad.release();
    }

    void notConnected_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("no device") << false;
        QTest::newRow("closed device") << true;
    }

    void notConnected()
    {
        QFETCH(bool, open);
        useModel("Keyvane[Q48Y6]", "Y8.1");
        // The chooser would be answered with a picture of fitting size, so zero choosers at the
        // end shows that the connection is checked before a file is asked for.
        choose(writePicture("logo.png", {800, 480}));
        if (open)
            pad.device->closeHidDevice();
        // The rows cover both forms of "not connected": a null pointer, and a device object that
        // exists but has been closed.
        run(open ? pad.device.get() : nullptr);
        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, QString("Error"));
        QCOMPARE(boxes[0].title, QString("Tips"));
        QCOMPARE(boxes[0].text, QString("Make sure your device is connected!"));
        QCOMPARE(choosers, 0);
        QVERIFY(progressCalls.isEmpty());
        QVERIFY(pad.keypad->requests().isEmpty());
    }

    // GIFs are offered where animations may be sent; the chooser starts in
    // the remembered folder, and a choice remembers its folder.
    void fileChooser_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("filter");
        const QString still = "Image ( *.jpg *.jpeg *.png )";
        const QString animated = "Image ( *.jpg *.jpeg *.png *.gif )";
        // Either the firmware or the model is enough for the GIF filter: "Y8.2" brings it to a
        // model that lacks it with "KV1.0", and LP-5 has it with "KV1.0". The Y8 match is
        // case-sensitive.
        QTest::newRow("plain firmware") << "Keyvane[Q48Y6]" << "KV1.0" << false << still;
        QTest::newRow("Y8 firmware") << "Keyvane[Q48Y6]" << "Y8.2" << false << animated;
        QTest::newRow("y8 lower case") << "Keyvane[Q48Y6]" << "y8.2" << false << still;
        QTest::newRow("animation model") << "LP-5" << "KV1.0" << false << animated;
        QTest::newRow("cancelled") << "Keyvane[Q48Y6]" << "KV1.0" << true << still;
    }

    void fileChooser()
    {
        QFETCH(QString, model);
        QFETCH(QString, firmware);
        QFETCH(bool, cancel);
        QFETCH(QString, filter);
        useModel(model, firmware);
        // The picture has the model's exact logo size, so an accepted choice goes on to the
        // progress callback. It lies in its own subfolder, so the remembered folder visibly
        // changes.
        const QString path = writePicture("chosen/logo.png", KVLogoUploader::logoSize(model));
        choose(cancel ? QString() : path);
        run(pad.device.get());
        QCOMPARE(choosers, 1);
        QCOMPARE(chooserTitle, QString("Select a document"));
        QCOMPARE(chooserFilter, filter);
        QCOMPARE(chooserFolder, QDir(KVTest::homeFolder()).absolutePath());
        // Both sides pass through QDir, so a different spelling of the same folder, such as a
        // trailing slash, does not count as a difference.
        QCOMPARE(QDir(Utilities::getOpenFilePath()).absolutePath(),
                 QDir(cancel ? KVTest::homeFolder() : QFileInfo(path).absolutePath()).absolutePath());
        if (cancel) {
            QVERIFY(PlatformSimulation::instance()->messageBoxes().isEmpty());
            verifyUntouched();
        } else {
            QCOMPARE(progressCalls, QStringList{model + "|"});
        }
    }

    // A still picture of the logo size goes out as one logo record made as
    // the model's row of the conversion table says, after the wake-up and
    // before the finish command; the device is cleared first.
    void stillLogo_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("conversion"); // source, format, rotate, angle, flags
        QTest::addColumn<int>("location");
        QTest::addColumn<bool>("logoModel");

        // The conversion text is split at blanks and becomes the arguments of the expected call.
        // "file bgr 1 90 0 0" turns into imageToBin(path, Format_BGR888, true, 90.0, false,
        // false). "image" rows have no format word, and "pixmap" rows carry just rotate and angle.
        QTest::newRow("Keyvane[Q48]") << "Keyvane[Q48]" << QSize(800, 480) << "pixmap 0 0" << 0 << false;
        QTest::newRow("Q48Y7E") << "Q48Y7E" << QSize(800, 480) << "pixmap 1 180" << 0 << true;
        QTest::newRow("JolvikOne") << "JolvikOne" << QSize(800, 480) << "file bgr 0 0 1 1" << 1 << true;
        QTest::newRow("UX37Wb8Y8") << "UX37Wb8Y8" << QSize(800, 480) << "image 0 0 1 1" << 1 << true;
        QTest::newRow("PIRO") << "PIRO" << QSize(854, 480) << "file bgr 1 90 0 0" << 1 << true;
        QTest::newRow("GW84") << "GW84" << QSize(272, 480) << "file bgr 1 -270 0 0" << 1 << true;
        QTest::newRow("Vorsk-Wb7") << "Vorsk-Wb7" << QSize(480, 854) << "image 0 0 0 0" << 1 << true;
        QTest::newRow("TIB46") << "TIB46" << QSize(240, 320) << "image 1 180 0 0" << 1 << true;
        QTest::newRow("JQWQ64_GAVRIN") << "JQWQ64_GAVRIN" << QSize(480, 800) << "file bgr 0 0 0 0" << 1 << true;
        QTest::newRow("Vorsk-Wb5E") << "Vorsk-Wb5E" << QSize(320, 240) << "file rgb16 1 90 0 0" << 1 << true;
        // The location does not follow from the conversion: this row and the next share "image 1
        // 90 0 0" but expect 0 and 1. Both columns have to be filled in for a new model.
        QTest::newRow("Zt16RY8") << "Zt16RY8" << QSize(320, 240) << "image 1 90 0 0" << 0 << true;
        // The blank at the end belongs to the model name and must survive saving and reading back;
        // the callback is expected to report "Vorsk-Wb5 |".
        QTest::newRow("Vorsk-Wb5 with blank") << "Vorsk-Wb5 " << QSize(320, 240) << "image 1 90 0 0" << 1 << true;
        QTest::newRow("GW79") << "GW79" << QSize(320, 240) << "file rgb16 1 270 0 0" << 1 << true;
        QTest::newRow("UX409") << "UX409" << QSize(480, 854) << "file bgr 1 180 0 0" << 1 << true;
        QTest::newRow("LP-6") << "LP-6" << QSize(480, 854) << "file bgr 1 0 0 0" << 1 << true;
        QTest::newRow("Abrenna_Vt27") << "Abrenna_Vt27" << QSize(854, 480) << "file bgr 1 270 0 0" << 1 << true;
        QTest::newRow("UX402") << "UX402" << QSize(854, 480) << "file bgr 1 270 0 0" << 1 << true;
    }

    void stillLogo()
    {
        QFETCH(QString, model);
        QFETCH(QSize, size);
        QFETCH(QString, conversion);
        QFETCH(int, location);
        QFETCH(bool, logoModel);

        // Checked first, so that a changed logo size fails here with both sizes instead of later
        // as an unexpected refusal.
        QCOMPARE(KVLogoUploader::logoSize(model), size);
        useModel(model, "KV1.0");
        const QString path = writePicture("logo.png", size);
        choose(path);
        // Created before run(), so that an early signal is not missed.
        QSignalSpy done(pad.device.get(), &KVDevice::sigLogoUploaded);
        run(pad.device.get());

        QVERIFY(PlatformSimulation::instance()->messageBoxes().isEmpty());
        QCOMPARE(progressCalls, QStringList{model + "|"});
        // The dialog is asked for after the device was cleared, before anything is queued.
        QCOMPARE(recordsAtProgress, 0);
        // Models marked logoModel get an extra request ahead of the clearing; the list comparison
        // fixes that order too.
        const QStringList cleared = logoModel ? QStringList{"uploadLogoState 1 1", "clearAllData"}
                                              : QStringList{"clearAllData"};
        QCOMPARE(requestsAtProgress, cleared);

        const QList<ImageStruct> records = delivered(3);
        QCOMPARE(kinds(records), (QStringList{"wakeUpScreen", "logo", "finish"}));
        QTRY_COMPARE(done.size(), 1);
        const ImageStruct &logo = records[1];
        // The name "logo" was compared above; this pins the number behind it.
        QCOMPARE(logo.type, 2);
        QCOMPARE(logo.flag, false);
        QCOMPARE(logo.location, location);
        // Compared with a fresh ImageStruct, so the check means "left at its default" whatever
        // that default is.
        QCOMPARE(logo.parameter5, ImageStruct().parameter5);

        // The expected bytes come from the same conversion functions the project uses. The test
        // therefore proves that the right function and arguments were chosen for the model, not
        // that the conversion itself is correct.
        const QStringList c = conversion.split(' ');
        QByteArray expected;
        if (c[0] == "pixmap") {
            expected = DataFormatConversion::QPixmapToQByteArrayUseQBuffer(QPixmap(path), "JPG", 100, c[1] == "1",
                                                                           c[2].toDouble());
        } else if (c[0] == "image") {
            expected = DataFormatConversion::QImageToQByteArray(QImage(path), "JPG", 100, c[1] == "1",
                                                                c[2].toDouble(), c[3] == "1", c[4] == "1");
        } else {
            // Any format word other than "bgr" selects RGB16, so a misspelt row would compare
            // against the wrong format without a message.
            const QImage::Format format = c[1] == "bgr" ? QImage::Format_BGR888 : QImage::Format_RGB16;
            expected = DataFormatConversion::imageToBin(path, format, c[2] == "1", c[3].toDouble(), c[4] == "1",
                                                        c[5] == "1");
        }
        // Without this, a conversion failing on both sides would compare two empty arrays as
        // equal.
        QVERIFY(!expected.isEmpty());
        // Sizes come first because their mismatch prints two numbers; the byte comparison below
        // only says true or false.
        QCOMPARE(logo.imageData.size(), expected.size());
        QVERIFY(logo.imageData == expected);
        // Still the same list as at the callback: sending the records made no further requests.
        QCOMPARE(pad.keypad->requests(), cleared);
    }

    // Every refusal is decided before the device is touched: the message
    // names the size and nothing is cleared, asked or queued.
    void refusedLeavesDeviceAsItWas_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("file"); // name|w|h, a gif when the name ends so
        QTest::addColumn<QString>("message");

        QTest::newRow("one pixel off") << "Keyvane[Q48Y6]" << "KV1.0" << "a.png|800|479" << logoRefusal({800, 480});
        // Has the right sides in the wrong order, so a picture is not turned to make it fit.
        QTest::newRow("turned picture") << "GW84" << "KV1.0" << "a.png|480|272" << logoRefusal({272, 480});
        // A model without a logo size reports -1 by -1, which no picture can match, so even a
        // common size is refused.
        QTest::newRow("model without logo") << "Keyvane[Q15]" << "KV1.0" << "a.png|800|480" << logoRefusal({-1, -1});
        QTest::newRow("not a picture") << "Keyvane[Q48Y6]" << "KV1.0" << "a.png|0|0" << logoRefusal({800, 480});
        QTest::newRow("gif without animations is a still")
            << "Keyvane[Q48Y6]" << "KV1.0" << "a.gif|400|240" << logoRefusal({800, 480});
        // The next row shows that "a.gif" counts as an animation on this model. As one, 240 by 427
        // would be within the limit, but the capital suffix makes it a still, which must match 480
        // by 854 exactly.
        QTest::newRow("capital GIF is a still")
            << "Zt297" << "KV1.0" << "a.GIF|240|427" << logoRefusal({480, 854});
        // Exceeds the limit by one pixel in width only; the height of 854 is still allowed.
        QTest::newRow("animation too wide")
            << "Zt297" << "KV1.0" << "a.gif|481|854"
            << "Please make sure that the resolution of the GIF is less than or equal to 480*854!";
        QTest::newRow("animation too high on Y8")
            << "Keyvane[Q48Y6]" << "Y8.1" << "a.gif|800|481"
            << "Please make sure that the resolution of the GIF is less than or equal to 800*480!";
        // One byte more than 3 * 1024 * 1024 = 3145728. The 80 by 48 picture is small enough, so
        // the file size alone causes the refusal. The accepted side of this limit is a row of
        // framesOnY8Firmware.
        QTest::newRow("animation over the budget on Y8")
            << "Keyvane[Q48Y6]" << "Y8.1" << "a.gif|80|48|3145729" << "File size exceeds limit";
    }

    void refusedLeavesDeviceAsItWas()
    {
        QFETCH(QString, model);
        QFETCH(QString, firmware);
        QFETCH(QString, file);
        QFETCH(QString, message);

        useModel(model, firmware);
        const QStringList f = file.split('|');
        const QSize size(f[1].toInt(), f[2].toInt());
        QString path;
        // A size of 0 by 0 marks the row whose file holds plain text under a picture's name.
        if (size.isEmpty()) {
            path = KVTest::homeFolder() + "/pictures/" + f[0];
            QVERIFY(KVTest::writeFile(path, "no picture"));
        } else if (f[0].endsWith("gif", Qt::CaseInsensitive)) {
            path = writeGif(f[0], 2, size);
        } else {
            path = writePicture(f[0], size);
        }
        QVERIFY(!path.isEmpty());
        // Growing the file appends bytes behind the GIF data, which reaches the wanted file size
        // without changing the frames.
        if (f.size() > 3) {
            QFile padded(path);
            QVERIFY(padded.resize(f[3].toLongLong()));
        }
        choose(path);
        run(pad.device.get());

        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, QString("Information"));
        QCOMPARE(boxes[0].title, QString("Tips"));
        QCOMPARE(boxes[0].text, message);
        verifyUntouched();
    }

    // With Y8 firmware each frame goes out as its own JPEG record, numbered
    // from 1, the last one flagged; the dialog's maximum is their byte sum.
    // A smaller animation is centred on black.
    void framesOnY8Firmware_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("frames");
        QTest::addColumn<qint64>("fileSize"); // 0: as written
        QTest::newRow("logo size") << QSize(800, 480) << 3 << qint64(0);
        // Centring leaves (800 - 700) / 2 = 50 columns on the left and right and (480 - 470) / 2 =
        // 5 rows above and below.
        QTest::newRow("smaller, centred") << QSize(700, 470) << 2 << qint64(0);
        QTest::newRow("file of exactly the budget") << QSize(80, 48) << 1 << qint64(3145728);
    }

    void framesOnY8Firmware()
    {
        QFETCH(QSize, size);
        QFETCH(int, frames);
        QFETCH(qint64, fileSize);
        useModel("Keyvane[Q48Y6]", "Y8.3");
        const QString path = writeGif("anim.gif", frames, size);
        QVERIFY(!path.isEmpty());
        if (fileSize) {
            QFile padded(path);
            QVERIFY(padded.resize(fileSize));
        }
        choose(path);
        QList<int> maxima;
        // Connected before run(), since the first value may be emitted during that call and it is
        // the one compared at the end.
        connect(pad.device.get(), &KVDevice::sigSetUploadProgressMaxSize, this,
                [&maxima](int size) { maxima << size; }, Qt::DirectConnection);
        run(pad.device.get());
        QVERIFY(PlatformSimulation::instance()->messageBoxes().isEmpty());
        QCOMPARE(progressCalls.size(), 1);

        // The wake-up and the finish command surround the frames, so 3 frames make 5 records.
        const QList<ImageStruct> records = delivered(frames + 2);
        QStringList expectedKinds{"wakeUpScreen"};
        for (int i = 0; i < frames; ++i)
            expectedKinds << "animationFrame";
        expectedKinds << "finish";
        QCOMPARE(kinds(records), expectedKinds);
        // The colours are taken from the decoded file rather than from writeGif(), because the GIF
        // palette may already have shifted them.
        const QList<QImage> decoded = KVGIFTool::decodeGifInRealTime(path, false).frames;
        qint64 total = 0;
        // Record 0 is the wake-up, so frame i sits at records[i] but at decoded[i - 1].
        for (int i = 1; i <= frames; ++i) {
            const ImageStruct &record = records[i];
            QCOMPARE(record.type, 20);
            QCOMPARE(record.location, i);
            QCOMPARE(record.flag, i == frames);
            // The budget is shared evenly between the frames: with 3 frames each may take up to
            // 1048576 bytes.
            QVERIFY(record.imageData.size() <= 3145728 / frames);
            total += record.imageData.size();
            // The device turns the picture over; turn it back to look at it.
            const QImage shown = QImage::fromData(record.imageData, "JPG").mirrored(true, true);
            QCOMPARE(shown.size(), QSize(800, 480));
            // The centre of the source lands on the centre of the canvas: for 700 by 470, 50 + 350
            // = 400 and 5 + 235 = 240.
            const QColor colour = decoded[i - 1].pixelColor(size.width() / 2, size.height() / 2);
            QVERIFY(near(shown.pixelColor(400, 240), colour));
            const bool band = size != QSize(800, 480);
            // Row 1 and column 2 lie inside the black border of a smaller animation. At full size
            // the same points show the frame's colour, so neither may be near black.
            QCOMPARE(near(shown.pixelColor(400, 1), Qt::black), band);
            QCOMPARE(near(shown.pixelColor(2, 240), Qt::black), band);
        }
        // The first maximum is the operation's, the rest come from the transfer.
        QVERIFY(!maxima.isEmpty());
        QCOMPARE(qint64(maxima.first()), total);
    }

    // A ".gif" that holds no frame queues only the finish command, with no
    // bytes to follow.
    void emptyAnimationOnY8Firmware()
    {
        useModel("Keyvane[Q48Y6]", "Y8.3");
        const QString path = KVTest::homeFolder() + "/pictures/empty.gif";
        // Starts with the GIF signature but contains no frame, so the suffix leads to the
        // animation path and decoding yields nothing.
        QVERIFY(KVTest::writeFile(path, "GIF89a but nothing else"));
        choose(path);
        QList<int> maxima;
        connect(pad.device.get(), &KVDevice::sigSetUploadProgressMaxSize, this,
                [&maxima](int size) { maxima << size; }, Qt::DirectConnection);
        run(pad.device.get());
        QCOMPARE(kinds(delivered(2)), (QStringList{"wakeUpScreen", "finish"}));
        // The fallback of -1 separates a maximum that was never reported from a reported 0.
        QCOMPARE(maxima.value(0, -1), 0);
    }

    // Without Y8 firmware an animation model gets the whole animation as one
    // record; beyond 50 frames the user is told and 50 are sent.
    void wholeAnimation_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("note");
        QTest::newRow("logo size") << QSize(480, 854) << 2 << false;
        QTest::newRow("smaller") << QSize(100, 200) << 2 << false;
        // This row and the next sit on either side of the limit: 50 frames pass without a note, 51
        // bring it up.
        QTest::newRow("50 frames") << QSize(8, 8) << 50 << false;
        QTest::newRow("51 frames") << QSize(8, 8) << 51 << true;
    }

    void wholeAnimation()
    {
        QFETCH(QSize, size);
        QFETCH(int, frames);
        QFETCH(bool, note);
        useModel("Z-Orbit", "KV1.0");
        const QString path = writeGif("whole.gif", frames, size);
        choose(path);
        QSignalSpy tooLarge(pad.device.get(), &KVDevice::sigExceededLogoSizeLimit);
        run(pad.device.get());

        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), note ? 1 : 0);
        if (note) {
            QCOMPARE(boxes[0].kind, QString("Information"));
            QCOMPARE(boxes[0].text, QString("If the number of frames of the GIF is greater than 50, the expected "
                                            "display effect may not be achieved"));
        }
        // Also holds for 51 frames: the note informs the user but does not stop the upload.
        QCOMPARE(progressCalls, QStringList{"Z-Orbit|"});
        // The 50 and 51 frame rows end here, with the device's own signal instead of records. The
        // two-frame rows go on to the byte comparison.
        if (frames > 2) {
            // Fifty full-size frames are more than the device takes at once.
            QTRY_COMPARE(tooLarge.size(), 1);
            return;
        }
        const QList<ImageStruct> records = delivered(3);
        QCOMPARE(kinds(records), (QStringList{"wakeUpScreen", "animation", "finish"}));
        QCOMPARE(records[1].type, 4);
        QCOMPARE(records[1].location, 1);
        QCOMPARE(records[1].flag, false);
        // Centred frames of the logo size, encoded whole.
        QList<QImage> expectedFrames;
        // Rebuilds the frames as the uploader should have laid them out. A 100 by 200 frame goes
        // to x = (480 - 100) / 2 = 190 and y = (854 - 200) / 2 = 327; a frame of full size goes to
        // 0, 0.
        for (const QImage &frame : KVGIFTool::decodeGifInRealTime(path, false).frames) {
            QImage canvas(480, 854, frame.format());
            canvas.fill(Qt::black);
            QPainter painter(&canvas);
            painter.drawImage((480 - frame.width()) / 2, (854 - frame.height()) / 2, frame);
            painter.end();
            expectedFrames << canvas;
        }
        // Kept apart from frames, so that a count altered by the call would show in the comparison
        // after it.
        int count = frames;
        const QByteArray expected = DataFormatConversion::gifToBin(expectedFrames, count, QImage::Format_BGR888, false,
                                                                   true, 180.0, false, false);
        QCOMPARE(count, frames);
        QCOMPARE(records[1].imageData.size(), expected.size());
        QVERIFY(records[1].imageData == expected);
    }
};

KV_TEST_MAIN(TestLogoUpload)
#include "tst_logoupload.moc"
