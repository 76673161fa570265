/*
 * Exercises the GIF upload window and the animated GIF label against a simulated keypad. Generated
 * GIFs of plain-coloured frames go in at the window's path field or straight into the label; the
 * results are read back from the records the keypad kept, the signals the device sent, or the
 * pixmap on show. Every test starts with a newly attached keypad and a new window, and a window
 * test must hand over the device before it can upload. Transfers run on the device's write thread,
 * so those tests wait for a signal or a later record before judging the outcome.
 */
#include "canvas/KVGifDisplayLabel.h"
#include "canvas/KVGifDisplayUpdateWindow.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualKeypad.h"
#include "Fixtures.h"
#include "GifWriter.h"
#include "AttachedKeypad.h"
#include "FileChooser.h"
#include "KVTest.h"
#include "ManualClock.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {

// Gives each frame a hue of its own, so a pixel tells which frame it came from. Steps of 23
// degrees repeat only after 360 frames: frame 0 is hue 0, frame 16 wraps to 368 % 360 = 8, frame
// 29 is 307.
QColor frameColour(int index)
{
    return QColor::fromHsv((index * 23) % 360, 255, 255);
}

// Returns the path of the written file, or an empty string if writing failed. The delay is in
// hundredths of a second, the GIF unit, so the default 5 means 50 ms per frame.
QString writeGif(const QString &name, int frames, QSize size, int delayCs = 5)
{
    GifWriter writer;
    for (int i = 0; i < frames; ++i) {
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(frameColour(i));
        writer.addFrame(frame, delayCs);
    }
    const QString path = KVTest::homeFolder() + "/gifs/" + name;
    return KVTest::writeFile(path, writer.encode()) ? path : QString();
}

// The 16-bit 5-6-5 pixel a colour becomes on the device.
quint16 rgb565(const QColor &colour)
{
    // Keeps the top 5, 6 and 5 bits of the channels. Frame 0 is pure red, 255 >> 3 = 31, which
    // gives 31 << 11 = 0xF800.
    return quint16(((colour.red() >> 3) << 11) | ((colour.green() >> 2) << 5) | (colour.blue() >> 3));
}

// Reads the low byte first: the bytes 00 F8 give 0xF800. The casts to quint8 stop a byte above
// 0x7F from being sign-extended into the other half.
quint16 pixelAt(const QByteArray &bytes, qint64 offset)
{
    return quint16(quint8(bytes.at(offset)) | (quint8(bytes.at(offset + 1)) << 8));
}

