/*
 * Drives the panel against the harness's server and checks what it lists, emits and requests.
 * Before a test function or data row, init builds a new harness, connects the panel and drops the
 * settings emitted so far; cleanup destroys it, so panel state does not carry over. Tests then
 * push OBS events or pick selector entries and read the outcome as selector entries and text, as
 * emitted settings, or as requests the server logged. The last two are relative, so a test has to
 * call takeSettings or note the request count before the step it checks.
 */
#include "tst_obspanel_harness.h"

#include "catalogue/KVCoreConfiguration.h"

using namespace ObsPanelHarness;
namespace A = OBSActions;

// The panel's mirror of OBS, its selectors and how OBS events keep them current.
class TestOBSPanelLists : public QObject
{
    Q_OBJECT

private:
    // Lives for one test function or data row: init creates it and cleanup releases it. The
    // helpers below dereference it, so they work only between those two calls.
    std::unique_ptr<Harness> h;

    // Entries and text are independent: a removed or unknown name can still be the shown text, so
    // tests check the two separately.
    QStringList entries(const char *selector) { return h->selector(selector)->obsOperations(); }
    QString shown(const char *selector) { return h->selector(selector)->text(); }

    // The (context, settings) pairs emitted since the last call.
    QList<QPair<QString, QJsonObject>> takeSettings()
    {
        // The recorded arguments are read by position: 0 is the key's context, 1 its settings
        // object. Order of emission is kept, and the comparisons below depend on it.
        QList<QPair<QString, QJsonObject>> settings;
        for (const QList<QVariant> &args : std::as_const(*h->settings))
            settings.append({args.at(0).toString(), args.at(1).toJsonObject()});
        // Clearing turns the read into a drain. A bare takeSettings() call in a test discards what
        // its set-up emitted, so that the next call returns only the effect of the step under
        // test.
        h->settings->clear();
        return settings;
    }

    // The request a key press sends, as type and data.
    QJsonObject pressed(const QString &action, const QJsonObject &settings)
    {
        // The count before the press marks where new requests begin, leaving out those of the
        // connection and of earlier steps.
        const int before = panelRequests(*h->server).size();
        h->panel->keyDown(action, settings, false);
        if (!h->settle())
            return {};
        const QList<QJsonObject> sent = panelRequests(*h->server).mid(before);
        // The data is returned only if the press led to exactly one request. With none or several
        // the object is empty, so sceneItemId reads as 0; the tests expect that 0 for a scene and
        // source pair the panel does not hold.
        return sent.size() == 1 ? sent.first().value("requestData").toObject() : QJsonObject();
    }

