/*
 * Drives whole key slots through what a user can do to them: copy, paste, delete, drag, drop,
 * click, menu and keyboard. Real Qt events go to the label, and the tests then compare three
 * places that must agree: the action in the key, the manifest on disk and, for some tests, the
 * packets a virtual keypad received. Dialogs, menus and drags would wait for a user, so
 * KVKeyInteraction runs replaceable functions for them. Those functions, the question flags, the
 * clipboard and the current device are shared state that init() puts back before each test.
 */
#include "editors/KVMultiActionListWidget.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "keys/KVKeyInteraction.h"
#include "KeySlotFixture.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QWidgetAction>

using namespace KeySlotFixture;

namespace {

const char *kModel = "Vorsk-Wb5";

// Gives the "x,y" text that serves as the manifest's key for a location; the result depends on the
// model, so tests on another model have to pass it.
QString coordinatesOf(int location, const QString &model = kModel)
{
    const QPoint p = Utilities::getCoordinatesByLocation(model, location);
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

// Answers the next dialog with its confirm (first) or cancel (second) button.
void answerDialogs(bool confirm, bool askNoMore, int *asked = nullptr)
{
    // The runner stays installed after this function returns and copies its arguments, so the
    // counter behind the pointer must live as long as dialogs can still be asked.
    KVKeyInteraction::setDialogRunner([=](QDialog *dialog) {
        if (asked)
            ++*asked;
        // The box is ticked before either button is pressed, so a test can also show that "ask no
        // more" is ignored when the dialog is cancelled.
        if (askNoMore)
            dialog->findChild<QCheckBox *>()->setChecked(true);
        // The buttons are told apart by their order among the dialog's children alone. A dialog
        // that creates its cancel button first would be answered the wrong way round.
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        buttons.at(confirm ? 0 : 1)->click();
        // The dialog is not shown. click() runs the connected slots before it returns, so the
        // result is already set here.
        return dialog->result();
    });
}

// Makes an action with a fresh ID and one state without a picture. Tests rely on the IDs being
// different when they follow an action from key to key.
ActionData action(const QString &uuid, const QJsonObject &settings = {}, const QString &title = "t")
{
    ActionData a;
    a.UUID = uuid;
    a.ActionID = KVProfileManager::instance()->getTheUniqueActionID();
    a.Settings = settings;
    a.States = QJsonArray{QJsonObject{{"Title", title}, {"Image", ""}}};
    return a;
}

// Places an action on the key and saves it, as a drop would.
void place(Key &key, const ActionData &a)
{
    key->setActionData(a, false);
    // The action is read back from the key, not taken from the argument, because the key fills in
    // the coordinates under which the store files it.
    KVProfileManager::instance()->onInsertAction(profileName(), profilePath(), key->getActionData());
}

// Sends only the enter event, so a test can check acceptance without dropping. The data stays with
// the caller.
void sendDrag(KVActionCanvasLabel *label, QMimeData *data, bool *accepted = nullptr)
{
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &enter);
    if (accepted)
        *accepted = enter.isAccepted();
}

// Returns false if either the enter or the drop event was refused. True means just that the drop
// was accepted: a catalogue drop whose replace question is cancelled also returns true and leaves
// the old action in place.
bool dragAndDrop(KVActionCanvasLabel *label, QMimeData *data)
{
    bool accepted = false;
    sendDrag(label, data, &accepted);
    // No drop follows a refused enter, just as Qt sends none to a widget that turned the drag
    // down.
    if (!accepted)
        return false;
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &drop);
    return drop.isAccepted();
}

// Makes the cached profile the current device's main profile with two more
// pages; returns the page names and paths, the main profile first.
QPair<QStringList, QStringList> makePages(const QString &model)
{
    KVProfileManager *store = KVProfileManager::instance();
    // The page lists returned at the end are asked for without naming a profile, so the current
    // device and its saved configuration must point to this one first.
    Utilities::saveCurrentDevice(model);
    Utilities::saveDeviceConfig(model, profileName(), profilePath(), "", "");
    QStringList names{profileName()};
    for (int i = 0; i < 2; ++i)
        names.append(store->createPageProfile(model, profileName(), QJsonObject()).profileName);
    // The saved list holds three names with the main profile first; callers count on that order
    // when they use index 0 for the main profile and 1 and 2 for the added pages.
    store->saveProfilePages(QJsonObject{{"Pages", QJsonArray::fromStringList(names)}}, profileName(), profilePath());
    return {store->getAllPageKVProfileNames(), store->getAllPageKVProfilePaths()};
}

// Each absent level reads as an empty object, so an empty result means that the page has nothing
// at this position.
QJsonObject storedOnPage(const QString &path, const QString &coordinates)
{
    return KVTest::readJsonObject(path + "/manifest.json").value("Actions").toObject().value(coordinates).toObject();
}

} // namespace

