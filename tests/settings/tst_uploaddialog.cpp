/*
 * Runs KVUploadDialog against a virtual keypad and checks its texts, bar, Close button and the
 * requests the keypad receives. Keypad and dialog are made anew for each test. Reports come from a
 * real upload queued on the device, from device signals the test emits itself, or from direct
 * calls to the dialog. The dialog connects to its device when it is shown, so the device has to be
 * set first. Real uploads report from another thread and are awaited with the QTRY macros.
 */
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "settings/KVUploadDialog.h"
#include "AttachedKeypad.h"
#include "KVTest.h"
#include "ManualClock.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {

// A logo-sized upload of three records with the finish command.
QList<ImageStruct> upload(int bytesPerRecord = 1000)
{
    // The finish record carries no data, so the default upload adds up to 3 x 1000 = 3000 bytes,
    // the maximum the success test expects on the bar. It makes four records in all, which matters
    // where the early close counts what arrived.
    QList<ImageStruct> records;
    for (int i = 1; i <= 3; ++i) {
        ImageStruct record;
        record.type = 20;
        record.location = i;
        record.imageData = QByteArray(bytesPerRecord, char(i));
        records.append(record);
    }
    ImageStruct finish;
    finish.type = KVDevice::FinishCommand;
    records.append(finish);
    return records;
}

} // namespace

class TestUploadDialog : public QObject
{
    Q_OBJECT

    KVTest::AttachedKeypad pad;
    std::unique_ptr<KVUploadDialog> dialog;

    // These lookups go by type alone, so they depend on the dialog holding one widget of each
    // kind. They return null when there is none, which init() rules out before a test uses them.
    QLabel *status() const { return dialog->findChild<QLabel *>(); }
    QProgressBar *bar() const { return dialog->findChild<QProgressBar *>(); }
    QPushButton *closeButton() const { return dialog->findChild<QPushButton *>(); }

    // Sets the device before showing because the connections are made on show. A failed QVERIFY
    // here leaves this helper only; the calling test is marked as failed but runs on.
    void showFor(KVDevice *target)
    {
        dialog->setCurrentDevice(target);
        dialog->show();
        QVERIFY(dialog->isVisible());
    }

private slots:
    void initTestCase()
    {
        KVTest::useEnglishTexts();
    }

    void init()
    {
        QVERIFY(pad.attach(0x1200, 0x4200, "UPL0001"));
        pad.device->setCurrentDeviceUUID("Keyvane[Q48Y6]");
        dialog = std::make_unique<KVUploadDialog>(nullptr);
        QVERIFY(status() && bar() && closeButton());
    }

    void cleanup()
    {
        // The dialog may still point to the device and be connected to it, as after
        // softwareRelease(), so it goes before the device does.
        dialog.reset();
        pad.release();
    }

    void windowFrame()
    {
        QCOMPARE(dialog->windowTitle(), QString("Configuration Upload"));
        QCOMPARE(dialog->size(), QSize(400, 120));
        QVERIFY(dialog->testAttribute(Qt::WA_ShowModal));
        QCOMPARE(status()->text(), QString("Uploading..."));
        QCOMPARE(closeButton()->text(), QString("Close"));
        QVERIFY(!closeButton()->isEnabled());
        QCOMPARE(bar()->maximum(), 100);
        QCOMPARE(bar()->value(), 0);
    }

    // The dialog follows a real upload reported from the device's thread;
    // the bar reaches its end only with the success report, and the finished
    // signal comes from the event loop afterwards.
    void followsSuccessfulUpload()
    {
        // The finished signal waits for this clock: it has not come when the success text appears,
        // and advance(0) lets it through without moving the time.
        KVTest::ManualClock clock;
        QSignalSpy finished(dialog.get(), &KVUploadDialog::sigUploadFinihed);
        QList<int> seen;
        connect(bar(), &QProgressBar::valueChanged, this, [&seen](int value) { seen << value; });
        showFor(pad.device.get());
        QCOMPARE(status()->text(), QString("Start Uploading"));
        QVERIFY(!closeButton()->isEnabled());

        pad.device->appendSendData(upload(), true);
        QTRY_COMPARE(status()->text(), QString("Upload Successful"));
        QCOMPARE(bar()->maximum(), 3000);
        QCOMPARE(bar()->value(), 3000);
        QCOMPARE(seen, (QList<int>{1000, 2000, 3000}));
        QVERIFY(closeButton()->isEnabled());
        QVERIFY(finished.isEmpty());
        clock.advance(0);
        QCOMPARE(finished.size(), 1);

        closeButton()->click();
        QVERIFY(!dialog->isVisible());
        QVERIFY(!dialog->getCurrentDevice());
        QVERIFY(!pad.keypad->requests().contains("cancelUpload"));
    }

