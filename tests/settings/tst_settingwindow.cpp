/*
 * Drives the settings window the way a user would and compares what it shows, stores, announces
 * and sends to a simulated keypad. Values the window reads while it is being built, such as the
 * saved language, are put in place before open(). Tests that need a device then attach one and
 * hand it over with setCurrentDevice(). Window, device and keypad are shared through the fixture
 * base class, emptied by init() and torn down by cleanup() around each test. Commands reach the
 * keypad asynchronously, so its records are polled, while widget state and settings are mostly
 * compared at once.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "settings/KVAutoLaunch.h"
#include "settings/KVDeviceSettingRules.h"
#include "settings/KVSetting.h"
#include "Fixtures.h"
#include "KVTest.h"
#include "SettingWindowFixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <memory>

namespace {

// Counts the double clicks that reach a widget's parent, that is, those the
// widget received and passed on.
class DoubleClickWatch : public QObject
{
public:
    // Starts at zero and is never reset, so one watch serves one gesture.
    int count = 0;
    // The filter sits on the parent, and Qt hands a mouse event to the parent only when the child
    // has ignored it. Returning false lets the event carry on to the parent as if nobody were
    // watching.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            ++count;
        return false;
    }
};

// Picks the brightness commands out of everything the keypad recorded, in the order they came. The
// value travels in the location field. Repeats are kept, so sending 100 twice gives {100, 100} and
// the tests can count the sends as well as check the values.
QList<int> brightnessRecords(VirtualKeypad *keypad)
{
    QList<int> values;
    for (const ImageStruct &record : keypad->records()) {
        if (record.type == KVDevice::BrightnessCommand)
            values << record.location;
    }
    return values;
}

} // namespace

// The window, device, keypad and simulation objects used below are inherited from the fixture.
// Each test starts without a window and has to call open() before it touches one.
class TestSettingWindow : public SettingWindowFixture
{
    Q_OBJECT

public:
    // The fixture gets the serial number of this suite's device.
    // serialAndFirmwareOfConnectedDevice() expects to read the same text in the serial label.
    TestSettingWindow()
        : SettingWindowFixture(QStringLiteral("SET0001"))
    {
    }

private:
    // Lists the visible pages in the fixed order of the loop. isVisible() is true only when all
    // ancestors are shown too, so the window must be on screen first. Comparing the result with a
    // one-element list proves both that the page is shown and that the other five are not.
    QList<QWidget *> visiblePages() const
    {
        QList<QWidget *> pages;
        for (QWidget *page : {window->generalPage, window->devicePage, window->scenePage, window->screenshotPage,
                              window->pluginsPage, window->deviceAddressPage}) {
            if (page->isVisible())
                pages << page;
        }
        return pages;
    }

private slots:
    // Runs once before all tests. Many of them compare whole labels with English wording, so the
    // language texts must be in place before the first window is built.
    void initTestCase()
    {
        KVTest::useEnglishTexts();
    }

    // Runs before every test function and again before every data row. Removing the Library tree
    // and the autostart entry lets powerOnWritesAndRemovesLaunchFiles() start with no launch file
    // from an earlier run.
    void init()
    {
        startClean();
        QDir(KVTest::homeFolder() + "/Library").removeRecursively();
        QFile::remove(KVAutoLaunch::autostartPath(QCoreApplication::applicationName()));
    }

    // Qt Test calls this even after a failed check, so a test that stops halfway does not leave
    // its window or device to the next one.
    void cleanup()
    {
        closeWindowAndDevice();
    }

    // ---- Frame ------------------------------------------------------------

    void onePagePerTab()
    {
        // This model is chosen because it shows the device address tab, which the test has to
        // click; see the address row of updateDisplayByModel_data().
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q67]"));
        open()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(visiblePages(), QList<QWidget *>{window->generalPage});
        QVERIFY(window->sceneButton->isHidden());
        QVERIFY(window->screenshotButton->isHidden());

        // The window starts on the general page, so that tab comes last. Each click then really
        // changes the page, and the final one proves the way back.
        const QList<QPair<QToolButton *, QWidget *>> tabs{{window->deviceButton, window->devicePage},
                                                         {window->deviceAddressButton, window->deviceAddressPage},
                                                         {window->generalButton, window->generalPage}};
        for (const auto &[tab, page] : tabs) {
            QTest::mouseClick(tab, Qt::LeftButton);
            QCOMPARE(visiblePages(), QList<QWidget *>{page});
            QVERIFY(tab->isChecked());
            // Counts over the whole button group, hidden tabs included, so a hidden tab that
            // stayed checked would be noticed.
            int checked = 0;
            for (QAbstractButton *other : window->tabGroup->buttons())
                checked += other->isChecked();
            QCOMPARE(checked, 1);
        }

        // The scene page has no visible tab for this model, so it is reached through this call.
        // Its button stays hidden but still becomes the checked one, which keeps the rule of one
        // checked tab per page.
        window->openEditProfileWidget();
        QCOMPARE(visiblePages(), QList<QWidget *>{window->scenePage});
        QVERIFY(window->sceneButton->isHidden());
        QVERIFY(window->sceneButton->isChecked());
        // The instance pointer must follow the life of the window. If it were not cleared on
        // destruction, later callers would get a dangling pointer.
        QCOMPARE(KVSetting::GetInstance(), window.get());
        window.reset();
        QCOMPARE(KVSetting::GetInstance(), nullptr);
    }

    // An empty brand key selects the brand of the build. Of these three rows only the second puts
    // a letter in front of the version number.
    void versionLine_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("version");
        QTest::newRow("build brand") << QString() << "3.10.188.402";
        QTest::newRow("PELTRIX") << "PELTRIX" << "P3.10.188.402";
        QTest::newRow("DTX-ONE") << "DTX_ONE" << "3.10.188.402";
    }

    // Checks the version label per brand, and that a double click on it both asks for the debugger
    // window and is passed on to the parent widget.
    void versionLine()
    {
        QFETCH(QString, brand);
        QFETCH(QString, version);
        // The key is set before open() so that the window is built under the brand being tested.
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        open()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->versionLabel->text(), version);

        // This local object is destroyed before cleanup() closes the window. Qt drops a destroyed
        // filter object from the widget's list, so it needs no removal here.
        DoubleClickWatch reached;
        window->versionLabel->parentWidget()->installEventFilter(&reached);
        QSignalSpy debugger(window.get(), &KVSetting::sigShowDebuggerWindow);
        QTest::mouseDClick(window->versionLabel, Qt::LeftButton);
        QCOMPARE(debugger.size(), 1);
        QCOMPARE(reached.count, 1);
    }

    // Rounded and circular exclude each other, but neither is compulsory, so this is not a radio
    // group. The steps go through it: rounded, then circular clears rounded, then rounded clears
    // circular, then switching rounded off leaves both off. Proportional scaling is switched on
    // first and must survive all of that.
    void screenshotChoicesExcludeEachOther()
    {
        open();
        QCheckBox *rounded = window->roundedCornersCheckBox;
        QCheckBox *circular = window->circularCheckBox;
        QCheckBox *scaling = window->proportionalScalingCheckBox;
        QVERIFY(!rounded->isChecked() && !circular->isChecked() && !scaling->isChecked());
        scaling->setChecked(true);
        rounded->setChecked(true);
        circular->setChecked(true);
        QVERIFY(!rounded->isChecked());
        rounded->setChecked(true);
        QVERIFY(!circular->isChecked());
        QVERIFY(scaling->isChecked());
        rounded->setChecked(false);
        QVERIFY(!rounded->isChecked() && !circular->isChecked());
    }

    // ---- Device page ----------------------------------------------------------

    void brightnessKeys_data()
    {
        // An arrow key moves the slider by 5 and is clamped to 0 and 100: from 98, up would give
        // 103 and ends at 100. When the value moves, the brightness is sent twice, once for the
        // key step and once for the value change.
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("value");
        QTest::addColumn<QList<int>>("sent");
        QTest::newRow("up at 98") << true << 98 << int(Qt::Key_Up) << 100 << QList<int>{100, 100};
        // At the lower end the value cannot move, so only the key step sends, and 0 goes out once.
        QTest::newRow("left at 0") << true << 0 << int(Qt::Key_Left) << 0 << QList<int>{0};
        QTest::newRow("right at 40") << true << 40 << int(Qt::Key_Right) << 45 << QList<int>{45, 45};
        QTest::newRow("down at 50") << true << 50 << int(Qt::Key_Down) << 45 << QList<int>{45, 45};
        // Without a current device the slider still moves from 40 to 45, but nothing may reach the
        // keypad.
        QTest::newRow("no device") << false << 40 << int(Qt::Key_Up) << 45 << QList<int>{};
    }

    // Presses one key on the slider and follows the result through the display signal, the keypad
    // records and the stored setting.
    void brightnessKeys()
    {
        QFETCH(bool, withDevice);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, value);
        QFETCH(QList<int>, sent);
        // value(0) gives an empty string for an empty list, so the check below stops the test
        // instead of letting it run with no model.
        const QString model = Utilities::getSupportAdjustBrightnessDevices().value(0);
        QVERIFY(!model.isEmpty());
        QVERIFY(Utilities::saveCurrentDevice(model));
        open()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The device is attached in the row without a device too, so there is a keypad whose
        // records can be read. Only the window's current device differs between the rows.
        attachDevice(model);
        window->setCurrentDevice(withDevice ? device.get() : nullptr);
        QTest::mouseClick(window->deviceButton, Qt::LeftButton);
        QVERIFY(window->brightnessSlider->isVisible());
        {
            // Placing the slider at its start value must not count as a change by the user. The
            // blocker ends with this block, so the key press below signals normally.
            const QSignalBlocker blocker(window->brightnessSlider);
            window->brightnessSlider->setValue(start);
        }
        // Drops what the setup has recorded, because the comparison below is with the complete
        // list of brightness commands.
        keypad->clearRecords();
        // 7 is none of the values expected in the rows. Finding it afterwards proves that nothing
        // was written, and finding another value proves that the key press wrote it.
        KVTest::storeSetting("DeviceBrightness/" + model, 7);

        QSignalSpy display(window.get(), &KVSetting::sigUpdateDeviceBrightnessDisplay);
        QTest::keyClick(window->brightnessSlider, Qt::Key(key));
        QCOMPARE(window->brightnessSlider->value(), value);
        // The key step always; the value-change step when the value moved.
        QCOMPARE(display.size(), value == start ? 1 : 2);
        // With a device the records arrive a little later, so they are polled until they match.
        // The setting is read after that.
        if (withDevice) {
            QTRY_COMPARE(brightnessRecords(keypad), sent);
            QCOMPARE(KVTest::storedSetting("DeviceBrightness/" + model).toInt(), value);
        } else {
            // Polling for an empty list would succeed immediately, so this branch waits a moment
            // first to give an unwanted command time to arrive.
            QTest::qWait(20);
            QCOMPARE(brightnessRecords(keypad), sent);
            QCOMPARE(KVTest::storedSetting("DeviceBrightness/" + model).toInt(), 7);
        }
    }

    void updateDisplayByModel_data()
    {
        // The words in the last column name the optional parts that must be visible. A word left
        // out is an assertion as well: that part must be hidden. An empty logo text means that the
        // logo button is hidden.
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("logo"); // empty: hidden
        QTest::addColumn<bool>("firmware");
        QTest::addColumn<QString>("shown"); // optional rows and tabs shown
        const QString logo = "Replace the boot logo(Resolution %1)";
        QTest::newRow("Q48") << "Keyvane[Q48]" << logo.arg("800*480") << true << "largeIcons";
        QTest::newRow("GW84") << "GW84" << logo.arg("272*480") << true << "";
        QTest::newRow("keyboard Jm46") << "Jm46" << logo.arg("240*320") << true << "";
        // Only the hyphen separates this name from the row before, yet the logo resolution is
        // turned round and the firmware row disappears. Model names must therefore be kept exactly
        // as written.
        QTest::newRow("Jm-46") << "Jm-46" << logo.arg("320*240") << false << "";
        // The blank at the end belongs to the name under test. Trimming it would test a different
        // string.
        QTest::newRow("trailing blank") << "Vorsk-Wb5 " << logo.arg("320*240") << true << "";
        QTest::newRow("without blank") << "Vorsk-Wb5E" << logo.arg("320*240") << true << "";
        QTest::newRow("Wb8 touch") << "Vorsk-Wb8" << logo.arg("800*480") << true << "touch";
        QTest::newRow("rotation") << "JolvikOne" << logo.arg("800*480") << true << "rotation";
        QTest::newRow("address") << "Keyvane[Q67]" << logo.arg("800*480") << false << "largeIcons address";
        QTest::newRow("plugins") << "Keyvane[Q275H]" << "" << true << "plugins";
        // This word works the other way round from the rest of the column: it says that the device
        // tab is hidden.
        QTest::newRow("Q58") << "Keyvane-Q58" << "" << false << "nodevice";
        QTest::newRow("unknown") << "UnknownDevice" << "" << false << "";
    }

    // Checks each optional row and tab for one model, then switches the same window to a second
    // model to see what carries over.
    void updateDisplayByModel()
    {
        QFETCH(QString, model);
        QFETCH(QString, logo);
        QFETCH(bool, firmware);
        QFETCH(QString, shown);
        // Skipping empty parts turns an empty column into an empty list, so contains() is false
        // for every word.
        const QStringList on = shown.split(' ', Qt::SkipEmptyParts);
        QVERIFY(Utilities::saveCurrentDevice(model));
        open()->updateDisplay(model);

        // The window is never shown in this test, so isVisible() would be false throughout.
        // isHidden() reports the widget's own state, which updateDisplay() sets even without a
        // visible window.
        QCOMPARE(!window->logoButton->isHidden(), !logo.isEmpty());
        if (!logo.isEmpty())
            QCOMPARE(window->logoButton->text(), logo);
        QCOMPARE(!window->firmwareCaptionLabel->isHidden(), firmware);
        QCOMPARE(!window->firmwareLabel->isHidden(), firmware);
        // No device is connected, so the visible firmware row holds its placeholder, just as the
        // serial label does.
        if (firmware)
            QCOMPARE(window->firmwareLabel->text(), QString("Device not found"));
        QCOMPARE(window->serialLabel->text(), QString("Device Not Detected！"));
        QCOMPARE(!window->rotateComboBox->isHidden(), on.contains("rotation"));
        QCOMPARE(!window->largeIconsCheckBox->isHidden(), on.contains("largeIcons"));
        QCOMPARE(!window->touchSlideCheckBox->isHidden(), on.contains("touch"));
        QCOMPARE(!window->touchClickCheckBox->isHidden(), on.contains("touch"));
        QCOMPARE(!window->pluginsButton->isHidden(), on.contains("plugins"));
        QCOMPARE(!window->obsPluginCheckBox->isHidden(), on.contains("plugins"));
        // The import tip is the counterpart of the plugin controls: it is hidden exactly where
        // they are shown.
        QCOMPARE(window->importPluginTipsLabel->isHidden(), on.contains("plugins"));
        QCOMPARE(!window->deviceAddressButton->isHidden(), on.contains("address"));
        QCOMPARE(window->deviceButton->isHidden(), on.contains("nodevice"));
        // These two stay hidden for every model in the table, so they have no word in its last
        // column.
        QVERIFY(window->sceneButton->isHidden());
        QVERIFY(window->screenOffComboBox->isHidden());

        // A tab hidden by one model stays hidden for the next.
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q67]"));
        // A window opened for this model shows the address tab, as the address row proves. Coming
        // from another model the tab remains hidden, so the expected value still depends on the
        // row's own model.
        window->updateDisplay("Keyvane[Q67]");
        QCOMPARE(!window->deviceAddressButton->isHidden(), on.contains("address"));
    }

    void serialAndFirmwareOfConnectedDevice()
    {
        QVERIFY(Utilities::saveCurrentDevice("GW84"));
        open();
        attachDevice("GW84");
        // A keypad that reports version 0 is shown as 1.0.0.0. The version is set before the
        // device becomes current, so that it is there when the window asks for it.
        keypad->setFirmwareVersion("0");
        window->setCurrentDevice(device.get());
        // The model argument is empty here. The serial number and firmware version of the current
        // device must appear all the same.
        window->updateDisplay(QString());
        QCOMPARE(window->serialLabel->text(), QString("SET0001"));
        QCOMPARE(window->firmwareLabel->text(), QString("1.0.0.0"));
        window->updateFirmwareVersionDisplay("2.1.0");
        QCOMPARE(window->firmwareLabel->text(), QString("2.1.0"));
        QVERIFY(!window->updateFirmwareButton->isHidden());
        QVERIFY(window->tutorialButton->isHidden());
    }

    void screenOffAndRotationTables()
    {
        // The position in this list is the row in the chooser: 0 belongs to row 6 and -10087 to
        // row 7, the last one. Both directions are checked, so a new time has to be added to both
        // conversions.
        const QList<qlonglong> times{60000, 300000, 900000, 1800000, 3600000, 7200000, 0, -10087};
        for (int row = 0; row < times.size(); ++row) {
            QCOMPARE(KVDeviceSettingRules::screenOffTime(row), times[row]);
            QCOMPARE(KVDeviceSettingRules::screenOffRow(times[row]), row);
        }
        // A row past either end gives the value of the last row, and an unknown time gives row 7.
        // Both fallbacks therefore meet in the same entry.
        QCOMPARE(KVDeviceSettingRules::screenOffTime(8), qlonglong(-10087));
        QCOMPARE(KVDeviceSettingRules::screenOffTime(-1), qlonglong(-10087));
        QCOMPARE(KVDeviceSettingRules::screenOffRow(12345), 7);
        // Going from row to angle and back has to return to the same row, which also shows that
        // the four angles differ. Unknown rows and angles fall back to 0.
        for (int row = 0; row < 4; ++row)
            QCOMPARE(KVDeviceSettingRules::rotationRow(KVDeviceSettingRules::rotationAngle(row)), row);
        QCOMPARE(KVDeviceSettingRules::rotationAngle(5), 0);
        QCOMPARE(KVDeviceSettingRules::rotationRow(45), 0);
    }

    void screenOffTimeGoesToDeviceOnly()
    {
        QVERIFY(Utilities::saveCurrentDevice("GW84"));
        // 900000 is row 2 of the table above, which is where the chooser must start.
        KVTest::storeSetting("ScreenOffTime/GW84", 900000);
        open();
        QCOMPARE(window->screenOffComboBox->currentIndex(), 2);
        attachDevice("GW84");
        // The stored time is changed behind the open window. Only a fresh read in
        // setCurrentDevice() can move the chooser from row 2 to row 4.
        KVTest::storeSetting("ScreenOffTime/GW84", 3600000);
        window->setCurrentDevice(device.get());
        QCOMPARE(window->screenOffComboBox->currentIndex(), 4);
        // last() must not be called on an empty list, so the test first waits until something has
        // been recorded.
        QTRY_VERIFY(!keypad->records().isEmpty());
        QCOMPARE(keypad->records().last().type, int(KVDevice::ScreenOffTimerCommand));
        QCOMPARE(keypad->records().last().location, 3600000);
        // Row 6 stands for the value 0, which goes to the keypad. The stored time must stay at
        // 3600000, because choosing a row sends the time without saving it.
        window->screenOffComboBox->setCurrentIndex(6);
        QTRY_COMPARE(keypad->records().last().location, 0);
        // Nothing of the screen-off time is written.
        QCOMPARE(KVTest::storedSetting("ScreenOffTime/GW84").toLongLong(), qlonglong(3600000));
        QVERIFY(!KVTest::storedSetting("ScreenOffTime/time").isValid());
    }

    void rotationStoresAndAnnounces()
    {
        open();
        QSignalSpy angle(window.get(), &KVSetting::sigDisplayAngleChanged);
        window->rotateComboBox->setCurrentIndex(2);
        QCOMPARE(Utilities::getRotationAngle(), 180);
        QCOMPARE(angle.size(), 1);
        // No device was set in this test. The signal is still sent, with a null device, so
        // receivers have to cope with that.
        QCOMPARE(angle[0][0].value<KVDevice *>(), nullptr);
        window->rotateComboBox->setCurrentIndex(0);
        QCOMPARE(Utilities::getRotationAngle(), 0);
        // The first window is destroyed before the angle is changed. The second one can know 270,
        // which is row 3, only from the stored value.
        window.reset();
        Utilities::saveRotationAngle(270);
        QCOMPARE(open()->rotateComboBox->currentIndex(), 3);
    }

    void largeIconsClearAndRefreshTheDevice()
    {
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q48]"));
        open()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        attachDevice("Keyvane[Q48]");
        window->setCurrentDevice(device.get());
        QTest::mouseClick(window->deviceButton, Qt::LeftButton);
        QVERIFY(window->largeIconsCheckBox->isVisible());
        // The spy starts after the device has become current, so a refresh caused by that step is
        // not counted with the one from the click.
        QSignalSpy refresh(device.get(), &KVDevice::sigRefreshDisplay);
        // A checkbox reacts only to clicks on its indicator or text. The point near the left edge
        // hits it even if the widget is much wider than its text.
        QTest::mouseClick(window->largeIconsCheckBox, Qt::LeftButton, {}, QPoint(9, 15));
        QVERIFY(Utilities::useLargeIcon());
        QCOMPARE(refresh.size(), 1);
        // The display refresh is signalled during the click, but the request to clear the keypad
        // arrives later and has to be waited for.
        QTRY_VERIFY(keypad->requests().contains("clearAllData"));
    }

    void brightnessRowByBrand()
    {
        const QString model = Utilities::getSupportAdjustBrightnessDevices().value(0);
        QVERIFY(Utilities::saveCurrentDevice(model));
        // The key joins model and serial number without a separator. It differs from the key in
        // brightnessKeys(), which has no serial number behind the model.
        KVTest::storeSetting("DeviceBrightness/" + model + "SER9", 33);
        open();
        window->updateDeviceBrightDisplay(model, "SER9");
        QCOMPARE(window->brightnessSlider->value(), 33);
        QVERIFY(!window->brightnessSlider->isHidden());
        // An unknown model leaves the slider as it was, so 33 from the call before must still be
        // there.
        window->updateDeviceBrightDisplay("UnknownDevice", "SER9");
        QCOMPARE(window->brightnessSlider->value(), 33);

        // This brand always runs its keypads at full brightness.
        KVCoreConfiguration::setBrandKeyForTesting("BORVIK_DECK");
        attachDevice(model);
        window->setCurrentDevice(device.get());
        window->updateDisplay(model);
        QCOMPARE(window->brightnessSlider->value(), 100);
        QVERIFY(window->brightnessSlider->isHidden());
        QVERIFY(window->brightnessCaptionLabel->isHidden());
        // Only the presence of 100 matters here. How often it is sent while the device and the
        // display are set up is left open.
        QTRY_VERIFY(brightnessRecords(keypad).contains(100));
    }

    void tutorialOpensTheForumPage_data()
    {
        // An empty setting means that the entry is removed, which brings up the default address. A
        // configured address is used whole, including its query.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("default: this machine")
            << QString() << QUrl("http://127.0.0.1/forum.php?mod=viewthread&tid=22&extra=");
        QTest::newRow("service setting") << "https://help.example.org/tutorial?x=1"
                                         << QUrl("https://help.example.org/tutorial?x=1");
    }

    // The tutorial's address is a service setting, this machine by default.
    void tutorialOpensTheForumPage()
    {
        QFETCH(QString, setting);
        QFETCH(QUrl, expected);
        if (setting.isEmpty())
            QVERIFY(SettingsFile::remove("KeyvaneServices/TutorialUrl"));
        else
            QVERIFY(SettingsFile::setValue("KeyvaneServices/TutorialUrl", setting));
        // Recording has to start before the click, because the opened address is read back from
        // that record.
        KVTest::recordDesktopOpens();
        open()->tutorialButton->click();
        QTRY_COMPARE(KVTest::desktopOpens().size(), 1);
        QCOMPARE(KVTest::desktopOpens()[0], expected);
    }

    // ---- Language ---------------------------------------------------------------

    void languageChooserStartRow_data()
    {
        // The columns are the saved language, the row where the chooser must start and the length
        // of the brand's list. A saved value outside the list falls back to a row that depends on
        // the brand: 12 becomes 1 in the default list, while 5 becomes 0 in the list of two.
        QTest::addColumn<QString>("brand");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rows");
        QTest::newRow("default list, saved 3") << QString() << 3 << 3 << 9;
        QTest::newRow("default list, saved 12") << QString() << 12 << 1 << 9;
        QTest::newRow("PELTRIX") << "PELTRIX" << 1 << 1 << 2;
        QTest::newRow("PELTRIX, saved 5") << "PELTRIX" << 5 << 0 << 2;
        // The list has nine rows, so 9 is one past the last. For this brand the chooser starts on
        // the last row, 8.
        QTest::newRow("HULMAR, saved 9") << "KEYVANE_HULMAR" << 9 << 8 << 9;
        QTest::newRow("DTX-ONE, saved 4") << "DTX_ONE" << 4 << 4 << 6;
        QTest::newRow("WENDREL_ru") << "KEYVANE_WENDREL_ru" << 0 << 0 << 1;
        QTest::newRow("Kavrel, saved 7") << "Kavrel_Studio_Controller" << 7 << 0 << 2;
        QTest::newRow("BORVIK_DECK") << "BORVIK_DECK" << 1 << 1 << 2;
    }

    // Opens the window with a saved language and checks that an unusable value is corrected
    // quietly.
    void languageChooserStartRow()
    {
        QFETCH(QString, brand);
        QFETCH(int, saved);
        QFETCH(int, row);
        QFETCH(int, rows);
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        QVERIFY(Utilities::saveLanguage(saved));
        QSignalSpy restart(open(), &KVSetting::sigRestartApplication);
        QCOMPARE(window->languageComboBox->count(), rows);
        QCOMPARE(window->languageComboBox->currentIndex(), row);
        // The chooser, the window's own index and the stored setting must agree from the start.
        // The corrected row is also written back, so a saved 12 reads 1 afterwards.
        QCOMPARE(window->currentLanguageIndex, row);
        QCOMPARE(KVTest::storedSetting("KeyvaneLanguage/language").toInt(), row);
        QCOMPARE(restart.size(), 0);
        // Setting the start row must not pass for a choice by the user, which would bring up the
        // message and ask for a restart.
        QVERIFY(sim->messageBoxes().isEmpty());
    }

    void languageSwitch_data()
    {
        // The answer matters only for the brand whose message offers Cancel. For the default brand
        // the message merely informs, so closing it switches the language as well.
        QTest::addColumn<QString>("brand");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("switched");
        QTest::newRow("default brand, Ok") << QString() << int(QMessageBox::Ok) << true;
        QTest::newRow("default brand, box closed") << QString() << int(QMessageBox::Cancel) << true;
        QTest::newRow("DTX-ONE, Ok") << "DTX_ONE" << int(QMessageBox::Ok) << true;
        QTest::newRow("DTX-ONE, Cancel") << "DTX_ONE" << int(QMessageBox::Cancel) << false;
    }

    // Picks another language in the chooser, then changes it twice more through switchLanguage(),
    // counting messages and restarts along the way.
    void languageSwitch()
    {
        QFETCH(QString, brand);
        QFETCH(int, answer);
        QFETCH(bool, switched);
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        QVERIFY(Utilities::saveLanguage(1));
        open();
        QSignalSpy restart(window.get(), &KVSetting::sigRestartApplication);
        QComboBox *chooser = window->languageComboBox;
        const QString chosen = chooser->itemText(2);
        // The message box is answered inside setCurrentIndex(), so the answer must be queued
        // before that call.
        sim->queueMessageBoxAnswer(QMessageBox::StandardButton(answer));
        chooser->setCurrentIndex(2);

        const auto boxes = sim->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, QString("Information"));
        QCOMPARE(boxes[0].title, QString("Tips"));
        QVERIFY2(boxes[0].text.startsWith("The application language has been switched to " + chosen),
                 qPrintable(boxes[0].text));
        const bool confirming = brand == "DTX_ONE";
        QCOMPARE(boxes[0].buttons, confirming ? QMessageBox::Ok | QMessageBox::Cancel
                                              : QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(restart.size(), switched ? 1 : 0);
        // After Cancel the setting, the chooser and the index are all back at 1. Moving the
        // chooser back must not open a second message, which the count of one above confirms.
        QCOMPARE(KVTest::storedSetting("KeyvaneLanguage/language").toInt(), switched ? 2 : 1);
        QCOMPARE(chooser->currentIndex(), switched ? 2 : 1);
        QCOMPARE(window->currentLanguageIndex, switched ? 2 : 1);

        // Another chooser calling in: one box, one restart.
        sim->reset();
        sim->queueMessageBoxAnswer(QMessageBox::Ok);
        // The call comes from outside the chooser, which has to follow to row 0. That move must
        // not count as another choice, or there would be two messages and two restarts.
        window->switchLanguage(0);
        QCOMPARE(sim->messageBoxes().size(), 1);
        QCOMPARE(chooser->currentIndex(), 0);
        // Invoking the slot by name without an argument works only if the meta-object knows a form
        // without parameters, which moc also creates for a default argument. It has to end on row
        // 1.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "switchLanguage"));
        QCOMPARE(chooser->currentIndex(), 1);
        // The two direct calls add one restart each to the 1 or 0 from the first part, which gives
        // 3 or 2.
        QCOMPARE(restart.size(), switched ? 3 : 2);
    }

    // ---- Start at login ---------------------------------------------------------

    void powerOnWritesAndRemovesLaunchFiles()
    {
        // Follows the launch files through a full cycle: absent, written, read back when the
        // window is shown again, and removed. The property list and the desktop entry are both
        // expected, whatever platform the test runs on.
        const QString name = QCoreApplication::applicationName();
        const QString plist = KVTest::homeFolder() + "/Library/LaunchAgents/com." + name + ".plist";
        const QString desktop = qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/" + name + ".desktop";
        QCOMPARE(KVAutoLaunch::plistPath(name), plist);
        QCOMPARE(KVAutoLaunch::autostartPath(name), desktop);
        // init() removed this folder, so switching the option on also has to create the missing
        // parent folders.
        QVERIFY(!QFileInfo::exists(KVTest::homeFolder() + "/Library"));

        open()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->powerOnItem->checkState(0), Qt::Unchecked);
        QVERIFY(window->minimizeItem->isHidden());
        // The rectangle is taken while the tree is laid out on screen and serves for both clicks
        // below. It is in viewport coordinates, so the clicks go to the viewport.
        const QRect rowRect = window->bootTree->visualItemRect(window->powerOnItem);

        // The check indicator toggled the state; the click applies it.
        window->powerOnItem->setCheckState(0, Qt::Checked);
        QTest::mouseClick(window->bootTree->viewport(), Qt::LeftButton, {}, rowRect.center());
        const QString exe = QCoreApplication::applicationFilePath();
        // The file is compared byte for byte, including the missing line break at its end.
        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                    "<plist version=\"1.0\">\n<dict>\n<key>Label</key>\n<string>com." +
                                    name.toUtf8() +
                                    "</string>\n<key>ProgramArguments</key>\n<array>\n<string>" + exe.toUtf8() +
                                    "</string>\n</array>\n<key>RunAtLoad</key>\n<true/>\n</dict>\n</plist>";
        QCOMPARE(KVTest::readFile(plist), expected);
        // The mask drops the User bits, which Qt reports for whoever runs the test. What remains
        // must be read and write for the owner and read only for group and others.
        QCOMPARE(QFile(plist).permissions() & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QCOMPARE(KVTest::readFile(desktop), "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() +
                                                "\nExec=\"" + exe.toUtf8() + "\"\nX-GNOME-Autostart-enabled=true\n");
        // The minimize option makes sense only with start at login, so it is enabled and disabled
        // along with it.
        QVERIFY(window->minimizeItem->flags() & Qt::ItemIsEnabled);

        // Shown again: the file decides.
        window->hide();
        window->show();
        QCOMPARE(window->powerOnItem->checkState(0), Qt::Checked);

        window->powerOnItem->setCheckState(0, Qt::Unchecked);
        QTest::mouseClick(window->bootTree->viewport(), Qt::LeftButton, {}, rowRect.center());
        QVERIFY(!QFileInfo::exists(plist));
        QVERIFY(!QFileInfo::exists(desktop));
        QVERIFY(!(window->minimizeItem->flags() & Qt::ItemIsEnabled));
        // Both files are gone by now, so a second removal finds nothing and reports false.
        QVERIFY(!window->removeAppAutoLaunch(name));

        // Unrelated content still counts as set.
        QVERIFY(KVTest::writeFile(plist, "not a property list"));
        // Only the property list exists at this point, since the desktop entry was removed above.
        // The list alone is enough.
        QVERIFY(window->isAppAutoLaunchSet(name));
    }

    void launchFilesEscapeNameAndPath()
    {
        // Uses characters that are special in each format, to prove that neither the name nor the
        // path can break out of its field.
        const QByteArray plist = KVAutoLaunch::plistText("Key&vane", "/opt/A&B <x>/run\"me");
        QVERIFY(!plist.endsWith('\n'));
        // The text has 14 lines joined by 13 line breaks. The count also shows that the inserted
        // values add no lines of their own.
        QCOMPARE(plist.count('\n'), 13);
        // Reading the text back with an XML parser checks what matters to a reader of the file,
        // whichever form of escaping was used.
        QXmlStreamReader reader(plist);
        QStringList strings;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("string"))
                strings << reader.readElementText();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(strings, (QStringList{"com.Key&vane", "/opt/A&B <x>/run\"me"}));

        // The path passes through two layers. Quoting puts a backslash before the dollar sign,
        // backtick, quote and backslash, then string escaping doubles every backslash. A dollar
        // sign therefore has two backslashes in front, and a single backslash becomes four. The
        // percent sign is doubled because it introduces field codes, and the blank needs only the
        // quotes.
        const QByteArray entry = KVAutoLaunch::autostartText("Keyvane", "/opt/a b/$x`y\"z\\w%");
        QVERIFY(entry.contains("\nExec=\"/opt/a b/\\\\$x\\\\`y\\\\\"z\\\\\\\\w%%\"\n"));
    }
};

KV_TEST_MAIN(TestSettingWindow)
#include "tst_settingwindow.moc"
