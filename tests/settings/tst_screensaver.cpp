#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualKeypad.h"
#include "settings/KVScreensaverLabel.h"
#include "settings/KVScreensaverUpdateWindow.h"
#include "Fixtures.h"
#include "AttachedKeypad.h"
#include "KVTest.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {

QString writePicture(const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 200));
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 3, size.height() / 4, QColor(250, 200, 20));
    painter.end();
    const QString path = KVTest::homeFolder() + "/pictures/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path) ? path : QString();
}

QStringList kinds(const QList<ImageStruct> &records)
{
    QStringList names;
    for (const ImageStruct &record : records)
        names << VirtualKeypad::kindName(record.type);
    return names;
}

} // namespace

class TestScreensaver : public QObject
{
    Q_OBJECT

    KVTest::AttachedKeypad pad;
    std::unique_ptr<KVScreensaverUpdateWindow> window;

    QLineEdit *pathEdit() const { return window->findChild<QLineEdit *>(); }
    QComboBox *positionBox() const { return window->findChild<QComboBox *>(); }
    QProgressBar *bar() const { return window->findChild<QProgressBar *>(); }
    QLabel *status() const { return window->findChild<QLabel *>("statusLabel"); }
    QPushButton *updateButton() const { return window->findChild<QPushButton *>("updateScreensaverButton"); }
    QPushButton *selectButton() const { return window->findChild<QPushButton *>("selectScreensaverButton"); }

    void verifyForm(bool enabled)
    {
        QCOMPARE(pathEdit()->isEnabled(), enabled);
        QCOMPARE(positionBox()->isEnabled(), enabled);
        QCOMPARE(updateButton()->isEnabled(), enabled);
    }

private slots:
    void initTestCase()
    {
        KVTest::useEnglishTexts();
    }

    void init()
    {
        QVERIFY(pad.attach(0x1200, 0x4400, "SCR0001"));
        QWidget parent;
        window = std::make_unique<KVScreensaverUpdateWindow>(&parent);
        QVERIFY(!window->parentWidget());
        QVERIFY(pathEdit() && positionBox() && bar() && status() && updateButton() && selectButton());
    }

    void cleanup()
    {
        KVKeyInteraction::setDialogRunner({});
        KVKeyInteraction::setMenuRunner({});
        window.reset();
        pad.release();
    }

    void windowFrame()
    {
        QCOMPARE(window->windowTitle(), QString("Update Screensaver"));
        QCOMPARE(window->size(), QSize(480, 160));
        QVERIFY(window->isWindow());
        QVERIFY(!window->isVisible());
        QVERIFY(window->testAttribute(Qt::WA_ShowModal));
        QCOMPARE(pathEdit()->placeholderText(),
                 QString("Please Enter The Path To The Screensaver That Needs To Be Updated"));
        QCOMPARE(updateButton()->text(), QString("Update Screensaver"));
        QCOMPARE(selectButton()->toolTip(), QString("Select Screensaver"));
        QCOMPARE(positionBox()->count(), 3);
        QCOMPARE(positionBox()->itemText(2), QString("3"));
        QVERIFY(!positionBox()->styleSheet().isEmpty());
    }

