/*
 * Drives KVUploadWindowForm inside a plain QWidget with a virtual keypad attached, both made anew
 * for each test. Its work is checked in stages: readyToUpload() judges the path, device and
 * picture; queueUpload() hands the record to the device; and between windowShown() and
 * windowClosed() the form turns the device's signals into bar, message and enabled state. The
 * tests call those two methods themselves, where a window would. Message boxes are read back from
 * the platform simulation and choosers get a prepared answer, so no test waits for a user.
 */
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/ImageStruct.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualKeypad.h"
#include "settings/KVUploadWindowForm.h"
#include "Fixtures.h"
#include "AttachedKeypad.h"
#include "FileChooser.h"
#include "KVTest.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>

#include <functional>
#include <memory>

namespace {

const QString kMissingPath = QStringLiteral("Enter the path");

// A plain picture of the size; only its size matters to the form.
QString writePicture(const QString &name, const QSize &size)
{
    // The name may hold a subfolder, which is created, and its suffix selects the image format. An
    // empty result means that the folder or the file could not be written.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = KVTest::homeFolder() + "/form/" + name;
    return QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path) ? path : QString();
}

} // namespace

// The form both picture upload windows are built on: its input checks, the
// transfer reports it follows while its window is shown, and the chooser.
class TestUploadWindowForm : public QObject
{
    Q_OBJECT

    KVTest::AttachedKeypad pad;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so resetting the window deletes it and leaves this pointer
    // stale until the next init().
    KVUploadWindowForm *form = nullptr;

    void verifyEnabled(bool enabled)
    {
        QCOMPARE(form->pathEdit->isEnabled(), enabled);
        QCOMPARE(form->uploadButton->isEnabled(), enabled);
    }

private slots:
    void initTestCase()
    {
        KVTest::useEnglishTexts();
    }

    void init()
    {
        QVERIFY(pad.attach(0x1200, 0x4500, "FRM0001"));
        window = std::make_unique<QWidget>();
        form = new KVUploadWindowForm(window.get(), {kMissingPath, "Select", "selectButton", "Upload", "uploadButton"},
                                      KVUploadWindowForm::row(false));
    }

    void cleanup()
    {
        // Cleared here and not in a test because a failed check returns from the test early, and a
        // leftover runner could answer the dialogs of later tests.
        KVKeyInteraction::setDialogRunner({});
        // The form may still be connected to the device, so it is destroyed with its window before
        // the device is released.
        window.reset();
        pad.release();
    }

    void layout()
    {
        QCOMPARE(form->pathEdit->placeholderText(), kMissingPath);
        QCOMPARE(form->selectButton->toolTip(), QString("Select"));
        QCOMPARE(form->selectButton->objectName(), QString("selectButton"));
        QCOMPARE(form->uploadButton->text(), QString("Upload"));
        QCOMPARE(form->uploadButton->objectName(), QString("uploadButton"));
        QCOMPARE(form->progressBar->maximum(), 100);
        QCOMPARE(form->progressBar->value(), 0);
        // isHidden() asks for the label's own state; the window is not shown here, so isVisible()
        // would be false for the bar as well.
        QVERIFY(form->statusLabel->isHidden());
        QVERIFY(!window->styleSheet().isEmpty());
    }