// Samples the centre of the label's pixmap, which stands for the whole frame because frames are
// one flat colour. A label without a pixmap yields an invalid colour.
QColor shownColour(const QLabel &label)
{
    const QPixmap pixmap = label.pixmap();
    if (pixmap.isNull())
        return QColor();
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Allows a difference of 8 per channel. Invalid colours never match, not even each other, so an
// empty label fails the check instead of passing as black.
bool sameColour(const QColor &a, const QColor &b)
{
    return a.isValid() && b.isValid() && qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8
        && qAbs(a.blue() - b.blue()) <= 8;
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each one and around
// each row of a _data table.
class TestGifWindow : public QObject
{
    Q_OBJECT

    KVTest::AttachedKeypad pad;
    // Declared after pad, so it is also destroyed before the device it was given.
    std::unique_ptr<KVGifDisplayUpdateWindow> window;

    QLineEdit *pathEdit() const { return window->findChild<QLineEdit *>(); }
    QProgressBar *bar() const { return window->findChild<QProgressBar *>(); }
    // The upload button is found by elimination: the first button not named selectGifButton.
    // Another button added to the window could be returned here instead.
    QPushButton *uploadButton() const
    {
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->objectName() != QLatin1String("selectGifButton"))
                return button;
        }
        return nullptr;
    }
    QLabel *statusLabel() const
    {
        // The label beside the bar, the only one without fixed width.
        for (QLabel *label : window->findChildren<QLabel *>()) {
            // A label with either of these sizes is passed over, so changing the window's layout
            // sizes can change which label is found.
            if (label->minimumWidth() != 80 && label->maximumHeight() != 30)
                return label;
        }
        return nullptr;
    }
    // Keeps the animation records (type 4) and finish commands in the order the keypad got them.
    // Other records, such as the clear command used as a marker below, are left out so that counts
    // cover transfers only.
    QList<ImageStruct> transferRecords() const
    {
        QList<ImageStruct> out;
        for (const ImageStruct &record : pad.keypad->records()) {
            if (record.type == 4 || record.type == KVDevice::FinishCommand)
                out.append(record);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        // The tests compare titles, tips and messages with English strings.
        KVTest::useEnglishTexts();
    }

    void init()
    {
        QVERIFY(pad.attach(0x1200, 0x4100, "GIF0001"));
        window = std::make_unique<KVGifDisplayUpdateWindow>(nullptr);
        // Checks the lookups once here, so the tests can use the returned pointers without testing
        // for null.
        QVERIFY(pathEdit() && bar() && uploadButton() && statusLabel());
    }

    void cleanup()
    {
        // Drops any dialog runner so that it can't carry over into the next test. The window goes
        // before the pad because it may still hold the device pointer.
        KVKeyInteraction::setDialogRunner({});
        window.reset();
        pad.release();
    }

    void windowFrame()
    {
        QCOMPARE(window->windowTitle(), QString("Edit Gif"));
        QCOMPARE(window->size(), QSize(480, 160));
        QVERIFY(window->isWindow());
        QVERIFY(!window->isVisible());
        QVERIFY(window->testAttribute(Qt::WA_ShowModal));
        QCOMPARE(pathEdit()->placeholderText(), QString("Please Enter The Path Of The GIF That Needs To Be Updated"));
        QCOMPARE(uploadButton()->text(), QString("Update Gif"));
        QCOMPARE(bar()->maximum(), 100);
        QCOMPARE(bar()->value(), 0);
    }

    // An empty path stops the upload with the window's own text; the window
    // stays usable.
    void emptyPathSendsNothing()
    {
        window->setCurrentDevice(pad.device.get());
        window->show();
        uploadButton()->click();
        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QString("Please Enter The Path Of The GIF That Needs To Be Updated"));
        QVERIFY(transferRecords().isEmpty());
        QVERIFY(window->isVisible() && uploadButton()->isEnabled());
    }

    // An accepted GIF goes out as one animation record followed by the
    // finish command; frames beyond 30 are dropped with a note.
    void queuesOneAnimationRecord_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("frameNote");

        // The first two rows sit on either side of the limit: 30 frames pass without a note, 31
        // are cut to 30 with one. The third uses another model with a larger picture.
        QTest::newRow("30 frames") << "Keyvane[Q46H]" << QSize(320, 240) << 30 << 30 << false;
        QTest::newRow("31 frames") << "Keyvane[Q275H]" << QSize(320, 240) << 31 << 30 << true;
        QTest::newRow("480 x 320 model") << "Gm8" << QSize(480, 320) << 3 << 3 << false;
    }

    void queuesOneAnimationRecord()
    {
        QFETCH(QString, model);
        QFETCH(QSize, size);
        QFETCH(int, frames);
        QFETCH(int, sent);
        QFETCH(bool, frameNote);

        const QString path = writeGif("upload.gif", frames, size);
        QVERIFY(!path.isEmpty());
        // The model is saved before the upload, and each row's picture size goes with its model.
        QVERIFY(Utilities::saveCurrentDevice(model));
        window->setCurrentDevice(pad.device.get());
        window->show();
        pathEdit()->setText(path);
        // Set up before the click so that a quick transfer can't finish unnoticed.
        QSignalSpy done(pad.device.get(), &KVDevice::sigLogoUploaded);

        uploadButton()->click();

        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), frameNote ? 1 : 0);
        if (frameNote) {
            QCOMPARE(boxes[0].kind, QString("Information"));
            QCOMPARE(boxes[0].title, QString("Tips"));
            QCOMPARE(boxes[0].text, QString("If the number of frames of the GIF is greater than 30, the expected "
                                            "display effect may not be achieved"));
        }
        // The records are complete only once the device reports the end, so they are read after
        // this wait.
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
        const QList<ImageStruct> records = transferRecords();
        QCOMPARE(records.size(), 2);
        const ImageStruct &animation = records.at(0);
        QCOMPARE(animation.type, 4);
        QCOMPARE(animation.location, 1);
        QCOMPARE(animation.flag, false);
        QCOMPARE(animation.parameter5, 5242880);
        QVERIFY(animation.rect.isNull());
        QCOMPARE(records.at(1), pad.device->getFinishCommand());

        // 16-bit pixels, frame after frame, in the file's order.
        const qint64 frameBytes = qint64(size.width()) * size.height() * 2;
        // At 320 x 240 a frame takes 153600 bytes, so 30 frames make 4608000. The 31-frame row
        // must give the same total, which shows that the extra frame was not sent.
        QCOMPARE(animation.imageData.size(), frameBytes * sent);
        // The first and last frames are enough to show order and cut-off. Half a frame in is the
        // start of the middle row, for instance byte 76800, row 120 at 640 bytes a row.
        for (int i : {0, sent - 1})
            QCOMPARE(pixelAt(animation.imageData, frameBytes * i + frameBytes / 2), rgb565(frameColour(i)));
        // The bar ran to the end and the window is usable again.
        QTRY_COMPARE(bar()->value(), bar()->maximum());
        // Progress is counted in bytes: the maximum is now the payload size, no longer the 100 of
        // a new window.
        QCOMPARE(bar()->maximum(), int(animation.imageData.size()));
        QVERIFY(uploadButton()->isEnabled() && pathEdit()->isEnabled());
    }

    // Closing lets go of the device. The signals are emitted by hand afterwards, and a connection
    // still in place would move the bar to 40.
    void closedWindowHearsNoReports()
    {
        window->setCurrentDevice(pad.device.get());
        window->show();
        window->close();
        QVERIFY(!window->getCurrentDevice());
        emit pad.device->sigSetUploadProgressMaxSize(100);
        emit pad.device->sigUpdateLogoUploadProgress(40);
        QCOMPARE(bar()->value(), 0);
        QVERIFY(uploadButton()->isEnabled());
    }

    // Closing the window before the transfer ends cancels it on the device.
    void closingCancelsTheTransfer()
    {
        const QString path = writeGif("cancel.gif", 2, {320, 240});
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q46H]"));
        // Slows the transfer so that close() comes while it is still under way.
        pad.keypad->setTransferDelay(300);
        window->setCurrentDevice(pad.device.get());
        window->show();
        pathEdit()->setText(path);
        QSignalSpy done(pad.device.get(), &KVDevice::sigLogoUploaded);
        uploadButton()->click();
        window->close();

        // The write thread works in order: once this arrives, the transfer is over.
        pad.keypad->setTransferDelay(0);
        pad.device->addClearCommand(7);
        // The size is tested first because last() must not be called on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(pad.keypad->records().size() > 0 && pad.keypad->records().last().type == KVDevice::ClearCommand,
                                 10000);
        // As the clear command was queued later and has arrived, an empty list here means
        // cancelled, not merely late.
        QVERIFY(transferRecords().isEmpty());
        QCOMPARE(done.size(), 0);
    }

    // A finished transfer is not cancelled on close: a transfer queued next
    // by someone else still runs.
    void closingAfterFinishKeepsLaterTransfers()
    {
        window->setCurrentDevice(pad.device.get());
        window->show();
        // These two signals take the window through the start and end of a transfer without
        // sending anything.
        emit pad.device->sigSetUploadProgressMaxSize(100);
        emit pad.device->sigLogoUploaded();

        // The delay keeps the next transfer running when the window closes, which is when a wrong
        // cancel would hit it.
        pad.keypad->setTransferDelay(200);
        ImageStruct record;
        record.type = 4;
        record.location = 1;
        record.imageData = QByteArray(64, 'x');
        // Created after the signal emitted by hand above, so it counts only the real transfer's
        // end.
        QSignalSpy done(pad.device.get(), &KVDevice::sigLogoUploaded);
        pad.device->appendSendData(QList<ImageStruct>{record, pad.device->getFinishCommand()}, false);
        window->close();
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
        QCOMPARE(transferRecords().size(), 2);
    }

    void selectsFile()
    {
        const QString path = writeGif("chosen/pick.gif", 1, {320, 240});
        window->show();
        KVTest::FileChooserSeen seen;
        // The answer has to be in place before the click, which opens the chooser.
        KVTest::answerFileChoosers(&seen, path);
        QPushButton *select = window->findChild<QPushButton *>("selectGifButton");
        QVERIFY(select);
        QCOMPARE(select->toolTip(), QString("Select Gif"));
        select->click();

        QCOMPARE(seen.title, QString("Select Gif"));
        QCOMPARE(seen.filter, QString("Image ( *.gif )"));
        QCOMPARE(pathEdit()->text(), path);
    }

    // ---- The label ---------------------------------------------------------

    void labelTakesOnlyGifSources_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("animation");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("gif") << "shown.gif" << true << true;
        // A valid animation, refused for its name alone: the ending is matched with case. The last
        // row is the reverse, a good name with content that can't be decoded.
        QTest::newRow("ending in capitals") << "SHOWN.GIF" << true << false;
        QTest::newRow("other ending") << "shown.png" << true << false;
        QTest::newRow("not an animation") << "broken.gif" << false << false;
    }

    void labelTakesOnlyGifSources()
    {
        QFETCH(QString, name);
        QFETCH(bool, animation);
        QFETCH(bool, accepted);

        const QString path = animation ? writeGif(name, 2, {40, 30}) : KVTest::homeFolder() + "/gifs/" + name;
        if (!animation)
            QVERIFY(KVTest::writeFile(path, "GIF89a nonsense"));
        KVGifDisplayLabel label;
        // Setting a pixmap on a QLabel clears its text, so text that survives shows that a refused
        // source left the label untouched.
        label.setText("notes");
        QCOMPARE(label.setGifSource(path), accepted);
        if (accepted) {
            QVERIFY(sameColour(shownColour(label), frameColour(0)));
        } else {
            QVERIFY(label.pixmap().isNull());
            QCOMPARE(label.text(), QString("notes"));
        }
    }

    // The label shows the first picture at once, then plays the decoded frames in a loop.
    void labelPlaysFramesInALoop()
    {
        // Timers run on this clock, so frames change only when the test advances it. The delay of
        // 8 hundredths makes one step 80 ms.
        KVTest::ManualClock clock;
        const QString path = writeGif("loop.gif", 3, {40, 30}, 8);
        KVGifDisplayLabel label;
        QVERIFY(label.setGifSource(path));
        QVERIFY(sameColour(shownColour(label), frameColour(0)));

        // The timer starts once the worker's frames arrive: frame 0, then 1.
        QTRY_VERIFY_WITH_TIMEOUT(clock.pendingTimers() > 0, 10000);
        // The first tick shows frame 0 again, so the first picture stays until the second tick.
        clock.advance(80);
        QVERIFY(sameColour(shownColour(label), frameColour(0)));
        // After frame 2 the loop returns to 0. Each step advances exactly one frame delay.
        for (int expected : {1, 2, 0, 1}) {
            clock.advance(80);
            QVERIFY2(sameColour(shownColour(label), frameColour(expected)), qPrintable(QString::number(expected)));
        }
        label.stopDisplay();
        QVERIFY(label.pixmap().isNull());
        // 500 ms covers six frame delays, so a timer left running would have put a picture back.
        clock.advance(500);
        QVERIFY(label.pixmap().isNull());
    }

    // With an interval of 0, startDisplay() starts no timer and shows no picture. Given 40, the
    // label still waits for startDisplay(), and the first tick then shows the first frame.
    void labelWithoutIntervalStaysStill()
    {
        KVTest::ManualClock clock;
        KVGifDisplayLabel label;
        GifInfo info;
        for (int i = 0; i < 3; ++i) {
            QImage frame(10, 10, QImage::Format_RGB32);
            // Offset by 5 so that the expected colour, hue 115, differs from the red that starts
            // the generated files.
            frame.fill(frameColour(i + 5));
            info.frames.append(frame);
        }
        info.interval = 0;
        label.setGifInfo(info);
        label.startDisplay();
        QCOMPARE(clock.pendingTimers(), 0);
        clock.advance(1000);
        QVERIFY(label.pixmap().isNull());

        info.interval = 40;
        label.setGifInfo(info);
        QCOMPARE(clock.pendingTimers(), 0);
        label.startDisplay();
        clock.advance(40);
        QVERIFY(sameColour(shownColour(label), frameColour(5)));
    }
};

// The moc file is included after this because the Q_OBJECT class is defined in a source file, not
// a header.
KV_TEST_MAIN(TestGifWindow)
#include "tst_gifwindow.moc"