    void checksInputsInOrder_data()
    {
        QTest::addColumn<QString>("file"); // "" none, "text", or "<w>x<h>"
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("deviceState"); // "open", "closed", "none"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");

        const QString connect = "Make sure your device is connected!";
        QTest::newRow("empty path first") << "" << "Gm8" << "none" << "Error" << "Error"
                                          << "Please Enter The Path To The Screensaver That Needs To Be Updated";
        QTest::newRow("no device") << "320x240" << "UX39Gd4" << "none" << "Error" << "Tips" << connect;
        QTest::newRow("closed device") << "320x240" << "UX39Gd4" << "closed" << "Error" << "Tips" << connect;
        QTest::newRow("model without screensavers")
            << "320x240" << "Keyvane[Q48]" << "open" << "Error" << "Tips" << connect;
        QTest::newRow("Gm8 takes 480 x 320 only")
            << "320x240" << "Gm8" << "open" << "Information" << "Tips"
            << "Please make sure the image resolution is 480*320!";
        QTest::newRow("others take 320 x 240 only")
            << "480x320" << "Keyvane[Q275H]" << "open" << "Information" << "Tips"
            << "Please make sure the image resolution is 320*240!";
        QTest::newRow("not a picture") << "text" << "VN-8261" << "open" << "Information" << "Tips"
                                       << "Please make sure the image resolution is 320*240!";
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
        QVERIFY(Utilities::saveCurrentDevice(model));
        if (deviceState == "closed")
            pad.device->closeHidDevice();
        window->setCurrentDevice(deviceState == "none" ? nullptr : pad.device.get());
        window->show();
        pathEdit()->setText(path);
        updateButton()->click();

        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, kind);
        QCOMPARE(boxes[0].title, title);
        QCOMPARE(boxes[0].text, text);
        QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        if (deviceState == "open") {
            pad.device->addClearCommand(9);
            QTRY_COMPARE(kinds(pad.keypad->records()), QStringList{"clear"});
        }
        verifyForm(true);
    }

    // The chosen position goes out as the screensaver record's location,
    // followed by the finish command; the form follows the device's reports.
    void uploadsToChosenPosition_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("position");
        QTest::newRow("position 1") << "Keyvane[Q46H]" << QSize(320, 240) << 0;
        QTest::newRow("position 3") << "UX39Gd4" << QSize(320, 240) << 2;
        QTest::newRow("Gm8") << "Gm8" << QSize(480, 320) << 1;
    }

    void uploadsToChosenPosition()
    {
        QFETCH(QString, model);
        QFETCH(QSize, size);
        QFETCH(int, position);
        const QString path = writePicture("saver.png", size);
        QVERIFY(Utilities::saveCurrentDevice(model));
        window->setCurrentDevice(pad.device.get());
        window->show();
        QCOMPARE(positionBox()->currentIndex(), 0);
        pathEdit()->setText(path);
        positionBox()->setCurrentIndex(position);
        QSignalSpy done(pad.device.get(), &KVDevice::sigLogoUploaded);
        updateButton()->click();
        // Nothing on screen changes until the device reports.
        verifyForm(true);

        QTRY_COMPARE(done.size(), 1);
        QTRY_COMPARE(bar()->value(), bar()->maximum());
        QCOMPARE(kinds(pad.keypad->records()), (QStringList{"screensaver", "finish"}));
        const ImageStruct record = pad.keypad->records().first();
        QCOMPARE(record.type, 3);
        QCOMPARE(record.location, position + 1);
        QCOMPARE(record.flag, false);
        const QByteArray expected =
            DataFormatConversion::imageToBin(path, QImage::Format_RGB16, true, 90.0, false, false);
        QVERIFY(!expected.isEmpty());
        QVERIFY(record.imageData == expected);
        QCOMPARE(bar()->maximum(), int(expected.size()));
        verifyForm(true);
        QVERIFY(PlatformSimulation::instance()->messageBoxes().isEmpty());

        // A new show resets the form.
        window->close();
        window->setCurrentDevice(pad.device.get());
        window->show();
        QCOMPARE(positionBox()->currentIndex(), 0);
        QVERIFY(pathEdit()->text().isEmpty());
        QCOMPARE(bar()->value(), 0);
    }

    void reports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("barShown");
        QTest::addColumn<QString>("statusText"); // empty: hidden
        QTest::addColumn<bool>("formEnabled");
        QTest::newRow("maximum") << "max" << 0 << true << "" << false;
        QTest::newRow("progress below") << "40" << 40 << true << "" << false;
        QTest::newRow("progress equal ignored") << "100" << 0 << true << "" << false;
        QTest::newRow("progress above, out of the bar's range") << "120" << 0 << true << "" << false;
        QTest::newRow("finished") << "done" << 100 << true << "" << true;
        QTest::newRow("error") << "error" << 0 << false << "Failed to upload the background imagebroken" << true;
        QTest::newRow("too large") << "limit" << 0 << false << "File size exceeds limit" << true;
    }

    // Reports reach the window from the device's thread.
    void reports()
    {
        QFETCH(QString, report);
        QFETCH(int, value);
        QFETCH(bool, barShown);
        QFETCH(QString, statusText);
        QFETCH(bool, formEnabled);
        window->setCurrentDevice(pad.device.get());
        window->show();
        QThread thread;
        QObject emitter;
        emitter.moveToThread(&thread);
        thread.start();
        auto fromDeviceThread = [&](std::function<void()> emission) {
            QMetaObject::invokeMethod(&emitter, std::move(emission), Qt::BlockingQueuedConnection);
            QCoreApplication::processEvents();
        };
        KVDevice *d = pad.device.get();
        fromDeviceThread([d] { emit d->sigSetUploadProgressMaxSize(100); });
        if (report == "done")
            fromDeviceThread([d] { emit d->sigLogoUploaded(); });
        else if (report == "error")
            fromDeviceThread([d] { emit d->sigLogoUploadError("broken"); });
        else if (report == "limit")
            fromDeviceThread([d] { emit d->sigExceededLogoSizeLimit(); });
        else if (report != "max")
            fromDeviceThread([d, report] { emit d->sigUpdateLogoUploadProgress(report.toInt()); });
        thread.quit();
        thread.wait();
        QCOMPARE(bar()->maximum(), 100);
        if (barShown)
            QCOMPARE(bar()->value(), value);
        QCOMPARE(bar()->isVisible(), barShown);
        QCOMPARE(status()->isVisible(), !statusText.isEmpty());
        if (!statusText.isEmpty())
            QCOMPARE(status()->text(), statusText);
        verifyForm(formEnabled);
    }

    // Closing during an upload cancels it and disconnects; showing again
    // while visible does not connect twice; the device alone never rewires.
    void connectionsFollowShowAndClose()
    {
        window->setCurrentDevice(pad.device.get());
        window->show();
        window->show();
        emit pad.device->sigSetUploadProgressMaxSize(100);
        emit pad.device->sigUpdateLogoUploadProgress(30);
        QCOMPARE(bar()->value(), 30);
        window->close();
        QCOMPARE(pad.keypad->requests(), QStringList{"cancelUpload"});
        QVERIFY(!window->getCurrentDevice());
        emit pad.device->sigUpdateLogoUploadProgress(60);
        QCOMPARE(bar()->value(), 30);
        window->setCurrentDevice(pad.device.get());
        emit pad.device->sigUpdateLogoUploadProgress(60);
        QCOMPARE(bar()->value(), 30);

        // Closing after success cancels nothing.
        pad.keypad->clearRecords();
        window->show();
        emit pad.device->sigSetUploadProgressMaxSize(10);
        emit pad.device->sigLogoUploaded();
        window->close();
        QVERIFY(pad.keypad->requests().isEmpty());
    }

    void selectsFile_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void selectsFile()
    {
        QFETCH(bool, accept);
        const QString path = writePicture("chosen/pick.png", {320, 240});
        QVERIFY(Utilities::saveOpenFilePath(KVTest::homeFolder()));
        window->show();
        pathEdit()->setText("typed.png");
        QString title, filter, folder;
        KVKeyInteraction::setDialogRunner([&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            title = files->windowTitle();
            filter = files->nameFilters().join(";;");
            folder = files->directory().absolutePath();
            if (!accept)
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        });
        selectButton()->click();
        QCOMPARE(title, QString("Select Screensaver"));
        QCOMPARE(filter, QString("Image ( *.jpg *.jpeg *.png )"));
        QCOMPARE(folder, QDir(KVTest::homeFolder()).absolutePath());
        QCOMPARE(pathEdit()->text(), accept ? path : QString("typed.png"));
        QCOMPARE(QDir(Utilities::getOpenFilePath()).absolutePath(),
                 QDir(accept ? QFileInfo(path).absolutePath() : KVTest::homeFolder()).absolutePath());
    }

    // The label takes every click; only with its flag does a right click
    // offer the one-item menu.
    void labelMenu_data()
    {
        QTest::addColumn<bool>("canUpdate");
        QTest::newRow("without flag") << false;
        QTest::newRow("with flag") << true;
    }

    void labelMenu()
    {
        QFETCH(bool, canUpdate);
        QWidget parent;
        auto *label = new KVScreensaverLabel(&parent, false);
        label->setCanUpdateImage(canUpdate);
        label->resize(360, 230);
        parent.show();
        QStringList offered;
        int menus = 0;
        KVKeyInteraction::setMenuRunner([&](QMenu *menu, const QPoint &) -> QAction * {
            ++menus;
            for (QAction *action : menu->actions())
                offered << action->text();
            return menu->actions().value(0);
        });
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(menus, 0);
        QTest::mouseClick(label, Qt::RightButton);
        QCOMPARE(menus, canUpdate ? 1 : 0);
        QCOMPARE(offered, canUpdate ? QStringList{"Change Image"} : QStringList());
        QVERIFY(label->styleSheet().contains("border: 1px solid rgb(71, 71, 71)"));
    }
};

KV_TEST_MAIN(TestScreensaver)
#include "tst_screensaver.moc"