    // The first failing check shows its box and stops.
    void checksInputsInOrder_data()
    {
        QTest::addColumn<QString>("file"); // "" none, "text", or "<w>x<h>"
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("deviceState"); // "open", "closed", "none"
        QTest::addColumn<QString>("kind");        // empty: accepted
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");

        const QString connect = "Make sure your device is connected!";
        const QString small = "Please make sure the image resolution is 320*240!";
        // Both the path and the device are missing, and the single box about the path shows which
        // check comes first.
        QTest::newRow("empty path before the device") << "" << "Gm8" << "none" << "Error" << "Error" << kMissingPath;
        QTest::newRow("no device") << "320x240" << "UX39Gd4" << "none" << "Error" << "Tips" << connect;
        QTest::newRow("closed device") << "320x240" << "UX39Gd4" << "closed" << "Error" << "Tips" << connect;
        QTest::newRow("model without full-screen pictures")
            << "320x240" << "Keyvane[Q48]" << "open" << "Error" << "Tips" << connect;
        QTest::newRow("Gm8 takes 480 x 320 only")
            << "320x240" << "Gm8" << "open" << "Information" << "Tips"
            << "Please make sure the image resolution is 480*320!";
        QTest::newRow("others take 320 x 240 only")
            << "480x320" << "Keyvane[Q275H]" << "open" << "Information" << "Tips" << small;
        // The size has to match exactly: a height of 241 instead of 240 is refused.
        QTest::newRow("one pixel off") << "320x241" << "VN-8261" << "open" << "Information" << "Tips" << small;
        // A file that cannot be read as a picture has no size to match and gets the resolution
        // box.
        QTest::newRow("not a picture") << "text" << "VN-8261" << "open" << "Information" << "Tips" << small;
        QTest::newRow("Keyvane[Q46H]") << "320x240" << "Keyvane[Q46H]" << "open" << "" << "" << "";
        QTest::newRow("Gm8") << "480x320" << "Gm8" << "open" << "" << "" << "";
    }

    void checksInputsInOrder()
    {
        QFETCH(QString, file);
        QFETCH(QString, model);
        QFETCH(QString, deviceState);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);

        QString path;
        if (file == "text") {
            path = KVTest::homeFolder() + "/pictures/text.png";
            QVERIFY(KVTest::writeFile(path, "not a picture"));
        } else if (!file.isEmpty()) {
            const QStringList parts = file.split('x');
            path = writePicture("input.png", QSize(parts[0].toInt(), parts[1].toInt()));
        }
        // The form learns the model through this saved setting; the keypad attached in init() is
        // set up the same way for each row.
        QVERIFY(Utilities::saveCurrentDevice(model));
        if (deviceState == "closed")
            pad.device->closeHidDevice();
        form->pathEdit->setText(path);

        QCOMPARE(form->readyToUpload(deviceState == "none" ? nullptr : pad.device.get(), kMissingPath),
                 kind.isEmpty());