// Every test builds its own key slots and reads results from the manifest wherever saving matters,
// since a key that is right in memory may still be stored wrongly.
class TestKeyEdit : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        makeProfile();
        // Some tests answer "ask no more" or switch the questions off, and the flags outlast them.
        // Without this, later tests would never see their dialog.
        Utilities::setShowQueryDeleteActionDialogFlag(true);
        Utilities::setShowQueryReplaceActionDialogFlag(true);
        // The runners of earlier tests captured that test's local variables by reference or
        // pointer, so none may stay installed once it has ended. Empty functions take them out.
        KVKeyInteraction::setDialogRunner({});
        KVKeyInteraction::setMenuRunner({});
        KVKeyInteraction::setDragRunner({});
        // The override points to a label owned by an earlier test's key slot, which is gone by
        // now.
        KVKeyInteraction::setDragSourceOverride(nullptr);
        QGuiApplication::clipboard()->clear();
        PlatformSimulation::instance()->reset();
        // makePages() makes its model the current device. This puts a name in its place that none
        // of the tests uses as a model.
        Utilities::saveCurrentDevice("UnknownDevice");
    }
    void cleanupTestCase() { KVProfileManager::release(); }

    // ---- Forms -------------------------------------------------------------

    void fileUrlDecoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "file:///Users/a/Report.pdf" << "/Users/a/Report.pdf";
        QTest::newRow("quote") << "file:///a%22b" << "/a\"b";
        QTest::newRow("hash") << "file:///a%23b" << "/a#b";
        QTest::newRow("percent") << "file:///a%25b" << "/a%b";
        QTest::newRow("less") << "file:///a%3Cb" << "/a<b";
        QTest::newRow("question") << "file:///a%3Fb" << "/a?b";
        QTest::newRow("greater") << "file:///a%3Eb" << "/a>b";
        QTest::newRow("backslash") << "file:///a%5Cb" << "/a\\b";
        QTest::newRow("caret") << "file:///a%5Eb" << "/a^b";
        QTest::newRow("backtick") << "file:///a%60b" << "/a`b";
        QTest::newRow("open brace") << "file:///a%7Bb" << "/a{b";
        QTest::newRow("bar") << "file:///a%7Cb" << "/a|b";
        QTest::newRow("close brace") << "file:///a%7Db" << "/a}b";
        // Only a fixed set of escapes is decoded, and the blank is not among them, so %20 stays in
        // the path.
        QTest::newRow("blank kept") << "file:///My%20Song.mp3" << "/My%20Song.mp3";
        // The escapes are replaced one kind after another, not in a single pass. %25 turns into a
        // percent sign first, giving "/a%3Cb", and the later step for %3C then turns that into
        // "/a<b".
        QTest::newRow("percent then 3C") << "file:///a%253Cb" << "/a<b";
        // Here the order works the other way: the step for %22 has already run when %25 becomes a
        // percent sign, so the new "%22" is left as it is.
        QTest::newRow("percent then 22") << "file:///a%2522b" << "/a%22b";
        // Matching is case-sensitive, for the escapes here and for the scheme in the next row. A
        // text that does not start with the exact scheme gives an empty path.
        QTest::newRow("lower-case escape") << "file:///a%7bb" << "/a%7bb";
        QTest::newRow("capitals") << "FILE:///a" << "";
        QTest::newRow("other text") << "kvActionCanvasLabel" << "";
    }

    void fileUrlDecoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        QCOMPARE(KVActionCanvasLabel::fileUrlToPath(text), path);
    }

    // ---- Copy and paste ----------------------------------------------------

    void copyThenPasteTwice()
    {
        // Pastes one copy into two keys, because a single paste would not show whether the second
        // gets an ID and a picture file of its own or shares those of the first.
        Key source(kModel, 10);
        Key first(kModel, 11);
        Key second(kModel, 12);
        ActionData a = action("com.brightwell.keyvane.system.website", {{"path", "x"}});
        place(source, a);
        // The state-0 picture of the source key in the profile's "Images" folder.
        const QString pictureName = KVProfileManager::instance()->getCustomImagesName(profilePath(), "png");
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The picture has to be a real file at the path the key looks up, as the copy records a
        // picture path only for a file that exists.
        QVERIFY(picture.save(source->getCustomImagesAbsolutePath(pictureName)));
        QJsonArray states = source->getStates();
        QJsonObject state = states.at(0).toObject();
        state.insert("Image", pictureName);
        states.replace(0, state);
        // Values taken out of a QJsonArray are copies, so the changed state had to be put back
        // into the array, and the array has to be handed to the key to take effect.
        source->setStates(states);

        source->myCopy();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->objectName(), QString("kvCopyAction"));
        QCOMPARE(data->property("kvActionData").toJsonObject().value("Controller").toString(), QString("Keypad"));
        QCOMPARE(data->property("kvActionCustomImageFilePath").toString(),
                 source->getCustomImagesAbsolutePath(pictureName));

        QVERIFY(first->havePasteData());
        // The spy watches the first key only, so the count of 1 stands for one paste and not for
        // both.
        QSignalSpy shown(first.label.get(), &KVActionCanvasLabel::sigShowActionPropertyInspectorWidget);
        first->myPaste();
        second->myPaste();
        QCOMPARE(shown.count(), 1);

        const QJsonObject one = storedAction(coordinatesOf(11));
        const QJsonObject two = storedAction(coordinatesOf(12));
        QCOMPARE(one.value("UUID").toString(), a.UUID);
        QCOMPARE(two.value("UUID").toString(), a.UUID);
        const QString id1 = one.value("ActionID").toString();
        const QString id2 = two.value("ActionID").toString();
        QVERIFY(!id1.isEmpty() && !id2.isEmpty());
        QVERIFY(id1 != id2 && id1 != a.ActionID);

        const QString image1 = one.value("States").toArray().at(0).toObject().value("Image").toString();
        const QString image2 = two.value("States").toArray().at(0).toObject().value("Image").toString();
        // Each pasted key refers to its own file, different from the source's and from the other
        // paste's, so changing the picture of one key cannot alter another.
        QVERIFY(image1 != pictureName && image2 != pictureName && image1 != image2);
        QVERIFY(QFileInfo::exists(profilePath() + "/Images/" + image1));
        QVERIFY(QFileInfo::exists(profilePath() + "/Images/" + image2));
        // The source file is still there: a paste copies the picture, whereas a key drop moves it,
        // as movedOldLayoutPicture() shows.
        QVERIFY(QFileInfo::exists(profilePath() + "/Images/" + pictureName));
    }

    void pasteNeedsSameController()
    {
        Key source(kModel, 10);
        Key knob(kModel, 11);
        knob->setController("Knob");
        place(source, action("com.brightwell.keyvane.system.website"));
        source->myCopy();
        QVERIFY(!knob->havePasteData());
        // The paste is tried although havePasteData() said no, so myPaste() has to refuse by
        // itself and cannot count on its caller having asked.
        knob->myPaste();
        QVERIFY(knob->getActionData().UUID.isEmpty());
    }

    void pastedFolderNamesNewSubProfile()
    {
        KVProfileManager *store = KVProfileManager::instance();
        const ProfileData folder = store->createFolderActionProfile(kModel, profileName());
        QVERIFY(!folder.profileName.isEmpty());
        Key source(kModel, 10);
        Key target(kModel, 11);
        // Both keys need the main profile: the copy carries the source's profile path, and the new
        // sub-profile is created in the target's.
        for (Key *key : {&source, &target}) {
            (*key)->setCurrentMainProfileName(profileName());
            (*key)->setCurrentMainProfilePath(profilePath());
        }
        place(source, action("com.brightwell.keyvane.profile.openchild", {{"ProfileUUID", folder.profileName}}));

        source->myCopy();
        target->myPaste();
        const QString pasted = storedAction(coordinatesOf(11)).value("Settings").toObject().value("ProfileUUID").toString();
        QVERIFY(!pasted.isEmpty());
        // The pasted key must name a new sub-profile. If both keys named the same one, deleting
        // either key would remove the folder the other still opens, since deletion takes the
        // sub-profile along.
        QVERIFY(pasted != folder.profileName);
        QVERIFY(QFileInfo::exists(profilePath() + "/profiles/" + pasted + "/manifest.json"));
        QVERIFY(PlatformSimulation::instance()->messageBoxes().isEmpty());
    }

    void folderPasteFromOutsideFails()
    {
        Key target(kModel, 11);
        target->setCurrentMainProfileName(profileName());
        target->setCurrentMainProfilePath(profilePath());
        ActionData a = action("com.brightwell.keyvane.profile.openchild", {{"ProfileUUID", "X.kvProfile"}});
        a.Controller = "Keypad";
        auto *data = copyOf(Utilities::getActionDataObject(a));
        // The copy claims to come from a different folder than the target's main profile. That is
        // the one thing wrong with it; controller, name and action data are all in order.
        data->setProperty("kvActionMainKVProfilePath", KVTest::homeFolder());
        QGuiApplication::clipboard()->setMimeData(data);

        target->myPaste();
        QVERIFY(target->getActionData().UUID.isEmpty());
        QCOMPARE(PlatformSimulation::instance()->messageBoxes().size(), 1);
        // A cleared clipboard may return no data at all, so the null case counts as cleared too.
        const QMimeData *left = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!left || left->objectName() != QLatin1String("kvCopyAction"));
    }

    // The password text is left out of the copy while the other settings go along. The source key
    // must keep its text, so the removal has to work on a copy of the settings.
    void passwordTextIsNotCopied()
    {
        Key source(kModel, 10);
        place(source, action("com.brightwell.keyvane.system.password", {{"pastedText", "secret"}, {"isSendingEnter", true}}));
        source->myCopy();
        const QJsonObject settings = QGuiApplication::clipboard()
                                         ->mimeData()
                                         ->property("kvActionData")
                                         .toJsonObject()
                                         .value("Settings")
                                         .toObject();
        QVERIFY(!settings.contains("pastedText"));
        QCOMPARE(settings.value("isSendingEnter").toBool(), true);
        QCOMPARE(source->getActionData().Settings.value("pastedText").toString(), QString("secret"));
    }

    // ---- Deletion ----------------------------------------------------------

    void deleteCancelledChangesNothing()
    {
        Key key(kModel, 10);
        place(key, action("com.brightwell.keyvane.system.website"));
        const QByteArray before = KVTest::readFile(manifestPath());
        int asked = 0;
        // The "ask no more" box is ticked and the dialog then cancelled: the action, the manifest
        // and the question flag must all stay as they were.
        answerDialogs(false, true, &asked);
        key->requestDeleteAction();
        QCOMPARE(asked, 1);
        QCOMPARE(KVTest::readFile(manifestPath()), before);
        QCOMPARE(key->getActionData().UUID, QString("com.brightwell.keyvane.system.website"));
        QVERIFY(Utilities::getShowQueryDeleteActionDialogFlag());
    }

    void deleteWithDontAskAgain()
    {
        // Starts from an empty registry, so the device opened below can only be the one attached
        // here.
        VirtualDeviceRegistry::instance()->detachAll();
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000013");
        KVProfileManager *store = KVProfileManager::instance();
        const ProfileData folder = store->createFolderActionProfile(kModel, profileName());
        Key key(kModel, 10);
        key->setCurrentMainProfileName(profileName());
        key->setCurrentMainProfilePath(profilePath());
        // Opening finds the virtual keypad by the same IDs and serial number it was attached with.
        // Without an open device there would be no clear packet to check.
        QVERIFY(key.device->openHidDevice(0x1200, 0x2005, "KV0000000013"));
        place(key, action("com.brightwell.keyvane.profile.openchild", {{"ProfileUUID", folder.profileName}}));
        QVERIFY(QFileInfo::exists(folder.profilePath));

        QSignalSpy hint(key.label.get(), &KVActionCanvasLabel::sigShowAddActionTipsWidget);
        QSignalSpy gone(key.label.get(), &KVActionCanvasLabel::sigWillDisappearForPrivatePluginAction);
        answerDialogs(true, true);
        key->requestDeleteAction();

        QVERIFY(!Utilities::getShowQueryDeleteActionDialogFlag());
        // Deleting a folder key also removes the sub-profile it names from disk, not only the
        // entry in the manifest.
        QVERIFY(!QFileInfo::exists(folder.profilePath));
        QVERIFY(!manifestOnDisk().value("Actions").toObject().contains(coordinatesOf(10)));
        QVERIFY(key->getActionData().UUID.isEmpty());
        QCOMPARE(hint.count(), 1);
        QCOMPARE(gone.count(), 1);
        // The packet need not have arrived when the deletion returns, so the check is repeated
        // while the event loop runs.
        QTRY_VERIFY(!keypad->records().isEmpty());
        // Other packets may come before it; what counts is that the last one clears the deleted
        // key's own location.
        const ImageStruct clear = keypad->records().last();
        QCOMPARE(VirtualKeypad::kindName(clear.type), QString("clear"));
        QCOMPARE(clear.location, 10);

        // Asked no more: the next deletion goes ahead at once.
        int asked = 0;
        // This runner would cancel the deletion. The action disappearing with the counter still at
        // 0 therefore proves that no dialog came up.
        answerDialogs(false, false, &asked);
        place(key, action("com.brightwell.keyvane.system.website"));
        key->requestDeleteAction();
        QCOMPARE(asked, 0);
        QVERIFY(key->getActionData().UUID.isEmpty());
        key.device->closeHidDevice();
        VirtualDeviceRegistry::instance()->detachAll();
    }

    // Uses a real local socket pair, because the effect to check is what the inspector's end sees:
    // a normal close, not just a dropped record.
    void deleteClosesInspectorConnection()
    {
        QWebSocketServer server("test", QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QWebSocket client;
        QSignalSpy closed(&client, &QWebSocket::disconnected);
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
        // Connecting needs the event loop on both ends, and nextPendingConnection() would return
        // null before it has finished.
        QTRY_VERIFY(server.hasPendingConnections());
        QWebSocket *inspector = server.nextPendingConnection();

        // The record as the plugin server files a registered inspector.
        PluginCode code;
        code.pluginUUID = "inspectorcontext";
        code.webSocket = inspector;
        code.isConnected = true;
        code.isPropertyInspector = true;
        KVPluginManager::instance()->setPluginCode("inspectorcontext", code);

        Key key(kModel, 10);
        place(key, action("com.brightwell.keyvane.system.website"));
        // The context text links the key to the record filed above; the deletion finds the socket
        // through it and then clears it from the key.
        key->setPropertyInspectorContext("inspectorcontext");
        Utilities::setShowQueryDeleteActionDialogFlag(false);
        key->requestDeleteAction();
        QVERIFY(key->getPropertyInspectorContext().isEmpty());
        // The closing handshake also runs through the event loop, so the client learns of it only
        // after the deletion has returned.
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodeNormal);
        // The plugin manager outlives this test, so its record is overwritten before the socket is
        // deleted and no pointer to it stays behind.
        KVPluginManager::instance()->setPluginCode("inspectorcontext", PluginCode());
        delete inspector;
    }

    // Calls deleteAction() directly, past the question. The hint signal stands for a completed
    // deletion, which emits it once, so a count of 0 shows that an empty key stops early.
    void deleteOfEmptyKeyDoesNothing()
    {
        Key key(kModel, 10);
        QSignalSpy hint(key.label.get(), &KVActionCanvasLabel::sigShowAddActionTipsWidget);
        key->deleteAction();
        QCOMPARE(hint.count(), 0);
    }

    // Looks only at the key's own profile. How the deletion reaches the other pages is checked in
    // pageChangeKnobOnEveryPage().
    void pageChangeKnobDeletedOnEveryPage()
    {
        Key key(kModel, 10);
        key->setController("Knob");
        ActionData a = action("com.brightwell.keyvane.page.change");
        place(key, a);
        Utilities::setShowQueryDeleteActionDialogFlag(false);
        key->requestDeleteAction();
        QVERIFY(!manifestOnDisk().value("Actions").toObject().contains(coordinatesOf(10)));
    }

    // ---- Drag acceptance ---------------------------------------------------

    void catalogueAcceptanceByController_data()
    {
        QTest::addColumn<QJsonArray>("controllers");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<bool>("accepted");
        // An action that names no controllers counts as a keypad action, so knobs and information
        // keys refuse it.
        QTest::newRow("none on keypad") << QJsonArray() << "Keypad" << true;
        QTest::newRow("none on knob") << QJsonArray() << "Knob" << false;
        QTest::newRow("none on information") << QJsonArray() << "Information" << false;
        QTest::newRow("knob on knob") << QJsonArray{"Knob"} << "Knob" << true;
        QTest::newRow("knob on keypad") << QJsonArray{"Knob"} << "Keypad" << false;
        QTest::newRow("both on keypad") << QJsonArray{"Keypad", "Knob"} << "Keypad" << true;
        QTest::newRow("both on knob") << QJsonArray{"Keypad", "Knob"} << "Knob" << true;
    }

    void catalogueAcceptanceByController()
    {
        QFETCH(QJsonArray, controllers);
        QFETCH(QString, controller);
        QFETCH(bool, accepted);
        Key key(kModel, 10);
        key->setController(controller);
        std::unique_ptr<QMimeData> data(
            catalogueDrag({{"UUID", "com.example.a"}, {"Controllers", controllers}}));
        bool result = false;
        sendDrag(key.label.get(), data.get(), &result);
        QCOMPARE(result, accepted);
    }

    // One mime object is reused with changing text. Each enter event must be judged by its current
    // text, and nothing may carry over from the drag accepted before it.
    void fileAcceptance()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + "/Report.pdf";
        QFile(file).open(QIODevice::WriteOnly);
        QFile::link(dir.path() + "/missing", dir.path() + "/dangling");

        Key key(kModel, 10);
        QMimeData data;
        bool accepted = false;
        data.setText("file://" + file);
        sendDrag(key.label.get(), &data, &accepted);
        QVERIFY(accepted);

        // The link is accepted although its target does not exist, so existence of the target
        // cannot be the only test; a path with neither file nor link is refused below.
        data.setText("file://" + dir.path() + "/dangling");
        sendDrag(key.label.get(), &data, &accepted);
        QVERIFY(accepted);

        data.setText("file://" + dir.path() + "/nothing");
        sendDrag(key.label.get(), &data, &accepted);
        QVERIFY(!accepted);

        Key knob(kModel, 11);
        knob->setController("Knob");
        data.setText("file://" + file);
        sendDrag(knob.label.get(), &data, &accepted);
        QVERIFY(!accepted);

        data.setText("some text");
        sendDrag(key.label.get(), &data, &accepted);
        QVERIFY(!accepted);
    }

    // The refusing knob has to come first. Accepting a key drag writes an object name into the
    // data, and after that the check that a refusal leaves the name empty could no longer be made.
    void keyAcceptance()
    {
        Key source(kModel, 10);
        Key target(kModel, 11);
        Key knob(kModel, 12);
        knob->setController("Knob");
        auto *data = keyDrag(source.label.get());
        bool accepted = false;
        sendDrag(knob.label.get(), data, &accepted);
        QVERIFY(!accepted);
        QVERIFY(data->objectName().isEmpty());
        sendDrag(target.label.get(), data, &accepted);
        QVERIFY(accepted);
        QCOMPARE(data->objectName(), QString("kvActionCanvasLabel"));

        // An event sent by hand has no source widget, so the override tells the key who started
        // the drag. With itself as the source it refuses.
        KVKeyInteraction::setDragSourceOverride(source.label.get());
        sendDrag(source.label.get(), data, &accepted);
        QVERIFY(!accepted);
    }

    // ---- Catalogue drop ----------------------------------------------------

    void catalogueDropSettings_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("carried");
        QTest::addColumn<QJsonObject>("expected");
        // For built-in actions such as this one the dropped settings are replaced, not merged:
        // path "x" becomes empty and "y" disappears. A plugin's action, two rows below, keeps what
        // it carried.
        QTest::newRow("website") << "com.brightwell.keyvane.system.website" << QJsonObject{{"path", "x"}, {"y", 1}}
                                 << QJsonObject{{"openInBrowser", true}, {"path", ""}};
        QTest::newRow("routine") << "com.brightwell.keyvane.multiactions.routine" << QJsonObject()
                                 << QJsonObject{{"enablingCycle", 0}, {"cycleNumber", 1}, {"cycleDelay", 100},
                                                {"cycleMode", 0}};
        QTest::newRow("plugin") << "com.example.plugin.action" << QJsonObject{{"a", "b"}}
                                << QJsonObject{{"a", "b"}};
        QTest::newRow("page goto") << "com.brightwell.keyvane.page.goto" << QJsonObject() << QJsonObject{{"PageIndex", 1}};
    }

    // Besides the settings, one drop must convert the old size key, give the action an ID, save
    // it, show its inspector once and select the key.
    void catalogueDropSettings()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, carried);
        QFETCH(QJsonObject, expected);
        Key key(kModel, 10);
        QSignalSpy shown(key.label.get(), &KVActionCanvasLabel::sigShowActionPropertyInspectorWidget);
        std::unique_ptr<QMimeData> data(catalogueDrag(
            {{"UUID", uuid}, {"Settings", carried}, {"States", QJsonArray{QJsonObject{{"FSize", "14"}}}}}));
        QVERIFY(dragAndDrop(key.label.get(), data.get()));
        const QJsonObject stored = storedAction(coordinatesOf(10));
        QCOMPARE(stored.value("Settings").toObject(), expected);
        QCOMPARE(stored.value("States").toArray().at(0).toObject().value("FontSize").toInt(), 14);
        QVERIFY(!stored.value("ActionID").toString().isEmpty());
        QCOMPARE(shown.count(), 1);
        QVERIFY(key->isOnClickStyles());
    }

    void oldStateKeysRenamed_data()
    {
        QTest::addColumn<QJsonObject>("old");
        QTest::addColumn<QJsonObject>("expected");
        // The old size may be text or a number and is stored as a number either way: "14" becomes
        // 14, and text that is no number becomes 0.
        QTest::newRow("size text") << QJsonObject{{"FSize", "14"}} << QJsonObject{{"FontSize", 14}};
        QTest::newRow("size number") << QJsonObject{{"FSize", 12}} << QJsonObject{{"FontSize", 12}};
        QTest::newRow("size not a number") << QJsonObject{{"FSize", "big"}} << QJsonObject{{"FontSize", 0}};
        QTest::newRow("show flag") << QJsonObject{{"TitleShow", true}} << QJsonObject{{"ShowTitle", ""}};
        // If a state has both names, the value under the old one wins: "Sans" replaces "Old".
        QTest::newRow("family") << QJsonObject{{"FFamily", "Sans"}, {"FontFamily", "Old"}}
                                << QJsonObject{{"FontFamily", "Sans"}};
        QTest::newRow("style") << QJsonObject{{"FStyle", "Bold"}} << QJsonObject{{"FontStyle", "Bold"}};
        QTest::newRow("underline") << QJsonObject{{"FUnderline", true}} << QJsonObject{{"FontUnderline", true}};
        QTest::newRow("underline text") << QJsonObject{{"FUnderline", "yes"}} << QJsonObject{{"FontUnderline", false}};
    }

    void oldStateKeysRenamed()
    {
        QFETCH(QJsonObject, old);
        QFETCH(QJsonObject, expected);
        Key key(kModel, 10);
        std::unique_ptr<QMimeData> data(
            catalogueDrag({{"UUID", "com.example.plugin.action"}, {"States", QJsonArray{old}}}));
        QVERIFY(dragAndDrop(key.label.get(), data.get()));
        // Comparing the whole state object also shows that the old names are gone and that nothing
        // else was added.
        QCOMPARE(key->getActionData().States.at(0).toObject(), expected);
    }

    // On a knob of this model the drop replaces the picture of both states with a fixed one. A
    // keypad key of the same model keeps the pictures that came with the action.
    void wb8KnobPictures()
    {
        Key knob("Vorsk-Wb8", 1);
        knob->setController("Knob");
        const QJsonObject microphone{{"UUID", "com.brightwell.keyvane.quickcontrol.microphone"},
                                     {"Controllers", QJsonArray{"Knob", "Keypad"}},
                                     {"States", QJsonArray{QJsonObject{{"Image", "a"}}, QJsonObject{{"Image", "b"}}}}};
        std::unique_ptr<QMimeData> data(catalogueDrag(microphone));
        QVERIFY(dragAndDrop(knob.label.get(), data.get()));
        for (const QJsonValue &state : knob->getActionData().States)
            QCOMPARE(state.toObject().value("Image").toString(), QString("Images/Wb8_micUnmuteDefaultAction.png"));

        Key keypad("Vorsk-Wb8", 2);
        // The same data object is dropped a second time, so the first drop must not have written
        // its replaced pictures back into it.
        QVERIFY(dragAndDrop(keypad.label.get(), data.get()));
        QCOMPARE(keypad->getActionData().States.at(1).toObject().value("Image").toString(), QString("b"));
    }

    void hotkeyDefaults()
    {
        Key key(kModel, 10);
        std::unique_ptr<QMimeData> data(catalogueDrag({{"UUID", "com.brightwell.keyvane.system.hotkey"}}));
        QVERIFY(dragAndDrop(key.label.get(), data.get()));
        const QJsonObject settings = key->getActionData().Settings;
        // A missing key would read as 0, so the -1 shows that the default was really written.
        QCOMPARE(settings.value("hotkeyRadioButtonIndex").toInt(), -1);
        const QJsonArray hotkeys = settings.value("Hotkeys").toArray();
        QCOMPARE(hotkeys.size(), 3);
        QCOMPARE(hotkeys.at(0), hotkeys.at(2));
        QCOMPARE(hotkeys.at(0).toObject().value("KeyModifiers").toInt(), 65536);
        QCOMPARE(hotkeys.at(0).toObject().value("QTKeyCode").toInt(), -1);
    }

    void replaceQuestion()
    {
        Key key(kModel, 10);
        place(key, action("com.brightwell.keyvane.system.website"));
        std::unique_ptr<QMimeData> data(catalogueDrag({{"UUID", "com.brightwell.keyvane.system.open"}}));

        QSignalSpy hint(key.label.get(), &KVActionCanvasLabel::sigShowSelectActionTipsWidget);
        // Ticks "ask no more" but cancels. The action and the flag must survive, which the second
        // round needs: it expects to be asked again.
        answerDialogs(false, true);
        // Cancelling still counts as an accepted drop here, so only the key's action shows that
        // nothing was replaced.
        QVERIFY(dragAndDrop(key.label.get(), data.get()));
        QCOMPARE(hint.count(), 1);
        QCOMPARE(key->getActionData().UUID, QString("com.brightwell.keyvane.system.website"));
        QVERIFY(Utilities::getShowQueryReplaceActionDialogFlag());

        // Now the same drag is confirmed: the action is replaced and saved, and the tick takes
        // effect.
        answerDialogs(true, true);
        QVERIFY(dragAndDrop(key.label.get(), data.get()));
        QCOMPARE(storedAction(coordinatesOf(10)).value("UUID").toString(), QString("com.brightwell.keyvane.system.open"));
        QVERIFY(!Utilities::getShowQueryReplaceActionDialogFlag());
    }

    void folderDropCreatesSubProfile()
    {
        Key key(kModel, 10);
        // The sub-profile is created inside the main profile, so the key must know its name and
        // path; without them the drop would create none.
        key->setCurrentMainProfileName(profileName());
        key->setCurrentMainProfilePath(profilePath());
        std::unique_ptr<QMimeData> data(catalogueDrag({{"UUID", "com.brightwell.keyvane.profile.openchild"}}));
        QVERIFY(dragAndDrop(key.label.get(), data.get()));
        const QString folder = key->getActionData().Settings.value("ProfileUUID").toString();
        QVERIFY(folder.endsWith(".kvProfile"));
        QVERIFY(QFileInfo::exists(profilePath() + "/profiles/" + folder));
    }

    void folderDropRefusedOnQ67Page()
    {
        Key key("Keyvane[Q67]", 0);
        // The name differs from the cached profile's, which on this model marks the key as lying
        // on a page or in a folder, where folder actions are refused with a message box.
        key->setCurrentMainProfileName("OTHER.kvProfile");
        key->setCurrentMainProfilePath(profilePath());
        std::unique_ptr<QMimeData> data(catalogueDrag({{"UUID", "com.brightwell.keyvane.profile.openchild"}}));
        QVERIFY(!dragAndDrop(key.label.get(), data.get()));
        QVERIFY(key->getActionData().UUID.isEmpty());
        QCOMPARE(PlatformSimulation::instance()->messageBoxes().size(), 1);
    }

    // The back key accepts the drag and refuses only the drop, so the false result here comes from
    // the drop event.
    void dropOnBackKeyRefused()
    {
        Key key(kModel, 10);
        place(key, action("com.brightwell.keyvane.profile.backtoparent"));
        std::unique_ptr<QMimeData> data(catalogueDrag({{"UUID", "com.brightwell.keyvane.system.open"}}));
        QVERIFY(!dragAndDrop(key.label.get(), data.get()));
        QCOMPARE(key->getActionData().UUID, QString("com.brightwell.keyvane.profile.backtoparent"));
    }

    void presetDropOnMultiKey()
    {
        Key target(kModel, 10);
        place(target, action("com.brightwell.keyvane.multiactions.routine", {{"plugin", "multi"}}));
        Key preset(kModel, 11);
        preset->setObjectName("DefaultAction");
        // A preset carries its action in this property, while the action data of the key itself
        // stays empty. The drop has to read the property, or it would bring nothing to the target.
        preset->setProperty("kvActionData", QJsonObject{{"UUID", "com.brightwell.keyvane.system.website"}});
        Utilities::setShowQueryReplaceActionDialogFlag(false);
        KVKeyInteraction::setDragSourceOverride(preset.label.get());
        // The preset key drags like any key (its data's parent is the preset).
        auto *data = keyDrag(preset.label.get());
        QVERIFY(dragAndDrop(target.label.get(), data));
        QCOMPARE(preset->getActionData().UUID, QString());
        QCOMPARE(storedAction(coordinatesOf(10)).value("UUID").toString(),
                 QString("com.brightwell.keyvane.system.website"));
    }

    // ---- Key drops ---------------------------------------------------------

    void moveOntoEmptyKey()
    {
        Key source(kModel, 10);
        Key target(kModel, 11);
        place(source, action("com.brightwell.keyvane.system.website", {}, "moved"));
        int asked = 0;
        // The runner would cancel, so the move succeeding without a question shows that an empty
        // target is never asked about.
        answerDialogs(false, false, &asked);
        auto *data = keyDrag(source.label.get());
        QVERIFY(dragAndDrop(target.label.get(), data));
        QCOMPARE(asked, 0);
        QVERIFY(source->getActionData().UUID.isEmpty());
        QCOMPARE(target->getActionData().UUID, QString("com.brightwell.keyvane.system.website"));
        const QJsonObject actions = manifestOnDisk().value("Actions").toObject();
        // The old position must lose its entry altogether, not just be overwritten with an empty
        // action.
        QVERIFY(!actions.contains(coordinatesOf(10)));
        QCOMPARE(actions.value(coordinatesOf(11)).toObject().value("UUID").toString(),
                 QString("com.brightwell.keyvane.system.website"));
    }

    void swapTwoKeys()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000014");
        Key source(kModel, 10);
        Key target(kModel, 11);
        QVERIFY(target.device->openHidDevice(0x1200, 0x2005, "KV0000000014"));
        // Both keys write to one device, so the order in which the drop sends the two pictures can
        // be read from a single record list.
        source->setCurrentDevice(target.device.get());
        place(source, action("com.brightwell.keyvane.multiactions.routine", {}, "source"));
        place(target, action("com.brightwell.keyvane.system.website", {}, "target"));
        const QString sourceID = source->getActionData().ActionID;
        const QString targetID = target->getActionData().ActionID;
        // Drops the packets that opening the device and placing the actions may have sent, so the
        // count below covers the drop alone.
        keypad->clearRecords();

        Utilities::setShowQueryReplaceActionDialogFlag(false);
        QSignalSpy images(target.label.get(), &KVActionCanvasLabel::sigSendImageData);
        auto *data = keyDrag(source.label.get());
        QVERIFY(dragAndDrop(target.label.get(), data));

        QCOMPARE(target->getActionData().ActionID, sourceID);
        QCOMPARE(source->getActionData().ActionID, targetID);
        const QJsonObject actions = manifestOnDisk().value("Actions").toObject();
        QCOMPARE(actions.value(coordinatesOf(11)).toObject().value("ActionID").toString(), sourceID);
        QCOMPARE(actions.value(coordinatesOf(10)).toObject().value("ActionID").toString(), targetID);
        // The drop writes the plugin kind into both settings, which were empty before: the routine
        // gets "multi" and the website action "common".
        QCOMPARE(target->getActionData().Settings.value("plugin").toString(), QString("multi"));
        QCOMPARE(source->getActionData().Settings.value("plugin").toString(), QString("common"));

        // Target picture, source picture (each when it has bytes), then the finish command.
        QList<ImageStruct> expected;
        for (KVActionCanvasLabel *key : {target.label.get(), source.label.get()}) {
            const ImageStruct packet = key->getThisImageDataStruct();
            // A key without picture bytes sends no packet, so the expected list is built from what
            // the keys hold after the swap and does not assume two pictures.
            if (!packet.imageData.isEmpty())
                expected.append(packet);
        }
        expected.append(target.device->getFinishCommand());
        // The drop wakes the screen first.
        QTRY_COMPARE(keypad->records().size(), expected.size() + 2);
        QCOMPARE(keypad->records().mid(2), expected);

        // The target's label reports both pictures, its own at location 11 first and then the
        // source's at location 10, so listening to the one label is enough.
        QCOMPARE(images.count(), 2);
        QCOMPARE(images.at(0).at(1).toInt(), 11);
        QCOMPARE(images.at(1).at(1).toInt(), 10);
        QVERIFY(images.at(0).at(4).toByteArray().startsWith("data:image/jpg;base64,"));
        target.device->closeHidDevice();
        VirtualDeviceRegistry::instance()->detachAll();
    }

    void movedOldLayoutPicture()
    {
        Key source(kModel, 10);
        Key target(kModel, 11);
        ActionData a = action("com.brightwell.keyvane.system.website");
        a.States = QJsonArray{QJsonObject{{"Image", "state0.png"}}};
        // The action is only installed, not saved, so the drop has to work from the source key's
        // data in memory.
        source->setActionData(a, false);
        const QString oldFile = source->getOldCustomImagesAbsolutePath("state0.png");
        // QImage::save() does not create folders, and the folder of the old layout may not exist
        // yet.
        QDir().mkpath(QFileInfo(oldFile).absolutePath());
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(oldFile));

        auto *data = keyDrag(source.label.get());
        QVERIFY(dragAndDrop(target.label.get(), data));
        const QString image = target->getActionData().States.at(0).toObject().value("Image").toString();
        // The old name says nothing but the state number, so the moved picture gets a new name in
        // the profile's Images folder, and the old file is removed.
        QVERIFY(image != "state0.png");
        QVERIFY(QFileInfo::exists(profilePath() + "/Images/" + image));
        QVERIFY(!QFileInfo::exists(oldFile));
    }

    // Unlike a cancelled catalogue drop, a cancelled key drop is reported as not accepted. The
    // source must not have announced that its action disappears before the question was answered.
    void keyDropRefusedKeepsBoth()
    {
        Key source(kModel, 10);
        Key target(kModel, 11);
        place(source, action("com.brightwell.keyvane.system.website", {}, "a"));
        place(target, action("com.brightwell.keyvane.system.open", {}, "b"));
        const QByteArray before = KVTest::readFile(manifestPath());
        QSignalSpy gone(source.label.get(), &KVActionCanvasLabel::sigWillDisappearForPrivatePluginAction);
        answerDialogs(false, false);
        auto *data = keyDrag(source.label.get());
        QVERIFY(!dragAndDrop(target.label.get(), data));
        QCOMPARE(KVTest::readFile(manifestPath()), before);
        QCOMPARE(gone.count(), 0);
    }

    void keyOntoRoutineBecomesStep()
    {
        // The step is handed over together with its plugin's data, so the plugin has to be
        // installed for the lookup by UUID to find a name.
        KVTest::installPlugin("com.example.steps.kvPlugin", {{"UUID", "com.example.steps.hotkey"}});
        Key source(kModel, 10);
        Key target(kModel, 11);
        place(source, action("com.example.steps.hotkey"));
        place(target, action("com.brightwell.keyvane.multiactions.routine"));
        Utilities::setShowQueryReplaceActionDialogFlag(false);
        int added = 0;
        QPoint position(-1, -1);
        QString step;
        // The label only announces the new step; adding it is left to whoever listens. Here nobody
        // adds it, and the check is that the signal came once with the right action and plugin.
        connect(target.label.get(), &KVActionCanvasLabel::sigAddMultiActionItem, this,
                [&](KVActionCanvasLabel *, PluginData &plugin, ActionData &item, QPoint point) {
                    ++added;
                    position = point;
                    step = item.UUID + "|" + plugin.kvPluginName;
                });
        auto *data = keyDrag(source.label.get());
        QVERIFY(dragAndDrop(target.label.get(), data));
        QCOMPARE(added, 1);
        QCOMPARE(position, QPoint(0, 0));
        QCOMPARE(step, QString("com.example.steps.hotkey|com.example.steps.kvPlugin"));
        // The routine itself stays on the target, while the source is emptied in memory and on
        // disk, because its action has become a step.
        QCOMPARE(target->getActionData().UUID, QString("com.brightwell.keyvane.multiactions.routine"));
        QVERIFY(source->getActionData().UUID.isEmpty());
        QVERIFY(!manifestOnDisk().value("Actions").toObject().contains(coordinatesOf(10)));
    }

    // ---- File drops --------------------------------------------------------

    void fileDropOfExecutable()
    {
        QTemporaryDir dir;
        const QString program = dir.path() + "/Launcher.sh";
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        // Closing writes out the buffered content before the drop looks at the file.
        file.close();
        // The execute permission is what makes this an executable; a file just written does not
        // have it.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        Key key(kModel, 10);
        QMimeData data;
        data.setText("file://" + program);
        QVERIFY(dragAndDrop(key.label.get(), &data));

        const QJsonObject stored = storedAction(coordinatesOf(10));
        QCOMPARE(stored.value("UUID").toString(), QString("com.brightwell.keyvane.system.open"));
        QCOMPARE(stored.value("Settings").toObject().value("path").toString(), program);
        const QJsonObject state = stored.value("States").toArray().at(0).toObject();
        QCOMPARE(state.value("Title").toString(), QString("Launcher"));
        QCOMPARE(state.value("FontSize").toInt(), 8);
        const QString image = state.value("Image").toString();
        // Whether the platform supplies an icon for the script varies, so both outcomes are
        // checked: a built-in picture named with its folder, or an icon saved in the profile and
        // stored by its bare file name.
        if (Utilities::getApplicationIcon(program).isNull()) {
            QCOMPARE(image, QString("Images/btn_launch"));
        } else {
            QVERIFY(!image.contains('/'));
            QVERIFY(QFileInfo::exists(profilePath() + "/Images/" + image));
        }
    }

    void fileDropOfDanglingLink()
    {
        QTemporaryDir dir;
        const QString link = dir.path() + "/dangling";
        QVERIFY(QFile::link(dir.path() + "/missing", link));
        Key key(kModel, 10);
        QMimeData data;
        data.setText("file://" + link);
        QVERIFY(dragAndDrop(key.label.get(), &data));
        const QJsonObject settings = key->getActionData().Settings;
        QCOMPARE(settings.value("path").toString(), link);
        // The setting marks a link whose target cannot be found, and the stored path remains that
        // of the link itself.
        QCOMPARE(settings.value("isCmd").toBool(), true);
    }

    void soundboardFile()
    {
        QTemporaryDir dir;
        const QString textFile = dir.path() + "/notes.txt";
        QFile(textFile).open(QIODevice::WriteOnly);
        QVERIFY(!KVActionCanvasLabel::isSoundboardFile(textFile));
    }

    // ---- Page-change knobs on every page -----------------------------------

    void pageChangeKnobOnEveryPage_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("mirrored");
        // On the first model a page-change knob is copied to all pages; on the second it is stored
        // only where it was dropped.
        QTest::newRow("Vorsk-Wb5") << "Vorsk-Wb5" << true;
        QTest::newRow("Vorsk-Wb8E") << "Vorsk-Wb8E" << false;
    }

    void pageChangeKnobOnEveryPage()
    {
        QFETCH(QString, model);
        QFETCH(bool, mirrored);
        const auto pages = makePages(model);
        QCOMPARE(pages.first.size(), 3);
        QCOMPARE(pages.second.size(), 3);
        Key key(model, 1);
        key->setController("Knob");
        const QString position = coordinatesOf(1, model);
        std::unique_ptr<QMimeData> data(catalogueDrag(
            {{"UUID", "com.brightwell.keyvane.page.change"}, {"Controllers", QJsonArray{"Knob"}}}));
        QVERIFY(dragAndDrop(key.label.get(), data.get()));
        // The page the knob was dropped on is checked apart from the others, since it must hold
        // the action on both models.
        QCOMPARE(storedOnPage(pages.second.at(0), position).value("UUID").toString(),
                 QString("com.brightwell.keyvane.page.change"));
        for (int i = 1; i < 3; ++i)
            QCOMPARE(storedOnPage(pages.second.at(i), position).isEmpty(), !mirrored);

        // Deleting it follows the same list.
        Utilities::setShowQueryDeleteActionDialogFlag(false);
        // For the model that does not copy the knob, the other pages were empty already; the
        // deletion is really put to the test by the one that does.
        key->requestDeleteAction();
        for (int i = 0; i < 3; ++i)
            QVERIFY(storedOnPage(pages.second.at(i), position).isEmpty());
    }

    // Uses the model on which a drop stores the knob on one page only, yet moving it must move the
    // entry on every page that has one.
    void movedPageChangeKnobOnEveryPage()
    {
        const QString model = "Vorsk-Wb8E";
        const auto pages = makePages(model);
        KVProfileManager *store = KVProfileManager::instance();
        Key source(model, 1);
        Key target(model, 2);
        source->setController("Knob");
        target->setController("Knob");
        const QString from = coordinatesOf(1, model);
        const QString to = coordinatesOf(2, model);
        // Guards the test itself: if both locations had the same position, or one had none, the
        // later checks would say nothing about a move.
        QVERIFY(from != to && !from.startsWith("-1"));
        ActionData change = action("com.brightwell.keyvane.page.change");
        for (int i = 0; i < 3; ++i) {
            change.coordinates = from;
            // The pages are filled by hand because a drop on this model would write only the first
            // one.
            store->onInsertAction(pages.first.at(i), pages.second.at(i), change);
        }
        source->setActionData(change, false);

        auto *data = keyDrag(source.label.get());
        QVERIFY(dragAndDrop(target.label.get(), data));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(storedOnPage(pages.second.at(i), to).value("UUID").toString(),
                     QString("com.brightwell.keyvane.page.change"));
            // Only the UUID is checked at the old position, so an entry left there with an empty
            // action passes as well as no entry at all.
            QVERIFY(storedOnPage(pages.second.at(i), from).value("UUID").toString().isEmpty());
        }
    }

    // ---- Mouse, keyboard and menu -----------------------------------------

    void leftPressOnEmptyKey()
    {
        // Pressing an empty key shows the hint for adding an action and no inspector, but still
        // reports the controller and selects the key.
        Key key(kModel, 10);
        key->setController("Knob");
        QSignalSpy add(key.label.get(), &KVActionCanvasLabel::sigShowAddActionTipsWidget);
        QSignalSpy show(key.label.get(), &KVActionCanvasLabel::sigShowActionPropertyInspectorWidget);
        QSignalSpy controller(key.label.get(), &KVActionCanvasLabel::sigControllerChanged);
        QTest::mousePress(key.label.get(), Qt::LeftButton);
        QCOMPARE(add.count(), 1);
        QCOMPARE(show.count(), 0);
        QCOMPARE(controller.count(), 1);
        QCOMPARE(controller.at(0).at(0).toString(), QString("Knob"));
        QVERIFY(key->isOnClickStyles());
    }

    void dragStartsAfterDistance()
    {
        Key key(kModel, 10);
        // Gives the label a known size, so the pointer positions used below lie inside it.
        key->resize(80, 80);
        place(key, action("com.brightwell.keyvane.system.website"));
        int drags = 0;
        QString text;
        KVKeyInteraction::setDragRunner([&](QDrag *drag, Qt::DropActions actions) {
            ++drags;
            text = drag->mimeData()->text();
            // QCOMPARE leaves the function with a plain return when it fails, which a function
            // returning a drop action does not allow, so it is wrapped in a lambda without a
            // result.
            [&] { QCOMPARE(actions, Qt::DropActions(Qt::MoveAction)); }();
            // Reports that no target took the drag, so the key keeps its action.
            return Qt::IgnoreAction;
        });
        QTest::mousePress(key.label.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QMouseEvent near(QEvent::MouseMove, QPointF(11, 10), key->mapToGlobal(QPointF(11, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(key.label.get(), &near);
        QCOMPARE(drags, 0);
        // Lands exactly at the start distance: with a distance of 10 the pointer ends at x = 20.
        // The limit itself must therefore start the drag, while the single pixel moved before must
        // not.
        const int far = 10 + QApplication::startDragDistance();
        QMouseEvent away(QEvent::MouseMove, QPointF(far, 10), key->mapToGlobal(QPointF(far, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(key.label.get(), &away);
        QCOMPARE(drags, 1);
        QCOMPARE(text, QString("kvActionCanvasLabel"));
    }

    void leftPressHandsKeyToMultiActionList()
    {
        KVPropertyInspectorWidget panel;
        KVMultiActionListWidget list;
        KVMultiActionListWidget newest; // the one GetInstance() names
        Key key(kModel, 10);
        key->setPropertyInspectorWidget(&panel);
        key->setMultiActionListWidget(&list);
        QTest::mousePress(key.label.get(), Qt::LeftButton);
        // Nothing is handed over until the panel shows its multi-action page, even though the key
        // already knows the list.
        QVERIFY(!list.getActionCanvasLabel());
        panel.onShowMultiActionConfigWidget();
        QTest::mousePress(key.label.get(), Qt::LeftButton);
        QCOMPARE(list.getActionCanvasLabel(), key.label.get());
        // The key must use the list it was given and not the most recently created one, which a
        // global lookup would return.
        QVERIFY(!newest.getActionCanvasLabel());
    }

    void soundOnlyFileByUpperCaseSuffix()
    {
        QTemporaryDir dir;
        const QString sound = dir.path() + "/beep.MP3";
        QFile file(sound);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content is 64 zero bytes and no real sound, so the file can be recognised only by
        // its suffix, and that in upper case.
        file.write(QByteArray(64, '\0'));
        file.close();
        QVERIFY(KVActionCanvasLabel::isSoundboardFile(sound));
    }

    void doubleClickOnFolder()
    {
        Key key(kModel, 10);
        place(key, action("com.brightwell.keyvane.profile.openchild", {{"ProfileUUID", "F.kvProfile"}}));
        QSignalSpy folder(key.label.get(), &KVActionCanvasLabel::doubleClickedFolderAction);
        QSignalSpy hint(key.label.get(), &KVActionCanvasLabel::sigShowSelectActionTipsWidget);
        // Plays the first click in full, then the press and the double-click event of the second,
        // so that the release is still outstanding.
        QTest::mouseClick(key.label.get(), Qt::LeftButton);
        QTest::mousePress(key.label.get(), Qt::LeftButton);
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), key->mapToGlobal(QPointF(5, 5)),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(key.label.get(), &doubleClick);
        // The folder must not open on the double-click event. It opens on the release that
        // follows, so that release still reaches the key it belongs to.
        QCOMPARE(folder.count(), 0);
        QTest::mouseRelease(key.label.get(), Qt::LeftButton);
        QCOMPARE(folder.count(), 1);
        QCOMPARE(hint.count(), 1);
        QCOMPARE(folder.at(0).at(0).value<ActionData>().UUID, QString("com.brightwell.keyvane.profile.openchild"));
    }

    void rightClickMenu()
    {
        Key key(kModel, 10);
        place(key, action("com.brightwell.keyvane.system.website"));
        QStringList entries;
        // Notes each entry instead of showing the menu: "+" for enabled, "x" for disabled and "-"
        // for a separator. Returning null stands for a menu closed without a choice.
        KVKeyInteraction::setMenuRunner([&](QMenu *menu, const QPoint &) -> QAction * {
            for (QAction *entry : menu->actions()) {
                if (entry->isSeparator())
                    entries << "-";
                else
                    entries << QString(entry->isEnabled() ? "+" : "x") + entry->text().section(' ', 0, 0);
            }
            return nullptr;
        });
        QTest::mouseClick(key.label.get(), Qt::RightButton);
        QCOMPARE(entries.size(), 4);
        QVERIFY(entries.at(0).startsWith('+'));
        // Only position and state are compared, not the words, so the test does not depend on the
        // language. The second entry is disabled while the clipboard, emptied by init(), has
        // nothing to paste.
        QVERIFY(entries.at(1).startsWith('x'));
        QCOMPARE(entries.at(2), QString("-"));
        QVERIFY(entries.at(3).startsWith('+'));

        // A back key gets no menu.
        entries.clear();
        place(key, action("com.brightwell.keyvane.profile.backtoparent"));
        QTest::mouseClick(key.label.get(), Qt::RightButton);
        QVERIFY(entries.isEmpty());
    }

    // A key showing a greyed copy is not dragged out, shows no menu on
    // release and takes a drop without the replace question.
    void greyedKeyRefusals()
    {
        Key key(kModel, 10);
        key->resize(80, 80);
        place(key, action("com.brightwell.keyvane.system.website"));
        // The key still holds its action underneath, which is what makes the three refusals below
        // differ from those of an empty key.
        key->setGreyed(true, true, true);
        int drags = 0;
        int menus = 0;
        KVKeyInteraction::setDragRunner([&](QDrag *, Qt::DropActions) {
            ++drags;
            return Qt::IgnoreAction;
        });
        KVKeyInteraction::setMenuRunner([&](QMenu *, const QPoint &) -> QAction * {
            ++menus;
            return nullptr;
        });
        QTest::mousePress(key.label.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // Goes 5 pixels beyond the start distance, so on an ordinary key this move would certainly
        // begin a drag.
        const int far = 10 + QApplication::startDragDistance() + 5;
        QMouseEvent away(QEvent::MouseMove, QPointF(far, 10), key->mapToGlobal(QPointF(far, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(key.label.get(), &away);
        QTest::mouseRelease(key.label.get(), Qt::LeftButton, Qt::NoModifier, QPoint(far, 10));
        QTest::mouseClick(key.label.get(), Qt::RightButton);
        QCOMPARE(drags, 0);
        QCOMPARE(menus, 0);

        int asked = 0;
        // This runner would cancel a replacement, so the new action arriving on disk shows that
        // the drop went through without asking.
        answerDialogs(false, false, &asked);
        std::unique_ptr<QMimeData> data(catalogueDrag({{"UUID", "com.brightwell.keyvane.system.open"}}));
        QVERIFY(dragAndDrop(key.label.get(), data.get()));
        QCOMPARE(asked, 0);
        QCOMPARE(storedAction(coordinatesOf(10)).value("UUID").toString(), QString("com.brightwell.keyvane.system.open"));

        // Ungreyed, the same key drags and shows its menu again.
        key->setGreyed(false, false, false);
        QTest::mouseClick(key.label.get(), Qt::RightButton);
        QCOMPARE(menus, 1);
    }

    void menuDeleteEntryDeletes()
    {
        Key key(kModel, 10);
        place(key, action("com.brightwell.keyvane.system.website"));
        Utilities::setShowQueryDeleteActionDialogFlag(false);
        // Triggering the entry runs its slot while the menu is still open, as a real click would.
        // The deletion is the menu's last entry, so a new entry after it would break this test.
        KVKeyInteraction::setMenuRunner([](QMenu *menu, const QPoint &) -> QAction * {
            QAction *last = menu->actions().last();
            last->trigger();
            return last;
        });
        QTest::mouseClick(key.label.get(), Qt::RightButton);
        QVERIFY(key->getActionData().UUID.isEmpty());
    }

    void keyboard()
    {
        Key key(kModel, 10);
        Key other(kModel, 11);
        place(key, action("com.brightwell.keyvane.system.website"));
        Utilities::setShowQueryDeleteActionDialogFlag(false);

        // Not selected: Delete does nothing here.
        QTest::keyClick(key.label.get(), Qt::Key_Delete);
        // Delete acts on a selected key only; without that rule a key that merely has the focus
        // would lose its action.
        QVERIFY(!key->getActionData().UUID.isEmpty());

        // The modifiers must match exactly: with Shift held as well, the shortcut copies nothing.
        QTest::keyClick(key.label.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!other->havePasteData());
        QTest::keyClick(key.label.get(), Qt::Key_C, Qt::ControlModifier);
        // Copying needs no selection, unlike deletion, and the other key sees the data because the
        // clipboard is shared.
        QVERIFY(other->havePasteData());
        QTest::keyClick(other.label.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(other->getActionData().UUID, QString("com.brightwell.keyvane.system.website"));

        // Selects the key as a click would, after which Backspace deletes just as Delete does.
        key->changeToClickStyles();
        QTest::keyClick(key.label.get(), Qt::Key_Backspace);
        QVERIFY(key->getActionData().UUID.isEmpty());
    }
};

KV_TEST_MAIN(TestKeyEdit)
#include "tst_keyedit.moc"
