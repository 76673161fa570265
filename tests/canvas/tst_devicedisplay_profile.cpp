#include "PluginClient.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "canvas/KVGifDisplayUpdateWindow.h"
#include "Fixtures.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVPages.h"
#include "settings/KVRadioButton.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebSocket>
#include <memory>

namespace {

const QString kModel = "Keyvane[Q48]";
const QString kPluginA = "com.example.display.a";
const QString kPluginB = "com.example.display.b";
const QString kMarker = "com.example.display.marker";
const QString kRoutine = "com.brightwell.keyvane.multiactions.routine";
const QString kOpenChild = "com.brightwell.keyvane.profile.openchild";
const QString kBackToParent = "com.brightwell.keyvane.profile.backtoparent";

int actionCounter = 0;

QJsonObject action(const QString &uuid, const QJsonObject &settings = QJsonObject(),
                   const QJsonArray &states = QJsonArray{QJsonObject()})
{
    ++actionCounter;
    return QJsonObject{{"UUID", uuid},
                       {"ActionID", QString("AAAAAAAA-0000-0000-0000-%1").arg(actionCounter, 12, 10, QChar('0'))},
                       {"Name", uuid.section('.', -1)},
                       {"State", 0},
                       {"States", states},
                       {"Settings", settings}};
}

QString contextOf(const QJsonObject &action)
{
    return action.value("ActionID").toString().remove('-');
}

// Where the model puts the key, "-1,-1" for no position.
QString coordinatesOf(KVActionCanvasLabel *key)
{
    const QPoint position = Utilities::getCoordinatesByLocation(key->getCurrentDeviceUUID(), key->getLocation());
    return QString("%1,%2").arg(position.x()).arg(position.y());
}

KVActionCanvasLabel *keyAt(KVDeviceDisplayWidget *view, const QString &coordinates)
{
    for (KVActionCanvasLabel *key : view->getKeySlots()) {
        if (coordinatesOf(key) == coordinates)
            return key;
    }
    return nullptr;
}

// Coordinates -> action UUID of every key holding an action.
QMap<QString, QString> shown(KVDeviceDisplayWidget *view)
{
    QMap<QString, QString> keys;
    for (KVActionCanvasLabel *key : view->getKeySlots()) {
        if (key->haveAction())
            keys.insert(coordinatesOf(key), key->getActionUUID());
    }
    return keys;
}

void writeActions(ProfileData profile, const QJsonObject &actions)
{
    QJsonObject manifest = profile.doc.object();
    manifest.insert("Actions", actions);
    profile.doc.setObject(manifest);
    QVERIFY(KVProfileManager::instance()->saveProfileData(profile));
}

// A main profile of three pages for the current device; the second page
// holds a folder key. Made through the profile store, as the program does.
struct Deck
{
    ProfileData main;
    QList<ProfileData> pages; // the main profile first
    ProfileData folder;
    QJsonObject folderKey;
    QJsonObject backKey;
    QList<QJsonObject> pageActions; // the "Actions" of each page
    QJsonObject folderActions;
};

Deck makeDeck(const QString &model)
{
    KVProfileManager *store = KVProfileManager::instance();
    Utilities::saveCurrentDevice(model);
    Deck deck;
    deck.main = store->createProfile(model, QString());
    Utilities::saveDeviceConfig(model, deck.main.profileName, deck.main.profilePath, "", "");
    deck.folder = store->createFolderActionProfile(model, deck.main.profileName);
    deck.folderKey = action(kOpenChild, QJsonObject{{"ProfileUUID", deck.folder.profileName}});

    deck.pageActions = {
        QJsonObject{{"0,0", action(kPluginA)}, {"1,0", action(kPluginB)}, {"-1,-1", action(kPluginA)}},
        QJsonObject{{"1,0", action(kPluginA)}, {"2,2", action(kPluginB)}, {"3,1", deck.folderKey}},
        QJsonObject{{"4,2", action(kPluginA)}},
    };
    writeActions(deck.main, deck.pageActions.at(0));
    deck.pages.append(store->getProfileData(deck.main.profileName, deck.main.profilePath));
    QStringList ids{deck.main.profileName};
    for (int i = 1; i < 3; ++i) {
        deck.pages.append(store->createPageProfile(model, deck.main.profileName, deck.pageActions.at(i)));
        ids.append(deck.pages.last().profileName);
    }
    store->saveProfilePages(QJsonObject{{"Current", ids.first()}, {"Pages", QJsonArray::fromStringList(ids)}},
                            deck.main.profileName, deck.main.profilePath);

    // The store placed the back key; the folder gets one action of its own.
    const ProfileData folder = store->getProfileData(deck.folder.profileName, deck.folder.profilePath);
    deck.folderActions = folder.doc.object().value("Actions").toObject();
    for (auto it = deck.folderActions.begin(); it != deck.folderActions.end(); ++it) {
        if (it.value().toObject().value("UUID") == kBackToParent)
            deck.backKey = it.value().toObject();
    }
    deck.folderActions.insert("2,1", action(kPluginB));
    writeActions(folder, deck.folderActions);
    deck.folder = store->getProfileData(deck.folder.profileName, deck.folder.profilePath);
    return deck;
}

QMap<QString, QString> expected(const QJsonObject &actions)
{
    QMap<QString, QString> keys;
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        if (it.key() != "-1,-1")
            keys.insert(it.key(), it.value().toObject().value("UUID").toString());
    }
    return keys;
}

