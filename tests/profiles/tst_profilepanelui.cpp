/*
 * Tests KVDeviceProfileManageWidget, the panel listing a device's profiles, by comparing its
 * entries, the order stored in the device's table and the signals it sends. Tests of the list
 * first enter profiles with addProfile(), usually name a current one with makeCurrent(), and then
 * call initProfileWidgetDisplay(), which builds the entries from what is stored at that moment.
 * Later changes reach the panel through its on... calls, and each must keep entries, check mark
 * and stored order in step. The remaining tests cover the layout by brand, the question before a
 * reset and the account page address.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "editors/KVBaseSelectButton.h"
#include "Fixtures.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVTest.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVDeviceProfileManageWidget.h"
#include "settings/KVRadioButton.h"
#include "settings/KVSetting.h"

#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QUrlQuery>

namespace {

// The three devices play different parts in switching(): the one the panel shows, another with
// several profiles, and one with a single profile.
const QString kDevice = QStringLiteral("Keyvane[Q48]");
const QString kOther = QStringLiteral("Keyvane[Q48S]");
const QString kSingle = QStringLiteral("Keyvane[Q64]");

// Fetched anew on each use, because init() releases the instance and a pointer kept across tests
// would dangle.
KVProfileManager *store()
{
    return KVProfileManager::instance();
}

// The stored order holds folder names, the entries show display names. They part ways after a
// rename: the entry then reads "Renamed" while its folder is still "C.kvProfile".
QString folderOf(const QString &name)
{
    return name + QStringLiteral(".kvProfile");
}

// A profile on disk, entered in the device's list of the store.
ProfileInformation addProfile(const QString &device, const QString &name, const QString &appIdentifier = QString())
{
    // The app identifier goes into both the manifest and the record. switching() passes "*" for
    // the profile it expects as the device's default.
    const ProfileData data = KVTest::makeProfile(
        folderOf(name), QJsonObject{{"DeviceModel", device}, {"Name", name}, {"AppIdentifier", appIdentifier}});
    const ProfileInformation record(data.profileName, QDir::toNativeSeparators(data.profilePath), device, name,
                                    appIdentifier);
    // The order of these calls becomes the store's order, which switching() relies on for the
    // device that has no stored display order: One, Two, Three.
    store()->insertManifestProfileName(record);
    return record;
}

// Writes the device's config entry, from which the panel takes the entry to check, so call it
// before initProfileWidgetDisplay().
void makeCurrent(const ProfileInformation &record)
{
    Utilities::saveDeviceConfig(record.deviceUUID, record.profileName, record.profilePath, QString(), QString());
}

// The getter is not const, hence the cast; the list is only read here.
QStringList entryTexts(const KVDeviceProfileManageWidget &panel)
{
    QStringList texts;
    for (const ProfileInformation &record : const_cast<KVDeviceProfileManageWidget &>(panel).getProfileInformationList())
        texts.append(record.name);
    return texts;
}

// A device without a table gives the single row "<failed>", while an emptied table gives an empty
// list, so tests can tell the two apart.
QStringList storedOrder(const QString &device)
{
    return KVTest::tableRows(device, "Profile");
}

// Pairs buttons and entries by index, so both lists must run in the same order. The result is
// empty if no button is checked, or if the checked one has no entry.
QString checkedName(const KVDeviceProfileManageWidget &panel)
{
    const QList<KVRadioButton *> buttons = panel.getProfileButtons();
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i)->isChecked())
            return entryTexts(panel).value(i);
    }
    return QString();
}

} // namespace

// The panels live on the stack of each test, so there is no widget to tear down. What outlasts a
// test is process-wide state, which init() and cleanup() put back.
class TestProfilePanelUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariant, so the type has to be registered before
        // value<ProfileInformation>() can return the records.
        qRegisterMetaType<ProfileInformation>();
    }

    void init()
    {
        // Both instances are released before the wipe, so that neither carries state from the
        // previous test into the new data folder.
        KVProfileManager::release();
        MonitorDisplayFrontApplicationTool::release();
        KVTest::wipeAppData();
        PlatformSimulation::instance()->reset();
        KVCoreConfiguration::setBrandKeyForTesting(QString());
        LanguageUtilities::instance()->setLanguageString("en");
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneProfilePath()));
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
        QVERIFY(Utilities::saveCurrentDevice(kDevice));
    }

    void cleanup()
    {
        KVCoreConfiguration::setBrandKeyForTesting(QString());
    }

    // The stored order is repaired (a missing name dropped, an unlisted
    // profile appended) and written back; a click selects; the main
    // window's add, rename and delete calls keep entries and order in step.
    void listsRepairedOrderAndFollowsChanges()
    {
        const ProfileInformation a = addProfile(kDevice, "A");
        const ProfileInformation b = addProfile(kDevice, "B");
        const ProfileInformation c = addProfile(kDevice, "C");
        makeCurrent(b);
        // C and A keep this order, "Gone" has no profile and drops out, and B is missing here and
        // goes to the end, which gives C, A, B.
        Utilities::updateDisplayProfileList(KVCoreConfiguration::getSoftwareUUID(), kDevice,
                                            {folderOf("C"), folderOf("Gone"), folderOf("A")});

        KVDeviceProfileManageWidget panel;
        panel.initProfileWidgetDisplay(kDevice);
        QVERIFY(!panel.getProfileScrollArea()->isHidden());
        QCOMPARE(entryTexts(panel), (QStringList{"C", "A", "B"}));
        QCOMPARE(storedOrder(kDevice), (QStringList{folderOf("C"), folderOf("A"), folderOf("B")}));
        QCOMPARE(checkedName(panel), QStringLiteral("B"));

        QSignalSpy selected(&panel, &KVDeviceProfileManageWidget::sigSelectProfile);
        panel.show();
        // Index 1 is A, as C comes first. The second click hits the entry already checked and must
        // not report again, so the count stays at 1.
        QTest::mouseClick(panel.getProfileButtons().at(1), Qt::LeftButton, {}, QPoint(8, 18));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().value<ProfileInformation>(), a);
        QTest::mouseClick(panel.getProfileButtons().at(1), Qt::LeftButton, {}, QPoint(8, 18));
        QCOMPARE(selected.size(), 1);

        const ProfileInformation d = addProfile(kDevice, "D");
        // The new entry goes to the end of both lists and takes the check mark from A, which
        // matters for the deletes below.
        panel.onAddProfile(d);
        QCOMPARE(entryTexts(panel), (QStringList{"C", "A", "B", "D"}));
        QCOMPARE(checkedName(panel), QStringLiteral("D"));
        QCOMPARE(storedOrder(kDevice).last(), folderOf("D"));

        // Only the display name differs from c, so the panel cannot find the entry by its name.
        // The folder name stays, and with it the row in the stored order.
        ProfileInformation renamed = c;
        renamed.name = "Renamed";
        panel.onRenameProfile(renamed);
        QCOMPARE(entryTexts(panel).first(), QStringLiteral("Renamed"));

        QSignalSpy created(&panel, &KVDeviceProfileManageWidget::sigCreateProfile);
        selected.clear();
        // D is checked, so removing A selects nothing new. Removing D then selects the first entry
        // left, the renamed C.
        panel.onDeleteProfile(a);
        QCOMPARE(selected.size(), 0);
        panel.onDeleteProfile(d);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().value<ProfileInformation>(), renamed);
        QCOMPARE(checkedName(panel), QStringLiteral("Renamed"));
        QCOMPARE(storedOrder(kDevice), (QStringList{folderOf("C"), folderOf("B")}));
        // The record c still has the old name and must find the renamed entry all the same.
        // Removing the last entry asks once for a new profile and leaves an empty table, not a
        // missing one.
        panel.onDeleteProfile(b);
        panel.onDeleteProfile(c);
        QCOMPARE(created.size(), 1);
        QCOMPARE(storedOrder(kDevice), QStringList());
    }

    // The remove request names the current entry once and forgets it.
    void removeRequestNamesCurrentEntry()
    {
        const ProfileInformation a = addProfile(kDevice, "A");
        makeCurrent(a);
        KVDeviceProfileManageWidget panel;
        panel.initProfileWidgetDisplay(kDevice);
        QSignalSpy removed(&panel, &KVDeviceProfileManageWidget::sigRemoveProfile);
        QPushButton *remove = panel.findChild<QPushButton *>("removeProfileButton");
        QVERIFY(remove);
        // The first click sends A; the second finds no current entry and sends nothing. The entry
        // itself stays in the list, since the button makes a request and onDeleteProfile() does
        // the removing.
        remove->click();
        remove->click();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().first().value<ProfileInformation>(), a);
        QCOMPARE(panel.getProfileButtons().size(), 1);
    }

    // A drag in the editor's list moves the entry and stores the order of
    // the shown device only; other devices keep their lists.
    void reorderKeepsOtherDevices()
    {
        addProfile(kDevice, "A");
        addProfile(kDevice, "B");
        addProfile(kDevice, "C");
        const ProfileInformation other = addProfile(kOther, "Other");
        KVDeviceProfileManageWidget panel;
        panel.initProfileWidgetDisplay(kDevice);
        // The saved current device now differs from the one shown, so a reorder stored under the
        // saved device would be caught.
        QVERIFY(Utilities::saveCurrentDevice(kOther));

        // The second number is a gap between entries, not an index: with three entries, gap 3 lies
        // behind the last, so A moves from the front to the end.
        panel.onAdjustProfileDisplaySequence(0, 3);
        QCOMPARE(entryTexts(panel), (QStringList{"B", "C", "A"}));
        QCOMPARE(storedOrder(kDevice), (QStringList{folderOf("B"), folderOf("C"), folderOf("A")}));
        // The store's own list has to follow the table, and its size shows that the move neither
        // lost nor doubled a record.
        QList<ProfileInformation> storeList = store()->getManifestProfileNameList().value(kDevice);
        QCOMPARE(storeList.size(), 3);
        QCOMPARE(storeList.first().name, QStringLiteral("B"));
        QCOMPARE(store()->getManifestProfileNameList().value(kOther), QList<ProfileInformation>{other});

        // A device whose order was never stored gets its table on the first rebuild.
        QCOMPARE(storedOrder(kOther), QStringList{"<failed>"});
        KVDeviceProfileManageWidget otherPanel;
        otherPanel.initProfileWidgetDisplay(kOther);
        QCOMPARE(storedOrder(kOther), QStringList{folderOf("Other")});

        // None of these is a move: (1, 1) drops an entry where it already is, 3 and -1 are no
        // entries in 0 to 2, and gap 4 lies beyond the last gap, 3.
        for (const QPair<int, int> &ignored : QList<QPair<int, int>>{{1, 1}, {3, 0}, {-1, 0}, {0, 4}})
            panel.onAdjustProfileDisplaySequence(ignored.first, ignored.second);
        QCOMPARE(entryTexts(panel), (QStringList{"B", "C", "A"}));
    }

    void switching_data()
    {
        // "call" picks the panel's method, and an empty "expected" means that no signal may be
        // sent. A page of -1 expects the plain signal; another value must arrive with the signal
        // that carries a page.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("page");

        // Display order of the current device: Alpha (checked), BetaX, Beta, Gamma (default).
        QTest::newRow("by name") << kDevice << "name" << "Gamma" << "Gamma" << -1;
        // BetaX also begins with "Beta" and stands before it, so a search that took the first
        // prefix match would pick the wrong profile.
        QTest::newRow("exact name before prefix") << kDevice << "name" << "Beta" << "Beta" << -1;
        QTest::newRow("prefix in display order") << kDevice << "name" << "Bet" << "BetaX" << -1;
        QTest::newRow("already checked") << kDevice << "name" << "Alpha" << "" << -1;
        QTest::newRow("empty is next") << kDevice << "name" << "" << "BetaX" << -1;
        // No profile has this name; it is expected to act as a step back, which wraps from Alpha,
        // the first entry, to Gamma, the last.
        QTest::newRow("previous scene") << kDevice << "name" << "PreviousScene" << "Gamma" << -1;
        QTest::newRow("unknown is next") << kDevice << "name" << "Nope" << "BetaX" << -1;
        QTest::newRow("with page") << kDevice << "page" << "Gamma" << "Gamma" << 2;
        // The page belongs to the profile that was named. When that one is not found and the next
        // is taken instead, the page is dropped and the plain signal sent.
        QTest::newRow("fallback carries no page") << kDevice << "page" << "Nope" << "BetaX" << -1;
        QTest::newRow("next") << kDevice << "next" << "" << "BetaX" << -1;
        QTest::newRow("previous wraps") << kDevice << "previous" << "" << "Gamma" << -1;
        QTest::newRow("default") << kDevice << "default" << "" << "Gamma" << -1;
        // Another device in store order: One, Two (current), Three (default).
        QTest::newRow("other by name") << kOther << "name" << "Three" << "Three" << -1;
        // On a device that is not shown, naming its current profile still sends the signal,
        // whereas the checked entry of the shown device sends none.
        QTest::newRow("other current by name") << kOther << "name" << "Two" << "Two" << -1;
        QTest::newRow("other with page") << kOther << "page" << "One" << "One" << 4;
        QTest::newRow("other next") << kOther << "next" << "" << "Three" << -1;
        QTest::newRow("other previous") << kOther << "previous" << "" << "One" << -1;
        QTest::newRow("other default") << kOther << "default" << "" << "Three" << -1;
        // With one profile there is nothing to switch to, so by name, next and default are all
        // expected to stay silent.
        QTest::newRow("single by name") << kSingle << "name" << "Solo" << "" << -1;
        QTest::newRow("single next") << kSingle << "next" << "" << "" << -1;
        QTest::newRow("single default") << kSingle << "default" << "" << "" << -1;
    }

    void switching()
    {
        QFETCH(QString, device);
        QFETCH(QString, call);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QFETCH(int, page);

        // Entered first but displayed last, so the rows can tell the stored display order from the
        // store's own order.
        const ProfileInformation gamma = addProfile(kDevice, "Gamma", "*");
        const ProfileInformation alpha = addProfile(kDevice, "Alpha");
        addProfile(kDevice, "BetaX");
        addProfile(kDevice, "Beta");
        makeCurrent(alpha);
        Utilities::updateDisplayProfileList(KVCoreConfiguration::getSoftwareUUID(), kDevice,
                                            {folderOf("Alpha"), folderOf("BetaX"), folderOf("Beta"),
                                             folderOf("Gamma")});
        addProfile(kOther, "One");
        makeCurrent(addProfile(kOther, "Two"));
        addProfile(kOther, "Three", "*");
        makeCurrent(addProfile(kSingle, "Solo", "*"));
        // Replaces the entry just made for Solo by a profile that is not in the list. The silence
        // expected for this device can then not be put down to Solo being the current one.
        Utilities::saveDeviceConfig(kSingle, "elsewhere.kvProfile", "/elsewhere", QString(), QString());

        KVDeviceProfileManageWidget panel;
        panel.initProfileWidgetDisplay(kDevice);
        QCOMPARE(checkedName(panel), QStringLiteral("Alpha"));
        QSignalSpy plain(&panel, &KVDeviceProfileManageWidget::sigSelectProfile);
        QSignalSpy paged(&panel, &KVDeviceProfileManageWidget::sigSelectProfileAndUpdatePage);

        // Rows with page -1 still pass a real number, 7, to the paged call, so the fallback row
        // proves that a given page is left out and not that none was given.
        if (call == "name")
            panel.onSwitchProfile(device, argument);
        else if (call == "page")
            panel.onSwitchProfile(device, argument, page > 0 ? page : 7);
        else if (call == "next")
            panel.onSwitchToNextProfile(device);
        else if (call == "previous")
            panel.onSwitchToPreviousProfile(device);
        else
            panel.onSwitchToDefaultProfile(device);

        // Adding both spies up makes a switch fail if it sends the plain and the paged signal
        // together.
        QCOMPARE(plain.size() + paged.size(), expected.isEmpty() ? 0 : 1);
        if (expected.isEmpty())
            return;
        if (page > 0) {
            QCOMPARE(paged.size(), 1);
            QCOMPARE(paged.first().at(0).value<ProfileInformation>().name, expected);
            QCOMPARE(paged.first().at(1).toInt(), page);
        } else {
            QCOMPARE(plain.size(), 1);
            QCOMPARE(plain.first().first().value<ProfileInformation>().name, expected);
        }
        // A switch on another device is only passed on by signal; the check mark in the list shown
        // must not move.
        if (device == kDevice)
            QCOMPARE(checkedName(panel), expected);
        else
            QCOMPARE(checkedName(panel), QStringLiteral("Alpha"));
    }

    // The layout follows the brand: the large buttons only outside the two
    // brands with a device area; the save button only for its model.
    void layoutsByBrand_data()
    {
        // The first two rows share the device and differ in brand, the next two share the brand
        // and differ in device: the save button appears only where both fit.
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("largeButtons");
        QTest::addColumn<bool>("saveButton");

        QTest::newRow("other brand") << "PELTRIX" << "Keyvane[Q67]" << true << false;
        QTest::newRow("deck brand, save model") << "BORVIK_DECK" << "Keyvane[Q67]" << false << true;
        QTest::newRow("deck brand, other model") << "BORVIK_DECK" << "Keyvane[Q48]" << false << false;
        QTest::newRow("xalith") << "Xalith_Link" << "Keyvane[Q48]" << false << false;
    }

    void layoutsByBrand()
    {
        QFETCH(QString, brand);
        QFETCH(QString, device);
        QFETCH(bool, largeButtons);
        QFETCH(bool, saveButton);

        // Brand and device are set before the panel is built, since nothing tells it about either
        // afterwards.
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        QVERIFY(Utilities::saveCurrentDevice(device));
        KVDeviceProfileManageWidget panel;
        // isVisible() is false for a child as long as its parent is hidden, so without this call
        // every check for a visible widget would fail.
        panel.show();
        QCOMPARE(panel.size(), QSize(535, 267));
        QVERIFY(!panel.getProfileEditToolWidget()->isVisible());
        QCOMPARE(panel.getSettingButton()->isVisible(), largeButtons);
        QCOMPARE(panel.getInitButton()->isVisible(), largeButtons);
        QCOMPARE(panel.getSpaceButton()->isVisible(), largeButtons);
        QCOMPARE(panel.getSaveSettingsButton()->isVisible(), saveButton);
        QCOMPARE(panel.getProfileScrollArea()->isVisible(), !largeButtons);
        QCOMPARE(panel.getDeviceChooser()->isVisible(), true);
    }

    // The initialise button asks the settings window, which resets only on Ok.
    void initButtonAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("resets");
        QTest::newRow("ok") << int(QMessageBox::Ok) << 1;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << 0;
    }

    void initButtonAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, resets);
        // The reset signal comes from this object and not from the panel, so it has to exist when
        // the button is clicked.
        KVSetting settings;
        KVDeviceProfileManageWidget panel;
        QSignalSpy reset(&settings, &KVSetting::sigResetApplicationData);
        QSignalSpy show(&panel, &KVDeviceProfileManageWidget::sigShowKeyvaneSettingInterface);
        // Queued before the click, because the box is asked and answered while click() is still
        // running.
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::StandardButton(answer));
        panel.getInitButton()->click();
        QCOMPARE(PlatformSimulation::instance()->messageBoxes().size(), 1);
        QCOMPARE(reset.size(), resets);
        panel.getSettingButton()->click();
        QCOMPARE(show.size(), 1);
    }

    // The account page: the language ("zh_CN" as "zh") and the token go
    // encoded into the query of the configured address.
    void accountPageAddress()
    {
        KVTest::storeSetting("KeyvaneServices/AccountServiceUrl", "http://127.0.0.1:9");
        // These characters have a meaning in a query: unencoded, the "&" would end the token after
        // "a+b" and make "c=d" a parameter of its own.
        Utilities::saveUserToken("a+b&c=d");
        // Recording has to start before the click, so that the opened address can be read back
        // below.
        KVTest::recordDesktopOpens();
        KVDeviceProfileManageWidget panel;
        panel.getSpaceButton()->click();
        // The address may be opened after click() has returned, so this runs the event loop until
        // it appears.
        QTRY_COMPARE(KVTest::desktopOpens().size(), 1);
        const QUrl url = KVTest::desktopOpens().first();
        QCOMPARE(url.path(), QStringLiteral("/home"));
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        const QUrlQuery query(url);
        // FullyDecoded undoes the percent encoding, so the value can be compared with the token as
        // it was saved.
        QCOMPARE(query.queryItemValue("token", QUrl::FullyDecoded), QStringLiteral("a+b&c=d"));
        QVERIFY(query.hasQueryItem("lang"));
    }
};

KV_TEST_MAIN(TestProfilePanelUi)
#include "tst_profilepanelui.moc"