    // Keeps the requests of one type that came after the caller's count. With before at 5 and
    // seven requests logged, only the sixth and seventh are examined, so the count must be taken
    // ahead of the event.
    QList<QJsonObject> requestsSince(int before, const QString &type)
    {
        QList<QJsonObject> found;
        for (const QJsonObject &request : panelRequests(*h->server).mid(before)) {
            if (request.value("requestType").toString() == type)
                found.append(request);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        // QtTest runs this once ahead of the tests, so the language is set before init builds the
        // first panel.
        LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
        LanguageUtilities::instance()->setLanguageString(QStringLiteral("en"));
    }

    // QtTest calls init ahead of every test function and data row. If the connection check fails
    // here, the test function itself is not run.
    void init()
    {
        h = std::make_unique<Harness>();
        h->makePanel();
        h->panel->show();
        QVERIFY(h->connectPanel());
        // Drops anything emitted while connecting, so the first takeSettings of a test starts from
        // an empty list.
        h->settings->clear();
    }

    void cleanup() { h.reset(); }

    void startUpRepliesFillTheMirror()
    {
        // The start-up exchange already took place in init, so the log is read from its beginning
        // instead of from a count.
        const QList<QJsonObject> requests = panelRequests(*h->server);
        QList<QJsonObject> itemLists;
        QList<QJsonObject> groupLists;
        QList<QJsonObject> mutes;
        for (const QJsonObject &request : requests) {
            const QString type = request.value("requestType").toString();
            if (type == QLatin1String("GetSceneItemList"))
                itemLists.append(request);
            else if (type == QLatin1String("GetGroupSceneItemList"))
                groupLists.append(request);
            else if (type == QLatin1String("GetInputMute"))
                mutes.append(request);
        }
        // One item query per scene, in the order of the scene list: Intro, then Live.
        QCOMPARE(itemLists.size(), 2);
        QCOMPARE(itemLists.at(0).value("requestData").toObject(), (QJsonObject{{"sceneName", "Intro"}}));
        QCOMPARE(itemLists.at(1).value("requestData").toObject(), (QJsonObject{{"sceneName", "Live"}}));
        // Item replies reach the panel as a request id and a list of items, with no scene name.
        // The ids must therefore be present and distinct, or the items of Intro could not be told
        // from those of Live.
        QVERIFY(!itemLists.at(0).value("requestId").toString().isEmpty());
        QVERIFY(itemLists.at(0).value("requestId") != itemLists.at(1).value("requestId"));
        // Cams is an item of both scenes, which matches the two group queries. The group's name
        // travels in the sceneName field.
        QCOMPARE(groupLists.size(), 2);
        QCOMPARE(groupLists.at(0).value("requestData").toObject(), (QJsonObject{{"sceneName", "Cams"}}));
        // Two inputs are listed further down, yet a mute query goes out for Mic alone.
        QCOMPARE(mutes.size(), 1);
        QCOMPARE(mutes.at(0).value("requestData").toObject(), (QJsonObject{{"inputName", "Mic"}}));

        QCOMPARE(entries("sceneSelector"), (QStringList{"Intro", "Live"}));
        QCOMPARE(entries("sceneCollectionSelector"), (QStringList{"Show", "Rehearsal"}));
        // The collection selector offers both names but shows no text; the current collection
        // appears in the separate label.
        QCOMPARE(shown("sceneCollectionSelector"), QString());
        QCOMPARE(h->child<QLabel>("sceneCollectionNameLabel")->text(), QStringLiteral("Show"));
        QCOMPARE(entries("mixerSourceSelector"), (QStringList{"Mic", "Desk"}));

        // Group children are listed right after their group.
        h->panel->updatePropertyInspectorDisplay(A::source, "s1", {{"scene", "Live"}, {"sourceId", "Cam"}});
        QCOMPARE(entries("sourceSelector"), (QStringList{"Cam", "Cams", "C1", "C2", "Mic"}));

        // A second answer for a scene refreshes its items in place.
        const int before = panelRequests(*h->server).size();
        QVERIFY(h->event("SceneItemListReindexed", {{"sceneName", "Live"}, {"sceneItems", QJsonArray()}}));
        // The event carries an empty item array, and the panel answers it with one new query for
        // that scene. The unchanged entries below show that the array was not taken as the new
        // list, and that the second reply added no duplicates.
        QCOMPARE(requestsSince(before, "GetSceneItemList").size(), 1);
        QCOMPARE(requestsSince(before, "GetSceneItemList").first().value("requestData").toObject(),
                 (QJsonObject{{"sceneName", "Live"}}));
        QCOMPARE(entries("sourceSelector"), (QStringList{"Cam", "Cams", "C1", "C2", "Mic"}));
    }

    void lateOrUnknownRepliesAreIgnored()
    {
        // Shows Live first, so that a stray item accepted for that scene would turn up in the
        // selector.
        h->panel->updatePropertyInspectorDisplay(A::source, "s1", {{"scene", "Live"}});
        OBSWebSocketClient *c = h->client();
        emit c->sigGetSceneItemList(QStringLiteral("never-issued"), {OBSSceneItem(item(9, "Stray", true))});
        emit c->sigGetGroupSceneItemList(QString(), {OBSSceneItem(item(9, "Stray", true))});
        QCOMPARE(entries("sourceSelector"), (QStringList{"Cam", "Cams", "C1", "C2", "Mic"}));
        // Had the item with id 9 been stored, the press would send 9. The empty result shows that
        // the mirror did not take it either, not just that the selector left it out.
        QCOMPARE(pressed(A::source, {{"scene", "Live"}, {"sourceId", "Stray"}}).value("sceneItemId").toInt(), 0);
    }

    void sceneListWithoutScenesDropsItems()
    {
        // The new list still names Live as the program scene but holds no scenes, which separates
        // losing the scenes from losing the whole reply.
        OBSScenes empty;
        empty.setScenesData({{"currentProgramSceneName", "Live"}, {"scenes", QJsonArray()}});
        const int before = panelRequests(*h->server).size();
        emit h->client()->sigGetSceneList(QString(), empty);
        QVERIFY(h->settle());
        QCOMPARE(requestsSince(before, "GetSceneItemList").size(), 0);
        // The selector keeps its old entries when the list is empty, while the items behind them
        // are gone: the press for Live and Cam, which otherwise sends id 1, yields 0.
        QCOMPARE(entries("sceneSelector"), (QStringList{"Intro", "Live"}));
        QCOMPARE(pressed(A::source, {{"scene", "Live"}, {"sourceId", "Cam"}}).value("sceneItemId").toInt(), 0);
    }

    void displayShowsTheActionsRows_data()
    {
        // Each row gives the widgets that must be visible for an action; what is not named there
        // must be hidden. Source and mixer share sourceLabel, and sceneCollectionSelector is in no
        // row, so it has to stay hidden throughout.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("scene") << A::scene
                               << QStringList{"sceneCollectionLabel", "sceneCollectionNameLabel", "sceneLabel",
                                              "sceneSelector"};
        QTest::newRow("source") << A::source
                                << QStringList{"sceneCollectionLabel", "sceneCollectionNameLabel", "sceneLabel",
                                               "sceneSelector", "sourceLabel", "sourceSelector"};
        QTest::newRow("mixer") << A::mixerAudio
                               << QStringList{"sceneCollectionLabel", "sceneCollectionNameLabel", "sourceLabel",
                                              "mixerSourceSelector"};
        QTest::newRow("record") << A::record << QStringList();
        // An action name that belongs to another plugin must hide the rows just as record does.
        QTest::newRow("other plugin") << "com.example.action" << QStringList();
    }

    void displayShowsTheActionsRows()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, visible);
        // The mixer rows are made visible first, so the second call has to hide what the new
        // action does not use. Without this, rows left over from an earlier key would go unnoticed
        // in the record case.
        h->panel->updatePropertyInspectorDisplay(A::mixerAudio, "m", {});
        h->panel->updatePropertyInspectorDisplay(
            action, "k", {{"scene", "Gone"}, {"sourceId", "C2"}, {"mixerSourceId", "Desk"}});
        const QStringList all{"sceneCollectionLabel", "sceneCollectionNameLabel", "sceneCollectionSelector",
                              "sceneLabel", "sceneSelector", "sourceLabel", "sourceSelector", "mixerSourceSelector"};
        // isHidden tells whether the widget itself was hidden, regardless of its parents, so the
        // result does not depend on the window being on screen.
        for (const QString &name : all)
            QCOMPARE(h->child<QWidget>(name.toLatin1().constData())->isHidden(), !visible.contains(name));
        // Gone is not among the scenes OBS reported. The stored name is shown all the same, so a
        // key keeps displaying its setting when the scene is absent.
        if (visible.contains("sceneSelector"))
            QCOMPARE(shown("sceneSelector"), QStringLiteral("Gone"));
        if (visible.contains("sourceSelector"))
            QCOMPARE(shown("sourceSelector"), QStringLiteral("C2"));
        if (visible.contains("mixerSourceSelector"))
            QCOMPARE(shown("mixerSourceSelector"), QStringLiteral("Desk"));
    }

    void sourceKeyWhileDisconnectedKeepsEntries()
    {
        h->panel->updatePropertyInspectorDisplay(A::source, "s", {{"scene", "Live"}});
        h->server->abortSessions();
        // The client notices the closed session asynchronously, so the test waits up to five
        // seconds before the display call that must run disconnected.
        QVERIFY(QTest::qWaitFor([&] { return !h->client()->isConnected(); }, 5000));
        h->panel->updatePropertyInspectorDisplay(A::source, "s", {{"scene", "Intro"}});
        QCOMPARE(entries("sourceSelector"), (QStringList{"Cam", "Cams", "C1", "C2", "Mic"}));
        // The stored scene name is still shown without a connection, and the source list above is
        // kept instead of emptied.
        QCOMPARE(shown("sceneSelector"), QStringLiteral("Intro"));
    }

    void choicesBecomeKeySettings()
    {
        // The key other is unknown to the panel and must survive each change of settings, which
        // are edited and not rebuilt.
        const QJsonObject stored{{"scene", "Live"}, {"sourceId", "Cam"}, {"other", 7}};
        // Two visible keys share the context k1 under different actions. This is what lets the
        // test tell which of them a choice is stored in.
        h->panel->willAppear(A::scene, "k1", {{"scene", "Live"}});
        h->panel->willAppear(A::source, "k1", stored);
        h->panel->updatePropertyInspectorDisplay(A::source, "k1", stored);
        takeSettings();

        // Removing Mic from Intro makes its source list differ from Live's, so the later entry
        // check proves that the list switched to the chosen scene.
        QVERIFY(h->event("SceneItemRemoved", {{"sceneName", "Intro"}, {"sceneItemId", 3}, {"sourceName", "Mic"}}));
        choose(h->selector("sceneSelector"), QStringLiteral("Intro"));
        // The emitted settings keep sourceId Cam although the source selector is cleared by the
        // scene change. The current collection, Show, is added on the way out.
        const QJsonObject afterScene{{"scene", "Intro"}, {"sourceId", "Cam"}, {"other", 7}, {"sceneCollection", "Show"}};
        QCOMPARE(takeSettings(), (QList<QPair<QString, QJsonObject>>{{"k1", afterScene}}));
        QCOMPARE(shown("sceneSelector"), QStringLiteral("Intro"));
        QCOMPARE(shown("sourceSelector"), QString());
        QCOMPARE(entries("sourceSelector"), (QStringList{"Cam", "Cams", "C1", "C2"}));

        choose(h->selector("sourceSelector"), QStringLiteral("C2"));
        QJsonObject afterSource = afterScene;
        afterSource.insert("sourceId", "C2");
        QCOMPARE(takeSettings(), (QList<QPair<QString, QJsonObject>>{{"k1", afterSource}}));

        // Picking the shown entry again changes nothing.
        choose(h->selector("sourceSelector"), QStringLiteral("C2"));
        QCOMPARE(takeSettings().size(), 0);

        // The scene choice went to the first entry of the context (the scene
        // key), the source choice to the source key.
        QVERIFY(h->event("SceneNameChanged", {{"oldSceneName", "Intro"}, {"sceneName", "Opening"}}));
        // The scene key was stored as just a scene name. After the choice it holds the shown key's
        // whole settings, with Cam and other, while the source key has C2; a rename emits both, in
        // the order the keys appeared.
        QJsonObject sceneEntry = afterScene;
        sceneEntry.insert("scene", "Opening");
        afterSource.insert("scene", "Opening");
        QCOMPARE(takeSettings(), (QList<QPair<QString, QJsonObject>>{{"k1", sceneEntry}, {"k1", afterSource}}));

        // The mixer: no visible key for the context, still emitted.
        h->panel->updatePropertyInspectorDisplay(A::mixerAudio, "m9", {{"mixerSourceId", "Mic"}});
        // Context m9 was never announced through willAppear, so there is no stored entry to
        // update; the settings given to the display call are used.
        choose(h->selector("mixerSourceSelector"), QStringLiteral("Desk"));
        QCOMPARE(takeSettings(), (QList<QPair<QString, QJsonObject>>{
                                     {"m9", QJsonObject{{"mixerSourceId", "Desk"}, {"sceneCollection", "Show"}}}}));
    }

    void sourceChoiceTakesTheShownScene()
    {
        h->panel->updatePropertyInspectorDisplay(A::source, "k", {{"scene", "Live"}, {"sourceId", "Cam"}});
        // The text now differs from the scene in the key's settings, which is Live. The single
        // emission below shows that setting the text emits nothing, and that the source choice
        // stores the scene on display.
        h->selector("sceneSelector")->setText(QStringLiteral("Intro"));
        choose(h->selector("sourceSelector"), QStringLiteral("Mic"));
        QCOMPARE(takeSettings(), (QList<QPair<QString, QJsonObject>>{
                                     {"k", QJsonObject{{"scene", "Intro"}, {"sourceId", "Mic"}, {"sceneCollection", "Show"}}}}));
    }

    void sceneRenameReachesKeys_data()
    {
        QTest::addColumn<QString>("shownScene");
        QTest::newRow("shown key uses it") << "Intro";
        QTest::newRow("shown key uses another") << "Live";
    }

    void sceneRenameReachesKeys()
    {
        QFETCH(QString, shownScene);
        // All three keys name Intro, but only the scene and source keys are rewritten. Key b is a
        // mixer key, and its scene entry does not count as a reference.
        h->panel->willAppear(A::scene, "a", {{"scene", "Intro"}});
        h->panel->willAppear(A::mixerAudio, "b", {{"scene", "Intro"}});
        h->panel->willAppear(A::source, "c", {{"scene", "Intro"}, {"sourceId", "Cam"}});
        h->panel->updatePropertyInspectorDisplay(A::scene, "a", {{"scene", shownScene}});
        takeSettings();

        QVERIFY(h->event("SceneNameChanged", {{"oldSceneName", "Intro"}, {"sceneName", "Opening"}}));
        // Key a is emitted with Opening in both rows. Its stored settings say Intro even when the
        // displayed ones say Live, and the rename acts on the stored ones.
        QCOMPARE(takeSettings(), (QList<QPair<QString, QJsonObject>>{
                                     {"a", QJsonObject{{"scene", "Opening"}}},
                                     {"c", QJsonObject{{"scene", "Opening"}, {"sourceId", "Cam"}}}}));
        QCOMPARE(entries("sceneSelector"), (QStringList{"Opening", "Live"}));
        // The shown text follows the rename only if it was the old name: Intro becomes Opening,
        // Live stays Live.
        const QString expectedShown = shownScene == "Intro" ? QStringLiteral("Opening") : shownScene;
        QCOMPARE(shown("sceneSelector"), expectedShown);
        QCOMPARE(entries("sourceSelector"), (QStringList{"Cam", "Cams", "C1", "C2", "Mic"}));
        // The pairs moved with the scene.
        QCOMPARE(pressed(A::source, {{"scene", "Opening"}, {"sourceId", "Cam"}}).value("sceneItemId").toInt(), 1);
        QCOMPARE(pressed(A::source, {{"scene", "Intro"}, {"sourceId", "Cam"}}).value("sceneItemId").toInt(), 0);
        // The shown key's settings went along silently when they named the scene.
        emit h->selector("sceneCollectionSelector")->selectChange(QStringLiteral("Rehearsal"));
        // The emission reveals the panel's copy of the shown settings, which holds Opening or Live
        // depending on the row. The collection written is the current one, Show, and not the
        // Rehearsal passed to the signal.
        QCOMPARE(takeSettings(), (QList<QPair<QString, QJsonObject>>{
                                     {"a", QJsonObject{{"scene", expectedShown}, {"sceneCollection", "Show"}}}}));
    }

    void groupRenameReachesSourceKeys()
    {
        // One key per way of referring to the group: as source, as scene of a source key, as scene
        // of a scene key, and not at all. Only the first two are rewritten.
        h->panel->willAppear(A::source, "bySource", {{"scene", "Live"}, {"sourceId", "Cams"}});
        h->panel->willAppear(A::source, "byScene", {{"scene", "Cams"}, {"sourceId", "C1"}});
        h->panel->willAppear(A::scene, "scene", {{"scene", "Cams"}});
        h->panel->willAppear(A::source, "untouched", {{"scene", "Live"}, {"sourceId", "Cam"}});
        h->panel->updatePropertyInspectorDisplay(A::source, "bySource", {{"scene", "Live"}, {"sourceId", "Cams"}});
        takeSettings();

        QVERIFY(h->event("SceneNameChanged", {{"oldSceneName", "Cams"}, {"sceneName", "Cameras"}}));
        QCOMPARE(takeSettings(), (QList<QPair<QString, QJsonObject>>{
                                     {"bySource", QJsonObject{{"scene", "Live"}, {"sourceId", "Cameras"}}},
                                     {"byScene", QJsonObject{{"scene", "Cameras"}, {"sourceId", "C1"}}}}));
        QCOMPARE(shown("sourceSelector"), QStringLiteral("Cameras"));
        QCOMPARE(entries("sourceSelector"), (QStringList{"Cam", "Cameras", "C1", "C2", "Mic"}));
        // Groups are renamed by the same event as scenes but are not listed as scenes, so this
        // selector is unchanged.
        QCOMPARE(entries("sceneSelector"), (QStringList{"Intro", "Live"}));
        // A group's child is addressed through the group: the key says Live, the request says
        // Cameras. The flag is the opposite of the mirrored state, so false means C1 was enabled.
        QCOMPARE(pressed(A::source, {{"scene", "Live"}, {"sourceId", "C1"}}),
                 (QJsonObject{{"sceneName", "Cameras"}, {"sceneItemId", 11}, {"sceneItemEnabled", false}}));
    }

    void inputRenameReachesKeys()
    {
        h->panel->willAppear(A::mixerAudio, "mixer", {{"mixerSourceId", "Mic"}});
        h->panel->willAppear(A::source, "source", {{"scene", "Live"}, {"sourceId", "Mic"}});
        h->panel->willAppear(A::mixerAudio, "other", {{"mixerSourceId", "Desk"}});
        h->panel->updatePropertyInspectorDisplay(A::scene, "x", {{"scene", "Live"}});
        // A scene key is on display, so the mixer text is set by hand to see whether a rename
        // reaches a selector outside the current rows.
        h->selector("mixerSourceSelector")->setText(QStringLiteral("Mic"));
        takeSettings();

        QVERIFY(h->event("InputNameChanged", {{"inputName", "Voice"}, {"oldInputName", "Mic"}}));
        // Both keys naming Mic are rewritten, whichever setting holds the name; the key for Desk
        // emits nothing.
        QCOMPARE(takeSettings(), (QList<QPair<QString, QJsonObject>>{
                                     {"mixer", QJsonObject{{"mixerSourceId", "Voice"}}},
                                     {"source", QJsonObject{{"scene", "Live"}, {"sourceId", "Voice"}}}}));
        QCOMPARE(entries("mixerSourceSelector"), (QStringList{"Voice", "Desk"}));
        QCOMPARE(shown("mixerSourceSelector"), QStringLiteral("Voice"));
        QCOMPARE(entries("sourceSelector"), (QStringList{"Cam", "Cams", "C1", "C2", "Voice"}));

        QVERIFY(h->event("InputRemoved", {{"inputName", "Voice"}}));
        QCOMPARE(entries("mixerSourceSelector"), (QStringList{"Desk"}));
        // Removing the input drops its entry but leaves the shown text, so the key still displays
        // what it is set to.
        QCOMPARE(shown("mixerSourceSelector"), QStringLiteral("Voice"));
        QVERIFY(h->event("InputCreated", {{"inputName", "Browser"}, {"inputKind", "browser_source"}}));
        QCOMPARE(entries("mixerSourceSelector"), (QStringList{"Desk", "Browser"}));
    }

    void scenesAndGroupsComeAndGo()
    {
        h->panel->updatePropertyInspectorDisplay(A::source, "k", {{"scene", "Live"}});
        QVERIFY(h->event("SceneCreated", {{"sceneName", "Outro"}, {"isGroup", false}}));
        QCOMPARE(entries("sceneSelector"), (QStringList{"Intro", "Live", "Outro"}));
        QVERIFY(h->event("SceneNameChanged", {{"oldSceneName", "Outro"}, {"sceneName", "End"}}));
        // The renamed scene keeps its place in the list.
        QCOMPARE(entries("sceneSelector"), (QStringList{"Intro", "Live", "End"}));

        QVERIFY(h->event("SceneCreated", {{"sceneName", "Extras"}, {"isGroup", true}}));
        // The display call is repeated before the new group is looked for. Extras is listed last
        // although no scene item for it was reported.
        h->panel->updatePropertyInspectorDisplay(A::source, "k", {{"scene", "Live"}});
        QCOMPARE(entries("sourceSelector"), (QStringList{"Cam", "Cams", "C1", "C2", "Mic", "Extras"}));

        QVERIFY(h->event("SceneRemoved", {{"sceneName", "Cams"}, {"isGroup", true}}));
        // Removing the group takes C1 and C2 with it, this time without a new display call.
        QCOMPARE(entries("sourceSelector"), (QStringList{"Cam", "Mic", "Extras"}));

        QVERIFY(h->event("SceneItemRemoved", {{"sceneName", "Live"}, {"sceneItemId", 1}, {"sourceName", "Cam"}}));
        QCOMPARE(entries("sourceSelector"), (QStringList{"Mic", "Extras"}));

        QVERIFY(h->event("SceneRemoved", {{"sceneName", "Live"}, {"isGroup", false}}));
        QCOMPARE(entries("sceneSelector"), (QStringList{"Intro", "End"}));
        // As with inputs, the removed scene leaves the entries while its name stays as the shown
        // text.
        QCOMPARE(shown("sceneSelector"), QStringLiteral("Live"));
        QCOMPARE(pressed(A::source, {{"scene", "Live"}, {"sourceId", "Mic"}}).value("sceneItemId").toInt(), 0);

        const int before = panelRequests(*h->server).size();
        QVERIFY(h->event("SceneItemCreated",
                         {{"sceneName", "Intro"}, {"sceneItemId", 5}, {"sceneItemIndex", 4}, {"sourceName", "New"}}));
        // A created item leads to one new item query for its scene.
        QCOMPARE(requestsSince(before, "GetSceneItemList").size(), 1);
    }

    void shownStateChangesFollowOBS()
    {
        // Item ids are unique only within a scene or group: 3 is Mic in both Live and Intro. An
        // event must therefore be matched by scene name and id together.
        QVERIFY(h->event("SceneItemEnableStateChanged",
                         {{"sceneName", "Cams"}, {"sceneItemId", 11}, {"sceneItemEnabled", false}}));
        QVERIFY(h->event("SceneItemEnableStateChanged",
                         {{"sceneName", "Live"}, {"sceneItemId", 3}, {"sceneItemEnabled", true}}));
        QCOMPARE(pressed(A::source, {{"scene", "Live"}, {"sourceId", "C1"}}),
                 (QJsonObject{{"sceneName", "Cams"}, {"sceneItemId", 11}, {"sceneItemEnabled", true}}));
        // The disabled C1 belongs to the group, so a key on Intro sees the same state as a key on
        // Live, and both ask to enable it.
        QCOMPARE(pressed(A::source, {{"scene", "Intro"}, {"sourceId", "C1"}}).value("sceneItemEnabled").toBool(), true);
        // Mic was enabled in Live alone. A press there asks to disable it, while the one in Intro
        // still asks to enable it.
        QCOMPARE(pressed(A::source, {{"scene", "Live"}, {"sourceId", "Mic"}}).value("sceneItemEnabled").toBool(), false);
        QCOMPARE(pressed(A::source, {{"scene", "Intro"}, {"sourceId", "Mic"}}).value("sceneItemEnabled").toBool(), true);
    }

    void programSceneAndCollectionFollowOBS()
    {
        QVERIFY(h->event("CurrentProgramSceneChanged", {{"sceneName", "Intro"}}));
        // The screenshot key has no settings here, so its source name comes from the mirrored
        // program scene.
        QCOMPARE(pressed(A::screenshot, {}).value("sourceName").toString(), QStringLiteral("Intro"));

        h->panel->updatePropertyInspectorDisplay(A::mixerAudio, "m", {});
        QVERIFY(h->event("CurrentSceneCollectionChanging", {{"sceneCollectionName", "Rehearsal"}}));
        // The announcement of a change leaves the label alone, but settings chosen from then on
        // already carry the new collection. The label follows with the second event.
        QCOMPARE(h->child<QLabel>("sceneCollectionNameLabel")->text(), QStringLiteral("Show"));
        choose(h->selector("mixerSourceSelector"), QStringLiteral("Desk"));
        // value(0) gives an empty pair if nothing was emitted, so that case ends as a failed
        // comparison and not as an access past the end.
        QCOMPARE(takeSettings().value(0).second.value("sceneCollection").toString(), QStringLiteral("Rehearsal"));
        QVERIFY(h->event("CurrentSceneCollectionChanged", {{"sceneCollectionName", "Rehearsal"}}));
        QCOMPARE(h->child<QLabel>("sceneCollectionNameLabel")->text(), QStringLiteral("Rehearsal"));
        QCOMPARE(entries("sceneSelector"), (QStringList{"Intro", "Live"}));
    }
};

KV_TEST_MAIN(TestOBSPanelLists)
#include "tst_obspanel_lists.moc"