ActionData actionData(const QJsonObject &object)
{
    return ActionData::fromJson(object);
}

// A plugin on a loopback socket holding the test actions.
struct PluginClient : KVTest::PluginClient
{
    // "event context" of the key events received up to the marker.
    QStringList eventsUntilMarker(const QStringList &kinds = {"willAppear", "willDisappear"})
    {
        QStringList events;
        for (const QJsonObject &event : takeUntilMarker(kMarker)) {
            if (kinds.contains(event.value("event").toString()))
                events.append(event.value("event").toString() + " " + event.value("context").toString());
        }
        return events;
    }
};

QStringList events(const QString &kind, const QList<QJsonObject> &actions)
{
    QStringList out;
    for (const QJsonObject &object : actions)
        out.append(kind + " " + contextOf(object));
    return out;
}

QStringList kinds(VirtualKeypad *keypad)
{
    QStringList names;
    for (const ImageStruct &record : keypad->records())
        names.append(VirtualKeypad::kindName(record.type));
    return names;
}

// Runs the deferred refreshes and waits until the keypad has all of them, the
// last one's finish command included: two refreshes may run in one turn, and
// the first one's finish is no sign that the second has arrived.
void refreshed(KVTest::ManualClock &clock, VirtualKeypad *keypad)
{
    clock.advance(0);
    QTRY_VERIFY(keypad->isCaughtUp());
    QCOMPARE(kinds(keypad).value(kinds(keypad).size() - 1), QStringLiteral("finish"));
}

} // namespace

// A device view showing profiles: pages, folders, the keys' plugin events
// and the device's opening and closing.
class TestDeviceDisplayProfile : public QObject
{
    Q_OBJECT

    std::unique_ptr<PluginClient> client;
    int attached = 0;

    std::unique_ptr<KVDeviceDisplayWidget> makeView(const QString &model, VirtualKeypad **keypad = nullptr)
    {
        auto view = std::make_unique<KVDeviceDisplayWidget>(model, QString());
        view->initWidget(model, KVDeviceDisplayWidget::DirectionUp);
        if (keypad) {
            *keypad = VirtualDeviceRegistry::instance()->attach(0x1300, 0x4000 + attached++, "SN");
            view->openDevice((*keypad)->vid(), (*keypad)->pid(), "SN", 0, 0, 0);
            [&] { QTRY_VERIFY(view->getCurrentDevice()->isHidDeviceOpen()); }();
        }
        return view;
    }

    QStringList pluginEvents(const QStringList &kinds = {"willAppear", "willDisappear"})
    {
        return client->eventsUntilMarker(kinds);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<KVActionCanvasLabel *>();
        const QString folder = KVTest::writePlugin(
            "display.kvPlugin",
            QJsonObject{{"Name", "Display"},
                        {"Actions", QJsonArray{QJsonObject{{"UUID", kPluginA}}, QJsonObject{{"UUID", kPluginB}},
                                               QJsonObject{{"UUID", kMarker}}}}});
        // The built-in actions (routines, folders) are known, as in the program.
        KVPluginManager::instance()->loadPrivatePlugins();
        KVPluginManager::instance()->loadPlugin(folder);
        client = std::make_unique<PluginClient>();
        QVERIFY(client->start(folder));
    }