    void progressReports_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("report");
        QTest::addColumn<int>("shown");
        // A report counts only when it is below the maximum: 49 of 50 moves the bar, while 50 and
        // 70 leave it at its starting 0.
        QTest::newRow("below") << 50 << 49 << 49;
        QTest::newRow("equal is ignored") << 50 << 50 << 0;
        QTest::newRow("above is ignored") << 50 << 70 << 0;
        QTest::newRow("zero") << 50 << 0 << 0;
    }

    void progressReports()
    {
        QFETCH(int, maximum);
        QFETCH(int, report);
        QFETCH(int, shown);
        dialog->setMaxProgressSize(maximum);
        QCOMPARE(status()->text(), QString("Uploading..."));
        dialog->updateUploadProgress(report);
        QCOMPARE(bar()->value(), shown);
    }

    // A failed transfer and one too large end with their message and an
    // enabled Close; closing below the maximum cancels on the device and,
    // for a model that shows its logo after upload, resets the logo state.
    void failuresAndEarlyClose_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("requests");
        // The empty request list is not compared in this row, since the keypad is gone by then.
        QTest::newRow("disconnected") << "disconnect" << "Keyvane[Q48Y6]"
                                      << "Failed to upload the background imageThe device was disconnected"
                                      << QStringList();
        QTest::newRow("too large, logo model")
            << "limit" << "Keyvane[Q48Y6]" << "File size exceeds limit"
            << QStringList{"cancelUpload", "uploadLogoState 0 1"};
        QTest::newRow("too large, other model")
            << "limit" << "Keyvane[Q48]" << "File size exceeds limit" << QStringList{"cancelUpload"};
        QTest::newRow("closed while running") << "close" << "Keyvane[Q48Y6]" << "Uploading..."
                                              << QStringList{"cancelUpload", "uploadLogoState 0 1"};
    }

    void failuresAndEarlyClose()
    {
        QFETCH(QString, failure);
        QFETCH(QString, model);
        QFETCH(QString, message);
        QFETCH(QStringList, requests);
        pad.device->setCurrentDeviceUUID(model);
        showFor(pad.device.get());
        QList<ImageStruct> records = upload();
        if (failure == "limit") {
            records.first().parameter5 = 100;
            // The device reports no maximum for a refused transfer.
            dialog->setMaxProgressSize(3000);
        }
        // A delay keeps the transfer running long enough to be interrupted after its first
        // progress; a refusal needs none.
        pad.keypad->setTransferDelay(failure == "limit" ? 0 : 40);
        pad.device->appendSendData(records, true);

        if (failure == "disconnect") {
            QTRY_VERIFY(bar()->value() > 0);
            VirtualDeviceRegistry::instance()->detachAll();
            pad.keypad = nullptr;
        } else if (failure == "close") {
            QTRY_VERIFY(bar()->value() > 0);
            // Close is disabled during a transfer, so the window itself is closed here instead of
            // clicking the button.
            QVERIFY(!closeButton()->isEnabled());
            dialog->close();
            QVERIFY(!dialog->isVisible());
            QCOMPARE(pad.keypad->requests(), requests);
            // The cancelled upload stops before its end: no finish reaches the keypad.
            QTest::qWait(200);
            // Fewer than the four queued records may arrive, which shows that the finish at the
            // end was held back. Cancelling brings no failure text, so the label keeps its running
            // message.
            QVERIFY(pad.keypad->records().size() < records.size());
            QCOMPARE(status()->text(), message);
            return;
        }
        QTRY_COMPARE(status()->text(), message);
        QVERIFY(closeButton()->isEnabled());
        // A bar below its maximum is what makes the click send a cancel in the refused rows,
        // unlike the click after a success.
        QVERIFY(bar()->value() < bar()->maximum());
        closeButton()->click();
        QVERIFY(!dialog->isVisible());
        if (pad.keypad)
            QCOMPARE(pad.keypad->requests(), requests);
    }

    void nullDevice()
    {
        // The bar stands at 4 of 10 before the show, so the test can tell that showing resets the
        // value but not the maximum.
        dialog->setMaxProgressSize(10);
        dialog->updateUploadProgress(4);
        showFor(nullptr);
        QCOMPARE(status()->text(), QString("Start Uploading"));
        QVERIFY(!closeButton()->isEnabled());
        QCOMPARE(bar()->value(), 0);
        // The maximum is kept for the next upload.
        QCOMPARE(bar()->maximum(), 10);
        dialog->close();
        QVERIFY(!dialog->isVisible());
    }

    // Replacing the device while shown drops the old connections and makes
    // no new ones until the next show.
    void deviceReplacedWhileShown()
    {
        showFor(pad.device.get());
        dialog->setCurrentDevice(nullptr);
        // Emitting from the test's own thread reaches a connected dialog at once, so an unchanged
        // text means that there is no connection.
        emit pad.device->sigLogoUploadError("late");
        QCOMPARE(status()->text(), QString("Start Uploading"));
        dialog->setCurrentDevice(pad.device.get());
        emit pad.device->sigLogoUploadError("still none");
        QCOMPARE(status()->text(), QString("Start Uploading"));
        dialog->hide();
        dialog->show();
        dialog->show();
        QSignalSpy finished(dialog.get(), &KVUploadDialog::sigUploadFinihed);
        emit pad.device->sigExceededLogoSizeLimit();
        QCOMPARE(status()->text(), QString("File size exceeds limit"));
    }

    // While the application shuts down closing only hides: nothing is
    // cancelled and the device stays connected.
    void softwareRelease()
    {
        showFor(pad.device.get());
        // At 10 of 100 an ordinary close would cancel, so an empty request list can be put down to
        // the release flag.
        dialog->setMaxProgressSize(100);
        dialog->updateUploadProgress(10);
        dialog->setSoftwareRelease(true);
        QVERIFY(dialog->isSoftwareRelease());
        dialog->close();
        QVERIFY(!dialog->isVisible());
        QVERIFY(pad.keypad->requests().isEmpty());
        QCOMPARE(dialog->getCurrentDevice(), pad.device.get());
        // The text still changes after the close, so the connections were kept along with the
        // device pointer.
        emit pad.device->sigLogoUploadError("x");
        QCOMPARE(status()->text(), QString("Failed to upload the background imagex"));
    }
};

KV_TEST_MAIN(TestUploadDialog)
#include "tst_uploaddialog.moc"