        // A refusal shows exactly one box, so a second fault in the same input stays unreported;
        // an accepted input shows none.
        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), kind.isEmpty() ? 0 : 1);
        if (!kind.isEmpty()) {
            QCOMPARE(boxes[0].kind, kind);
            QCOMPARE(boxes[0].title, title);
            QCOMPARE(boxes[0].text, text);
            QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(boxes[0].defaultButton, QMessageBox::NoButton);
        }
    }

    // The record goes out followed by the finish command; without a device
    // nothing is queued.
    void queuesRecordAndFinish()
    {
        ImageStruct record;
        record.type = 3;
        record.location = 2;
        record.imageData = QByteArray(64, 'x');
        KVUploadWindowForm::queueUpload(nullptr, record);
        // The spy is in place before the upload is queued, since the success report comes from the
        // device's thread and could otherwise be missed.
        QSignalSpy done(pad.device.get(), &KVDevice::sigLogoUploaded);
        KVUploadWindowForm::queueUpload(pad.device.get(), record);
        QTRY_COMPARE(done.size(), 1);
        const QList<ImageStruct> records = pad.keypad->records();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).type, 3);
        QCOMPARE(records.at(0).location, 2);
        QVERIFY(records.at(0).imageData == record.imageData);
        QCOMPARE(records.at(1), pad.device->getFinishCommand());
    }

    void followsTransferReports_data()
    {
        // Each row is a small script: the first word of an entry picks the signal and the rest is
        // its argument.
        QTest::addColumn<QStringList>("reports"); // "max N", "progress N", "done", "error TEXT", "tooLarge"
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("barShown");
        QTest::addColumn<QString>("status"); // empty: hidden
        QTest::addColumn<bool>("busy");

        QTest::newRow("maximum") << QStringList{"max 100"} << 0 << true << "" << true;
        QTest::newRow("progress below") << QStringList{"max 100", "progress 40"} << 40 << true << "" << true;
        QTest::newRow("progress equal ignored") << QStringList{"max 100", "progress 100"} << 0 << true << "" << true;
        QTest::newRow("progress above, out of the bar's range")
            << QStringList{"max 100", "progress 120"} << 0 << true << "" << true;
        // The bar stays at 20 because a report equal to the maximum is ignored; in the next row
        // the same reports followed by "done" bring it to 100.
        QTest::newRow("running, a report of the maximum ignored")
            << QStringList{"max 100", "progress 10", "progress 20", "progress 100"} << 20 << true << "" << true;
        QTest::newRow("finished") << QStringList{"max 100", "progress 10", "progress 20", "progress 100", "done"}
                                  << 100 << true << "" << false;
        // The expected 10 is not compared, as the bar is hidden after a failure and the message is
        // shown.
        QTest::newRow("failed") << QStringList{"max 400", "progress 10", "error Timed out"} << 10 << false
                                << "Failed to upload the background imageTimed out" << false;
        QTest::newRow("refused for its size")
            << QStringList{"max 100", "tooLarge"} << 0 << false << "File size exceeds limit" << false;
        QTest::newRow("refused before any maximum")
            << QStringList{"tooLarge"} << 0 << false << "File size exceeds limit" << false;
        // The second maximum clears the failure: the message goes, the bar returns and takes the
        // 7, and the inputs are locked again.
        QTest::newRow("a new transfer after a failure")
            << QStringList{"max 50", "error x", "max 70", "progress 7"} << 7 << true << "" << true;
    }

    // Reports reach the form from the device's thread.
    void followsTransferReports()
    {
        QFETCH(QStringList, reports);
        QFETCH(int, value);
        QFETCH(bool, barShown);
        QFETCH(QString, status);
        QFETCH(bool, busy);

        window->show();
        form->windowShown(pad.device.get());
        QSignalSpy enabled(form, &KVUploadWindowForm::sigEnabledChanged);
        QThread thread;
        // A functor invoked on this object runs in the object's thread, which makes the signals
        // come from outside the GUI thread.
        QObject emitter;
        emitter.moveToThread(&thread);
        thread.start();
        KVDevice *d = pad.device.get();
        for (const QString &report : reports) {
            const QString word = report.section(' ', 0, 0);
            // Takes everything after the first word, so "error Timed out" keeps the text "Timed
            // out" whole.
            const QString rest = report.section(' ', 1);
            std::function<void()> emission;
            if (word == "max")
                emission = [d, rest] { emit d->sigSetUploadProgressMaxSize(rest.toInt()); };
            else if (word == "progress")
                emission = [d, rest] { emit d->sigUpdateLogoUploadProgress(rest.toInt()); };
            else if (word == "done")
                emission = [d] { emit d->sigLogoUploaded(); };
            else if (word == "error")
                emission = [d, rest] { emit d->sigLogoUploadError(rest); };
            else
                emission = [d] { emit d->sigExceededLogoSizeLimit(); };
            // Blocks until the signal has been emitted; running the event loop afterwards delivers
            // the report to the form before the next one is sent, so the order of the script is
            // kept.
            QMetaObject::invokeMethod(&emitter, std::move(emission), Qt::BlockingQueuedConnection);
            QCoreApplication::processEvents();
        }
        // The thread has to end before it and the emitter go out of scope; destroying a running
        // QThread aborts the program.
        thread.quit();
        thread.wait();

        if (barShown)
            QCOMPARE(form->progressBar->value(), value);
        QCOMPARE(form->progressBar->isVisible(), barShown);
        QCOMPARE(form->statusLabel->isVisible(), !status.isEmpty());
        if (!status.isEmpty())
            QCOMPARE(form->statusLabel->text(), status);
        verifyEnabled(!busy);
        // Even the row with a lone "tooLarge" needs a signal here, although its inputs were
        // enabled from the start.
        QVERIFY(!enabled.isEmpty());
        QCOMPARE(enabled.last().at(0).toBool(), !busy);

        // Showing again starts clean.
        form->pathEdit->setText("typed.png");
        form->windowClosed(pad.device.get());
        // Created after the close, so the one reset counted belongs to the show.
        QSignalSpy reset(form, &KVUploadWindowForm::sigReset);
        form->windowShown(pad.device.get());
        QCOMPARE(reset.size(), 1);
        QCOMPARE(form->progressBar->value(), 0);
        QVERIFY(form->progressBar->isVisible() && !form->statusLabel->isVisible());
        verifyEnabled(true);
        QVERIFY(form->pathEdit->text().isEmpty());
    }

    // Closing during an upload cancels it and stops following; showing again
    // while shown does not follow twice.
    void followsShowAndClose()
    {
        window->show();
        form->windowShown(pad.device.get());
        form->windowShown(pad.device.get());
        emit pad.device->sigSetUploadProgressMaxSize(100);
        emit pad.device->sigUpdateLogoUploadProgress(30);
        QCOMPARE(form->progressBar->value(), 30);
        form->windowClosed(pad.device.get());
        QCOMPARE(pad.keypad->requests(), QStringList{"cancelUpload"});
        emit pad.device->sigUpdateLogoUploadProgress(60);
        // 60 is below the maximum of 100, so a form that was still connected would have moved its
        // bar.
        QCOMPARE(form->progressBar->value(), 30);

        // Closing after success cancels nothing.
        pad.keypad->clearRecords();
        form->windowShown(pad.device.get());
        // The success report puts the bar at its maximum of 10, which is why the close that
        // follows is not taken for an early one.
        emit pad.device->sigSetUploadProgressMaxSize(10);
        emit pad.device->sigLogoUploaded();
        form->windowClosed(pad.device.get());
        QVERIFY(pad.keypad->requests().isEmpty());

        // A closed form hears nothing.
        emit pad.device->sigSetUploadProgressMaxSize(100);
        emit pad.device->sigUpdateLogoUploadProgress(40);
        // Still the 10 from the finished upload: neither the new maximum nor the 40 arrived.
        QCOMPARE(form->progressBar->value(), 10);
        verifyEnabled(true);
    }

    void choosesPath_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    // The chooser opens in the folder last chosen from and remembers the new one.
    void choosesPath()
    {
        QFETCH(bool, accept);
        // The picture lies in a subfolder of the home folder, so after a choice the remembered
        // folder differs from the starting one.
        const QString path = writePicture("chosen/pick.png", {320, 240});
        QVERIFY(Utilities::saveOpenFilePath(KVTest::homeFolder()));
        form->pathEdit->setText("typed.png");
        KVTest::FileChooserSeen seen;
        // An empty path stands for a cancelled chooser.
        KVTest::answerFileChoosers(&seen, accept ? path : QString());
        form->choosePath("Choose", "Image ( *.png )");
        QCOMPARE(seen.count, 1);
        QCOMPARE(seen.title, QString("Choose"));
        QCOMPARE(seen.filter, QString("Image ( *.png )"));
        QCOMPARE(seen.folder, QDir(KVTest::homeFolder()).absolutePath());
        QCOMPARE(form->pathEdit->text(), accept ? path : QString("typed.png"));
        // After a choice the folder is form/chosen below home; after a cancel it is still the home
        // folder saved above, just as the typed path stays.
        QCOMPARE(QDir(Utilities::getOpenFilePath()).absolutePath(),
                 QDir(accept ? QFileInfo(path).absolutePath() : KVTest::homeFolder()).absolutePath());
    }
};

KV_TEST_MAIN(TestUploadWindowForm)
#include "tst_uploadwindowform.moc"