    void init()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
        pluginEvents();
    }

    void cleanupTestCase()
    {
        client.reset();
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
    }

    // Each page shows its own actions on the keys at their coordinates; keys
    // without an action are empty, and an action at "-1,-1" is never placed,
    // not even on a key whose own coordinates are "-1,-1".
    void pagesShowTheirActions()
    {
        const Deck deck = makeDeck(kModel);
        auto view = makeView(kModel);
        // A key no page uses, moved to where the model has no position.
        KVActionCanvasLabel *unplaced = keyAt(view.get(), "0,1");
        QVERIFY(unplaced);
        unplaced->setLocation(999);
        view->initPageWidget();

        QCOMPARE(view->getPages()->pageCount(), 3);
        QCOMPARE(view->getCurrentMainProfileName(), deck.main.profileName);
        QCOMPARE(view->getCurrentProfileName(), deck.main.profileName);
        QCOMPARE(coordinatesOf(unplaced), QStringLiteral("-1,-1"));
        QVERIFY(!unplaced->haveAction());
        QCOMPARE(shown(view.get()), expected(deck.pageActions.at(0)));
        QCOMPARE(view->getMainPageCoordinates().size(), 3);
        for (KVActionCanvasLabel *key : view->getKeySlots())
            QCOMPARE(key->getMainPageCoordinates(), view->getMainPageCoordinates());

        for (int page : {3, 2}) {
            view->gotoPage(page);
            QCOMPARE(shown(view.get()), expected(deck.pageActions.at(page - 1)));
            QCOMPARE(view->getCurrentProfileName(), deck.pages.at(page - 1).profileName);
            // The keys save into the page shown, under the same main profile.
            KVActionCanvasLabel *key = view->getKeySlots().first();
            QCOMPARE(key->getCurrentProfilePath(), deck.pages.at(page - 1).profilePath);
            QCOMPARE(key->getCurrentMainProfileName(), deck.main.profileName);
        }
        QVERIFY(!unplaced->haveAction());
    }

    // The page stored as current is the one shown when the bar is built.
    void storedCurrentPageIsShown()
    {
        const Deck deck = makeDeck(kModel);
        QJsonObject pages = KVProfileManager::instance()->getProfilePages(deck.main.profileName, deck.main.profilePath);
        pages.insert("Current", deck.pages.at(2).profileName);
        KVProfileManager::instance()->saveProfilePages(pages, deck.main.profileName, deck.main.profilePath);
        auto view = makeView(kModel);
        view->initPageWidget();
        QCOMPARE(view->getCurrentProfileName(), deck.pages.at(2).profileName);
        QCOMPARE(shown(view.get()), expected(deck.pageActions.at(2)));
    }

    // The page bar holds the page shown; a page id that is no single folder
    // name inside the main profile is refused and the page stays.
    void pageBarFollowsTheViewAndRefusesStrayIds()
    {
        const Deck deck = makeDeck(kModel);
        auto view = makeView(kModel);
        view->initPageWidget();
        KVPages *bar = view->getPages();
        QCOMPARE(bar->getCurrentMainProfileName(), deck.main.profileName);
        view->gotoPage(3);
        QCOMPARE(bar->getCurrentProfileName(), deck.pages.at(2).profileName);
        QCOMPARE(bar->getCurrentProfilePath(), view->getCurrentProfilePath());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Page refused"));
        view->onPageChanged("../" + deck.pages.at(1).profileName);
        QCOMPARE(view->getCurrentProfileName(), deck.pages.at(2).profileName);
        QCOMPARE(bar->getCurrentProfileName(), deck.pages.at(2).profileName);
        QCOMPARE(shown(view.get()), expected(deck.pageActions.at(2)));
    }

    // A folder opened on a page returns to that page, not to the main profile;
    // each step clears the device and sends the new keys.
    void folderOpensAndReturnsToItsPage()
    {
        KVTest::ManualClock clock;
        const Deck deck = makeDeck(kModel);
        VirtualKeypad *keypad = nullptr;
        auto view = makeView(kModel, &keypad);
        view->initPageWidget();
        view->gotoPage(2);
        refreshed(clock, keypad);

        keypad->clearRecords();
        view->displayChildWidget(actionData(deck.folderKey));
        QCOMPARE(view->getCurrentProfileName(), deck.folder.profileName);
        QCOMPARE(shown(view.get()), expected(deck.folderActions));
        refreshed(clock, keypad);
        QCOMPARE(kinds(keypad), QStringList({"clearAll", "picture", "picture", "finish"}));

        // Back keys of other kinds do nothing.
        keypad->clearRecords();
        view->displayParentWidget(actionData(deck.folderKey));
        QCOMPARE(view->getCurrentProfileName(), deck.folder.profileName);
        clock.advance(0);

        view->displayParentWidget(actionData(deck.backKey));
        QCOMPARE(view->getCurrentProfileName(), deck.pages.at(1).profileName);
        QCOMPARE(shown(view.get()), expected(deck.pageActions.at(1)));
        QCOMPARE(view->getKeySlots().first()->getCurrentProfileName(), deck.pages.at(1).profileName);
        refreshed(clock, keypad);
        QCOMPARE(kinds(keypad), QStringList({"clearAll", "picture", "picture", "picture", "finish"}));
    }

    // A folder key naming no folder, or a folder that is gone: the keys stay,
    // the plugins were told they go, and the device is sent the keys again.
    void folderWithoutProfileKeepsTheKeys_data()
    {
        QTest::addColumn<QString>("profileUUID");
        QTest::newRow("no folder named") << QString();
        QTest::newRow("folder missing") << QStringLiteral("gone");
    }

    void folderWithoutProfileKeepsTheKeys()
    {
        QFETCH(QString, profileUUID);
        KVTest::ManualClock clock;
        const Deck deck = makeDeck(kModel);
        VirtualKeypad *keypad = nullptr;
        auto view = makeView(kModel, &keypad);
        view->initPageWidget();
        refreshed(clock, keypad);
        pluginEvents();
        keypad->clearRecords();

        if (!profileUUID.isEmpty()) {
            const QString folder = QDir::toNativeSeparators(deck.main.profilePath + "/profiles/" + profileUUID);
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(QString("Profile is not exists: \"%1\"").arg(folder)));
        }
        view->displayChildWidget(actionData(action(kOpenChild, QJsonObject{{"ProfileUUID", profileUUID}})));
        QCOMPARE(shown(view.get()), expected(deck.pageActions.at(0)));
        QCOMPARE(view->getCurrentProfileName(), deck.main.profileName);
        const QList<QJsonObject> shownActions = {deck.pageActions.at(0).value("0,0").toObject(),
                                                 deck.pageActions.at(0).value("1,0").toObject()};
        QStringList received = pluginEvents();
        received.sort();
        QStringList expectedEvents = events("willDisappear", shownActions);
        expectedEvents.sort();
        QCOMPARE(received, expectedEvents);
        refreshed(clock, keypad);
        QCOMPARE(kinds(keypad), QStringList({"clearAll", "picture", "picture", "finish"}));
    }

    // A folder key whose id is no single folder name inside the main
    // profile's "profiles" folder is refused: the keys and the profile they
    // save into stay, and the device is sent the keys again.
    void folderOutsideTheMainProfileIsRefused_data()
    {
        QTest::addColumn<QString>("profileUUID");
        QTest::newRow("another main profile") << QStringLiteral("../../OTHER");
        QTest::newRow("the main profile") << QStringLiteral("..");
        QTest::newRow("nested") << QStringLiteral("FOLDER/profiles/FOLDER");
        QTest::newRow("absolute") << QStringLiteral("/OTHER");
    }

    void folderOutsideTheMainProfileIsRefused()
    {
        QFETCH(QString, profileUUID);
        KVTest::ManualClock clock;
        const Deck deck = makeDeck(kModel);
        const ProfileData other = KVProfileManager::instance()->createProfile(kModel, QString());
        profileUUID.replace("OTHER", other.profileName);
        profileUUID.replace("FOLDER", deck.folder.profileName);
        if (profileUUID.startsWith('/'))
            profileUUID = other.profilePath;
        VirtualKeypad *keypad = nullptr;
        auto view = makeView(kModel, &keypad);
        view->initPageWidget();
        refreshed(clock, keypad);
        keypad->clearRecords();

        QTest::ignoreMessage(QtWarningMsg, qPrintable(QString("Folder refused: \"%1\"").arg(profileUUID)));
        view->displayChildWidget(actionData(action(kOpenChild, QJsonObject{{"ProfileUUID", profileUUID}})));
        QCOMPARE(view->getCurrentProfileName(), deck.main.profileName);
        QCOMPARE(view->getCurrentProfilePath(), deck.main.profilePath);
        QCOMPARE(shown(view.get()), expected(deck.pageActions.at(0)));
        QCOMPARE(view->getKeySlots().first()->getCurrentProfilePath(), deck.main.profilePath);
        refreshed(clock, keypad);
        QCOMPARE(kinds(keypad), QStringList({"clearAll", "picture", "picture", "finish"}));
    }

    // Page moves to no page or to the page shown change nothing at all.
    void pageMovesThatChangeNothing_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("page 0") << 0;
        QTest::newRow("negative") << -1;
        QTest::newRow("above the count") << 4;
        QTest::newRow("the page shown") << 2;
    }

    void pageMovesThatChangeNothing()
    {
        QFETCH(int, page);
        KVTest::ManualClock clock;
        const Deck deck = makeDeck(kModel);
        VirtualKeypad *keypad = nullptr;
        auto view = makeView(kModel, &keypad);
        view->initPageWidget();
        view->gotoPage(2);
        refreshed(clock, keypad);
        pluginEvents();
        keypad->clearRecords();
        QSignalSpy statuses(view.get(), &KVDeviceDisplayWidget::sigUpdateActionStatus);

        view->gotoPage(page);
        clock.advance(0);
        QTest::qWait(20);
        QCOMPARE(view->getCurrentProfileName(), deck.pages.at(1).profileName);
        QCOMPARE(shown(view.get()), expected(deck.pageActions.at(1)));
        QCOMPARE(statuses.size(), 0);
        QCOMPARE(pluginEvents(), QStringList());
        QVERIFY(keypad->records().isEmpty());
    }

    // The plugin hears willDisappear for exactly the keys that leave, then
    // willAppear for exactly the keys that come; the folder key, a built-in
    // action, and empty keys produce nothing.
    void pageChangeTellsThePluginWhichKeysComeAndGo()
    {
        const Deck deck = makeDeck(kModel);
        auto view = makeView(kModel);
        view->initPageWidget();
        pluginEvents();

        view->gotoNextPage();
        const QJsonObject first = deck.pageActions.at(0);
        const QJsonObject second = deck.pageActions.at(1);
        const QStringList received = pluginEvents();
        QStringList gone = received.filter("willDisappear");
        QStringList come = received.filter("willAppear");
        QCOMPARE(received, gone + come); // every key leaves before any comes
        gone.sort();
        come.sort();
        QStringList goneExpected = events("willDisappear", {first.value("0,0").toObject(), first.value("1,0").toObject()});
        QStringList comeExpected = events("willAppear", {second.value("1,0").toObject(), second.value("2,2").toObject()});
        goneExpected.sort();
        comeExpected.sort();
        QCOMPARE(gone, goneExpected);
        QCOMPARE(come, comeExpected);
    }

    // A cycling routine running on a key of the page being left stops; a
    // routine that does not cycle keeps running.
    void pageChangeStopsCyclingRoutines_data()
    {
        QTest::addColumn<int>("cycle");
        QTest::addColumn<bool>("running");
        QTest::newRow("cycling") << 1 << false;
        QTest::newRow("not cycling") << 0 << true;
    }

    void pageChangeStopsCyclingRoutines()
    {
        QFETCH(int, cycle);
        QFETCH(bool, running);
        KVTest::ManualClock clock;
        const Deck deck = makeDeck(kModel);
        QJsonObject actions = deck.pageActions.at(0);
        actions.insert("2,0", action(kRoutine, QJsonObject{{"enablingCycle", cycle}}));
        writeActions(KVProfileManager::instance()->getProfileData(deck.main.profileName, deck.main.profilePath),
                     actions);
        auto view = makeView(kModel);
        view->initPageWidget();
        KVActionCanvasLabel *key = keyAt(view.get(), "2,0");
        QCOMPARE(key->getActionUUID(), kRoutine);
        auto run = std::make_shared<std::atomic_bool>(true);
        {
            QMutexLocker locker(&key->multiActionRunFlagsMutex);
            key->multiActionRunFlags.insert(QString::number(key->getLocation()), {run});
        }

        view->gotoNextPage();
        QCOMPARE(run->load(), running);
        key->multiActionRunFlags.clear();
    }

    // A mode model shows a profile in keystroke mode: sent at once when that
    // mode is chosen, otherwise after switching to it with exactly one mode
    // command. The upload windows are made once and shown for the device.
    void modeModelShowsProfilesInKeystrokeMode_data()
    {
        QTest::addColumn<bool>("screensaverFirst");
        QTest::newRow("keystroke mode chosen") << false;
        QTest::newRow("screensaver mode chosen") << true;
    }

    void modeModelShowsProfilesInKeystrokeMode()
    {
        QFETCH(bool, screensaverFirst);
        KVTest::ManualClock clock;
        const QString model = "Keyvane[Q46H]";
        VirtualKeypad *keypad = nullptr;
        auto view = makeView(model, &keypad);
        const auto modes = view->findChildren<KVRadioButton *>();
        QCOMPARE(modes.size(), 3);
        if (screensaverFirst) {
            modes.at(0)->click();
            QTRY_COMPARE(kinds(keypad), QStringList({"modeChanged"}));
        }
        keypad->clearRecords();
        KVActionCanvasLabel *key = view->getKeySlots().at(2);
        ProfileData profile;
        profile.doc.setObject(QJsonObject{{"Actions", QJsonObject{{coordinatesOf(key), action(kPluginA)}}}});
        view->updateActionData(profile, true);
        QVERIFY(modes.at(1)->isChecked());
        refreshed(clock, keypad);
        QCOMPARE(kinds(keypad), QStringList({"modeChanged", "clearAll", "picture", "finish"}));
        QCOMPARE(keypad->records().first().location, int(KVDeviceDisplayWidget::KeystrokeModeCommand));

        QPushButton *editGif = nullptr;
        for (QPushButton *button : view->findChildren<QPushButton *>()) {
            if (button->toolTip() == QStringLiteral("点击更换动图"))
                editGif = button;
        }
        QVERIFY(editGif);
        editGif->click();
        editGif->click();
        QList<KVGifDisplayUpdateWindow *> windows;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *gif = qobject_cast<KVGifDisplayUpdateWindow *>(window))
                windows.append(gif);
        }
        QCOMPARE(windows.size(), 1);
        QVERIFY(windows.first()->isVisible());
    }

    // The layout of a knob model: the brightness and microphone knobs show
    // their level in percent, except on the models whose knobs have none;
    // a key with the brightness action never does.
    void knobLevels_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("display"); // "%b" brightness, "%m" microphone
        const QString brightness = "com.brightwell.keyvane.device.brightness";
        const QString microphone = "com.brightwell.keyvane.quickcontrol.microphone";
        QTest::newRow("brightness knob") << "Vorsk-Wb5" << "Knob" << brightness << "%b%";
        QTest::newRow("microphone knob") << "Vorsk-Wb5" << "Knob" << microphone << "%m%";
        QTest::newRow("knob without percentage") << "Vorsk-Wb8" << "Knob" << brightness << "";
        QTest::newRow("other knob model without") << "Vorsk-Wb8E" << "Knob" << microphone << "";
        QTest::newRow("brightness key") << "Vorsk-Wb5" << "Keypad" << brightness << "";
    }

    void knobLevels()
    {
        QFETCH(QString, model);
        QFETCH(QString, controller);
        QFETCH(QString, uuid);
        QFETCH(QString, display);
        PlatformSimulation::instance()->setMicrophoneVolume(37);
        VirtualKeypad *keypad = nullptr;
        auto view = makeView(model, &keypad);
        KVActionCanvasLabel *target = nullptr;
        for (KVActionCanvasLabel *key : view->getKeySlots()) {
            if (key->getController() == controller && coordinatesOf(key) != "-1,-1") {
                target = key;
                break;
            }
        }
        QVERIFY(target);
        ProfileData profile;
        profile.doc.setObject(QJsonObject{{"Actions", QJsonObject{{coordinatesOf(target), action(uuid)}}}});
        view->updateActionData(profile, false);
        QCOMPARE(target->getActionUUID(), uuid);
        display.replace("%b", QString::number(keypad->brightness()));
        display.replace("%m", "37");
        QCOMPARE(target->getTmpDisplayString(), display);
    }

    // The greyed flag follows the current state: its picture decides when it
    // has one, otherwise its "isGrey".
    void greyedKeys_data()
    {
        QTest::addColumn<QJsonArray>("states");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("greyed");
        const QJsonObject greyPicture{{"Image", "Images/Wb8_Knob_btn_custom_trigger_hotkey_grey"}, {"isGrey", false}};
        const QJsonObject plainPicture{{"Image", "Images/plain"}, {"isGrey", true}};
        QTest::newRow("grey picture beats isGrey false") << QJsonArray{greyPicture} << 0 << true;
        QTest::newRow("plain picture beats isGrey true") << QJsonArray{plainPicture} << 0 << false;
        QTest::newRow("no picture, isGrey") << QJsonArray{QJsonObject{{"isGrey", true}}} << 0 << true;
        QTest::newRow("second state") << QJsonArray{plainPicture, greyPicture} << 1 << true;
        QTest::newRow("state outside the list") << QJsonArray{greyPicture} << 3 << false;
        QTest::newRow("no states") << QJsonArray() << 0 << false;
    }

    void greyedKeys()
    {
        QFETCH(QJsonArray, states);
        QFETCH(int, state);
        QFETCH(bool, greyed);
        auto view = makeView(kModel);
        KVActionCanvasLabel *key = view->getKeySlots().at(4);
        QJsonObject placed = action(kPluginA, QJsonObject(), states);
        placed.insert("State", state);
        ProfileData profile;
        profile.doc.setObject(QJsonObject{{"Actions", QJsonObject{{coordinatesOf(key), placed}}}});
        view->updateActionData(profile, false);
        QCOMPARE(key->refusesDragOut(), greyed);
        QCOMPARE(key->refusesReleaseMenu(), greyed);
        QCOMPARE(key->skipsReplaceQuestion(), greyed);
        KVActionCanvasLabel *other = view->getKeySlots().at(3);
        QVERIFY(!other->refusesDragOut() && !other->refusesReleaseMenu() && !other->skipsReplaceQuestion());
    }

    // A registering plugin: its keys get willAppear and their title look, the
    // steps of a routine that belong to it the item events; every key with an
    // action signals the private-action listeners; a key whose plugin is gone
    // gets nothing.
    void registeringPluginReachesItsKeys()
    {
        auto view = makeView(kModel);
        const QJsonObject own = action(kPluginA);
        const QJsonObject other = action(kPluginB);
        const QJsonObject step{{"UUID", kPluginA}, {"ActionID", "11-22-33"}};
        QJsonObject routine = action(kRoutine);
        routine.insert("Actions", QJsonArray{step, QJsonObject{{"UUID", kPluginB}, {"ActionID", "44-55"}}});
        const QJsonObject removed = action("com.example.display.uninstalled");
        const QList<KVActionCanvasLabel *> keys = view->getKeySlots();
        ProfileData profile;
        profile.doc.setObject(QJsonObject{{"Actions", QJsonObject{{coordinatesOf(keys.at(0)), own},
                                                                  {coordinatesOf(keys.at(1)), other},
                                                                  {coordinatesOf(keys.at(2)), routine},
                                                                  {coordinatesOf(keys.at(3)), removed}}}});
        view->updateActionData(profile, false);
        pluginEvents();
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (int i = 0; i < 5; ++i)
            spies.append(std::make_shared<QSignalSpy>(keys.at(i),
                                                      &KVActionCanvasLabel::sigWillAppearForPrivatePluginAction));

        view->willAppear({kPluginA});
        QCOMPARE(pluginEvents({"willAppear", "titleParametersDidChange"}),
                 QStringList({"willAppear " + contextOf(own), "titleParametersDidChange " + contextOf(own),
                              "willAppear 112233", "titleParametersDidChange 112233"}));
        QList<int> signalled;
        for (const auto &spy : spies)
            signalled.append(spy->size());
        QCOMPARE(signalled, QList<int>({1, 1, 1, 0, 0}));

        // Leaving: the key and every step of the routine, nothing for the removed plugin's key.
        view->willDisappear();
        QCOMPARE(pluginEvents(), QStringList({"willDisappear " + contextOf(own), "willDisappear " + contextOf(other),
                                              "willDisappear 112233", "willDisappear 4455"}));
        QCOMPARE(shown(view.get()).size(), 4);
    }

    // Only the first key with the inspector's context hears about it.
    void inspectorReachesTheFirstMatchingKey()
    {
        auto view = makeView(kModel);
        const QList<KVActionCanvasLabel *> keys = view->getKeySlots();
        const QJsonObject first = action(kPluginA);
        const QJsonObject second = action(kPluginB);
        ProfileData profile;
        profile.doc.setObject(QJsonObject{
            {"Actions", QJsonObject{{coordinatesOf(keys.at(5)), first}, {coordinatesOf(keys.at(6)), second}}}});
        view->updateActionData(profile, false);
        keys.at(4)->setPropertyInspectorContext("PI"); // no action: skipped
        keys.at(5)->setPropertyInspectorContext("PI");
        keys.at(6)->setPropertyInspectorContext("PI");
        pluginEvents();
        const QStringList inspectorEvents = {"propertyInspectorDidAppear", "propertyInspectorDidDisappear"};

        view->propertyInspectorDidAppear("PI");
        view->propertyInspectorDidDisappear("PI");
        view->propertyInspectorDidAppear("other");
        QCOMPARE(pluginEvents(inspectorEvents), QStringList({"propertyInspectorDidAppear " + contextOf(first),
                                                            "propertyInspectorDidDisappear " + contextOf(first)}));
    }

    // Opening logs what was asked and how it went, and hands back the
    // view's own device object either way.
    void openDeviceLogsAndReturnsTheDevice_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::newRow("opened") << true;
        QTest::newRow("cannot be opened") << false;
    }

    void openDeviceLogsAndReturnsTheDevice()
    {
        QFETCH(bool, attached);
        auto view = makeView(kModel);
        if (attached)
            VirtualDeviceRegistry::instance()->attach(0x1300, 0x5001, "AB-12");
        QTest::ignoreMessage(QtInfoMsg, "openDevice 4864 20481 \"AB-12\" 65280 1 2");
        QTest::ignoreMessage(QtInfoMsg, attached ? "成功打开USB设备。" : "无法打开usb设备。");
        KVDevice *device = view->openDevice(0x1300, 0x5001, "AB-12", 0xFF00, 1, 2);
        QCOMPARE(device, view->getCurrentDevice());
        QVERIFY(device);
        QCOMPARE(device->isHidDeviceOpen(), attached);
    }

    // Closing tells the device the host leaves, darkens it and closes, once.
    void closeDeviceSendsItsCommandsOnce()
    {
        VirtualKeypad *keypad = nullptr;
        auto view = makeView(kModel, &keypad);
        QTRY_VERIFY(keypad->isOpen());
        keypad->clearRecords();
        QVERIFY(view->closeDevice());
        QTRY_VERIFY(!keypad->isOpen());
        QVERIFY(view->closeDevice());
        QTest::qWait(20);
        QCOMPARE(kinds(keypad), QStringList({"disconnect", "screenOff"}));

        // The same view opens it again.
        view->openDevice(keypad->vid(), keypad->pid(), "SN", 0, 0, 0);
        QTRY_VERIFY(keypad->isOpen());
    }

    // A left click on a key returns the key clicked before to its released
    // look; a right click does not.
    void clicksResetTheClickedKey_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("released");
        QTest::newRow("left") << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << false;
    }

    void clicksResetTheClickedKey()
    {
        QFETCH(int, button);
        QFETCH(bool, released);
        auto view = makeView(kModel);
        KVActionCanvasLabel *clicked = view->getKeySlots().at(0);
        KVActionCanvasLabel *other = view->getKeySlots().at(7);
        clicked->changeToClickStyles();
        QVERIFY(clicked->isOnClickStyles());
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), other->mapToGlobal(QPointF(5, 5)),
                          Qt::MouseButton(button), Qt::MouseButton(button), Qt::NoModifier);
        view->eventFilter(other, &press);
        QCOMPARE(clicked->isOnClickStyles(), !released);
    }
};

KV_TEST_MAIN(TestDeviceDisplayProfile)
#include "tst_devicedisplay_profile.moc"
