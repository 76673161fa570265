/*
 * Exercises the screensaver update window and the label with its context menu against a virtual
 * keypad. The window is given a device and then shown, which connects it to the device's signals.
 * A click on the update button queues the records, and the device's signals then drive the
 * progress bar and enable or disable the form. Closing the window drops the device, so it has to
 * be set again before the next show. Some tests emit the device's signals by hand to check the
 * form without a transfer.
 */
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
#include "FileChooser.h"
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

// The yellow block fills one corner, 106 by 60 pixels for a 320 by 240 picture, so a wrong
// rotation or flip changes the converted bytes. An empty string is returned when saving fails.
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

// Lets one comparison check the number and the order of the records.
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

    // Found by type, which returns the first match, so this depends on the window's first line
    // edit being the path field. Widgets of a type that occurs more than once, such as the two
    // buttons, are found by object name.
    QLineEdit *pathEdit() const { return window->findChild<QLineEdit *>(); }
    QComboBox *positionBox() const { return window->findChild<QComboBox *>(); }
    QProgressBar *bar() const { return window->findChild<QProgressBar *>(); }
    QLabel *status() const { return window->findChild<QLabel *>("statusLabel"); }
    QPushButton *updateButton() const { return window->findChild<QPushButton *>("updateScreensaverButton"); }
    QPushButton *selectButton() const { return window->findChild<QPushButton *>("selectScreensaverButton"); }

    // The three inputs are expected to switch together. A failure here returns from the helper
    // only, and the calling test goes on.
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
        // This parent is destroyed when init() returns. The window must not have become its child,
        // or it would be deleted along with it while the unique_ptr still owned it; the check
        // below makes sure of that.
        QWidget parent;
        window = std::make_unique<KVScreensaverUpdateWindow>(&parent);
        QVERIFY(!window->parentWidget());
        // Checks the lookups once, so the tests can use the results without testing for null.
        QVERIFY(pathEdit() && positionBox() && bar() && status() && updateButton() && selectButton());
    }

    void cleanup()
    {
        KVKeyInteraction::setDialogRunner({});
        KVKeyInteraction::setMenuRunner({});
        // The window goes before the keypad, because it was handed a plain pointer to the keypad's
        // device.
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
        // The entries count from 1 while the indexes count from 0, so index 2 shows "3".
        QCOMPARE(positionBox()->itemText(2), QString("3"));
        QVERIFY(!positionBox()->styleSheet().isEmpty());
    }

    // An empty path stops the upload with the window's own text.
    void emptyPathSendsNothing()
    {
        window->setCurrentDevice(pad.device.get());
        window->show();
        updateButton()->click();
        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QString("Please Enter The Path To The Screensaver That Needs To Be Updated"));
        // Queued as a marker: if the click had sent something, "clear" would not be the only
        // record and the wait would time out.
        pad.device->addClearCommand(9);
        QTRY_COMPARE(kinds(pad.keypad->records()), QStringList{"clear"});
        verifyForm(true);
    }

    // The chosen position goes out as the screensaver record's location,
    // followed by the finish command; the form follows the device's reports.
    void uploadsToChosenPosition_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("position");
        // The position column holds the index in the box, not the location that is sent: 0 goes
        // out as location 1, and 2 as location 3.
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
        // Created before the click, so that the signal cannot be missed.
        QSignalSpy done(pad.device.get(), &KVDevice::sigLogoUploaded);
        updateButton()->click();
        // Nothing on screen changes until the device reports.
        verifyForm(true);

        QTRY_COMPARE(done.size(), 1);
        // The end of the upload and the last progress report are separate signals, so the bar is
        // waited for as well.
        QTRY_COMPARE(bar()->value(), bar()->maximum());
        QCOMPARE(kinds(pad.keypad->records()), (QStringList{"screensaver", "finish"}));
        const ImageStruct record = pad.keypad->records().first();
        // The name was compared above; this pins the number behind "screensaver".
        QCOMPARE(record.type, 3);
        QCOMPARE(record.location, position + 1);
        QCOMPARE(record.flag, false);
        // All three rows expect the same conversion, RGB16 turned by 90 degrees, whatever the
        // model and picture size.
        const QByteArray expected =
            DataFormatConversion::imageToBin(path, QImage::Format_RGB16, true, 90.0, false, false);
        QVERIFY(!expected.isEmpty());
        QVERIFY(record.imageData == expected);
        // The bar counts bytes of picture data, so its maximum equals the size of the record.
        QCOMPARE(bar()->maximum(), int(expected.size()));
        verifyForm(true);
        QVERIFY(PlatformSimulation::instance()->messageBoxes().isEmpty());

        // A new show resets the form.
        window->close();
        // Closing has cleared the window's device, so it is set again before the window is shown.
        window->setCurrentDevice(pad.device.get());
        window->show();
        QCOMPARE(positionBox()->currentIndex(), 0);
        QVERIFY(pathEdit()->text().isEmpty());
        QCOMPARE(bar()->value(), 0);
    }

    // The position box follows the form: disabled while a transfer runs.
    void positionFollowsTheForm()
    {
        window->setCurrentDevice(pad.device.get());
        window->show();
        // Emitted by hand: the report alone locks the form, without records being sent. The upload
        // signal below unlocks it again.
        emit pad.device->sigSetUploadProgressMaxSize(100);
        verifyForm(false);
        emit pad.device->sigLogoUploaded();
        verifyForm(true);
    }

    // Closing during an upload cancels it and disconnects; showing again
    // while visible does not connect twice; the device alone never rewires.
    void connectionsFollowShowAndClose()
    {
        window->setCurrentDevice(pad.device.get());
        window->show();
        window->show();
        // Reports a started transfer that is never reported as finished, so the close below
        // happens in the middle of an upload.
        emit pad.device->sigSetUploadProgressMaxSize(100);
        emit pad.device->sigUpdateLogoUploadProgress(30);
        QCOMPARE(bar()->value(), 30);
        window->close();
        // The whole list is compared, so closing must send exactly one cancel request and nothing
        // else.
        QCOMPARE(pad.keypad->requests(), QStringList{"cancelUpload"});
        QVERIFY(!window->getCurrentDevice());
        emit pad.device->sigUpdateLogoUploadProgress(60);
        // The bar stays at 30 because closing has disconnected the window from the device.
        QCOMPARE(bar()->value(), 30);
        window->setCurrentDevice(pad.device.get());
        emit pad.device->sigUpdateLogoUploadProgress(60);
        // Still 30 after the device was set again: connecting is left to show().
        QCOMPARE(bar()->value(), 30);
    }

    void selectsFile()
    {
        const QString path = writePicture("chosen/pick.png", {320, 240});
        // Shown without a device, since picking a file does not need one.
        window->show();
        KVTest::FileChooserSeen seen;
        KVTest::answerFileChoosers(&seen, path);
        selectButton()->click();
        QCOMPARE(seen.title, QString("Select Screensaver"));
        QCOMPARE(seen.filter, QString("Image ( *.jpg *.jpeg *.png )"));
        QCOMPARE(pathEdit()->text(), path);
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
        // Owned by its parent widget, which deletes it at the end of the test.
        auto *label = new KVScreensaverLabel(&parent, false);
        label->setCanUpdateImage(canUpdate);
        label->resize(360, 230);
        parent.show();
        QStringList offered;
        int menus = 0;
        // Stands in for opening the menu: it counts the call, notes the entries and returns the
        // first one, or null for an empty menu. It refers to local variables, and cleanup()
        // removes it after the test.
        KVKeyInteraction::setMenuRunner([&](QMenu *menu, const QPoint &) -> QAction * {
            ++menus;
            for (QAction *action : menu->actions())
                offered << action->text();
            return menu->actions().value(0);
        });
        // A left click must not open the menu, whether the flag is set or not.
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
