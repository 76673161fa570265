/*
 * Checks how a key sorts a drag and prepares the action for a drop, using KVKeyDropHandler on key
 * data while key slots serve as drag sources. acceptDrag() comes first and keeps what it accepted;
 * dropKind(), carriesFile(), acceptedData() and writeFileAction() then work from that. Accepting a
 * drag does not promise a drop, since the kind can still be Refused. The folder and file tests
 * look at the action itself: what its settings become, and what exists on disk afterwards.
 */
#include "keys/KVKeyDropHandler.h"
#include "KeySlotFixture.h"

#include <QMimeData>
#include <QTemporaryDir>

using namespace KeySlotFixture;

namespace {

using DropKind = KVKeyDropHandler::DropKind;

} // namespace

// The drop decisions on the key's data alone; key drags come from key slots.
class TestKeyDropHandler : public QObject
{
    Q_OBJECT

private slots:
    void init() { makeProfile(); }
    void cleanupTestCase() { KVProfileManager::release(); }

    void route_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("ownAction");
        QTest::addColumn<QString>("drag");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<DropKind>("kind");
        QTest::addColumn<bool>("link");
        QTest::newRow("catalogue") << "Keypad" << "" << "catalogue" << true << DropKind::Catalogue << false;
        // The same drag is refused on a keypad key and taken on a knob, so the action's controller
        // list has to contain the key's controller.
        QTest::newRow("knob action on keypad") << "Keypad" << "" << "knob catalogue" << false << DropKind::Nothing
                                               << false;
        QTest::newRow("knob action on knob") << "Knob" << "" << "knob catalogue" << true << DropKind::Catalogue
                                             << false;
        // The key already holds an action in this row, which must not stop a file drag from being
        // accepted.
        QTest::newRow("file") << "Keypad" << "x.y" << "file" << true << DropKind::File << false;
        QTest::newRow("folder") << "Keypad" << "" << "folder" << true << DropKind::File << false;
        // A dangling link counts as a file although its target does not exist; a plain path to
        // nothing, in the next row, is refused.
        QTest::newRow("dangling link") << "Keypad" << "" << "dangling" << true << DropKind::File << true;
        QTest::newRow("missing file") << "Keypad" << "" << "missing" << false << DropKind::Nothing << false;
        QTest::newRow("file on knob") << "Knob" << "" << "file" << false << DropKind::Nothing << false;
        QTest::newRow("key") << "Keypad" << "" << "key" << true << DropKind::Key << false;
        QTest::newRow("knob onto keypad") << "Keypad" << "" << "knob key" << false << DropKind::Nothing << false;
        QTest::newRow("text from elsewhere") << "Keypad" << "" << "text" << false << DropKind::Nothing << false;
        // The back key accepts the drag itself, and the refusal shows only in the kind. Code that
        // looks at acceptance alone would therefore let this drop through.
        QTest::newRow("onto back key") << "Keypad" << "com.brightwell.keyvane.profile.backtoparent" << "catalogue"
                                       << true << DropKind::Refused << false;
    }

    void route()
    {
        QFETCH(QString, controller);
        QFETCH(QString, ownAction);
        QFETCH(QString, drag);
        QFETCH(bool, accepted);
        QFETCH(DropKind, kind);
        QFETCH(bool, link);

        QTemporaryDir dir;
        QFile(dir.path() + "/Report.pdf").open(QIODevice::WriteOnly);
        // The target is never created, so the link exists while the file it points to does not.
        QVERIFY(QFile::link(dir.path() + "/missing", dir.path() + "/dangling"));
        Key source(QStringLiteral("Vorsk-Wb5"), 11);
        source->setController(drag == "knob key" ? "Knob" : "Keypad");

        KeyData key;
        key->setController(controller);
        ActionData action;
        action.UUID = ownAction;
        key->setActionData(action);
        KVKeyDropHandler handler(*key.data);

        // Holds the data this test creates itself. A key drag from keyDrag() is left to its owner
        // and reached through the plain pointer, so it must not be put in here.
        std::unique_ptr<QMimeData> owned;
        QMimeData *mimeData = nullptr;
        if (drag == "catalogue" || drag == "knob catalogue") {
            // An empty controller list is the ordinary keypad case, so only the knob row names a
            // controller.
            const QJsonArray controllers = drag == "catalogue" ? QJsonArray() : QJsonArray{"Knob"};
            owned.reset(catalogueDrag(QJsonObject{{"UUID", "com.example.a"}, {"Controllers", controllers}}));
        } else if (drag == "key" || drag == "knob key") {
            mimeData = keyDrag(source.label.get());
        } else {
            owned = std::make_unique<QMimeData>();
            // The folder row maps to an empty suffix, so its text is the temporary directory
            // itself.
            const QMap<QString, QString> paths{{"file", "/Report.pdf"}, {"folder", ""}, {"dangling", "/dangling"},
                                               {"missing", "/nothing"}};
            owned->setText(drag == "text" ? QString("some text") : "file://" + dir.path() + paths.value(drag));
        }
        if (owned)
            mimeData = owned.get();

        // This call has to come before the queries below, which answer for the drag it has just
        // accepted or refused.
        QCOMPARE(handler.acceptDrag(mimeData, source.label.get()), accepted);
        QCOMPARE(handler.dropKind(source.label.get()), kind);
        QCOMPARE(handler.carriesFile(), kind == DropKind::File);
        QCOMPARE(handler.fileIsLink(), link);
        // The handler keeps the mime object for accepted drags other than files, the refused
        // back-key drop included. A file drag is known by its path instead, checked through the
        // key's file information below.
        QCOMPARE(handler.acceptedData() == mimeData, accepted && kind != DropKind::File);
        // Accepting a key drag also marks the data with this object name.
        if (kind == DropKind::Key)
            QCOMPARE(mimeData->objectName(), QString("kvActionCanvasLabel"));
        if (kind == DropKind::File)
            QVERIFY(key->fileInformation().filePath.startsWith(dir.path()));
    }

    void presetRoute_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("sourcePlugin");
        QTest::addColumn<QString>("ownPlugin");
        QTest::addColumn<int>("item");
        QTest::addColumn<DropKind>("kind");
        // This row meets all four conditions for a preset drop: the source is named DefaultAction,
        // it is not a multi key itself, the target's plugin is "multi" and no step is selected.
        // Each later row changes one of them and falls back to an ordinary key drop.
        QTest::newRow("preset onto multi key") << "DefaultAction" << "" << "multi" << -1 << DropKind::Preset;
        QTest::newRow("preset multi key") << "DefaultAction" << "multi" << "multi" << -1 << DropKind::Key;
        QTest::newRow("preset onto common key") << "DefaultAction" << "" << "common" << -1 << DropKind::Key;
        QTest::newRow("ordinary key") << "" << "" << "multi" << -1 << DropKind::Key;
        QTest::newRow("step selected") << "DefaultAction" << "" << "multi" << 0 << DropKind::Key;
    }

    void presetRoute()
    {
        QFETCH(QString, sourceName);
        QFETCH(QString, sourcePlugin);
        QFETCH(QString, ownPlugin);
        QFETCH(int, item);
        QFETCH(DropKind, kind);
        Key source(QStringLiteral("Vorsk-Wb5"), 11);
        source->setObjectName(sourceName);
        // Without a plugin the property is left unset, not set to empty text. The source gives its
        // plugin as a widget property, whereas the target has it in its action settings.
        if (!sourcePlugin.isEmpty())
            source->setProperty("plugin", sourcePlugin);

        KeyData key;
        ActionData action;
        action.UUID = "com.brightwell.keyvane.multiactions.routine";
        action.Settings = QJsonObject{{"plugin", ownPlugin}};
        action.Actions = QJsonArray{QJsonObject{{"UUID", "com.example.step"}}};
        key->setActionData(action);
        // Index 0 is a valid step because the action below the key holds exactly one.
        key->multiActionItemIndex = item;
        KVKeyDropHandler handler(*key.data);
        QVERIFY(handler.acceptDrag(keyDrag(source.label.get()), source.label.get()));
        QCOMPARE(handler.dropKind(source.label.get()), kind);
    }

    // A sub-profile is created only if the key knows its main profile and its current profile
    // folder exists; each failing row takes away one of the two.
    void preparedFolderAction_data()
    {
        QTest::addColumn<bool>("mainProfile");
        QTest::addColumn<bool>("profileFolder");
        QTest::addColumn<bool>("created");
        QTest::newRow("in a main profile") << true << true << true;
        QTest::newRow("no main profile") << false << true << false;
        QTest::newRow("profile folder gone") << true << false << false;
    }

    void preparedFolderAction()
    {
        QFETCH(bool, mainProfile);
        QFETCH(bool, profileFolder);
        QFETCH(bool, created);
        KeyData key;
        if (mainProfile) {
            key->setCurrentMainProfileName(profileName());
            key->setCurrentMainProfilePath(profilePath());
        }
        if (!profileFolder) {
            key->setCurrentProfilePath(profilePath() + "-gone");
            // Announces the expected critical message; Qt Test fails the row if it does not
            // appear, so the message text is part of what is checked.
            QTest::ignoreMessage(QtCriticalMsg, "Error, can not find current profile!");
        }
        KVKeyDropHandler handler(*key.data);
        ActionData folder;
        folder.UUID = "com.brightwell.keyvane.profile.openchild";
        folder.Settings = QJsonObject{{"carried", true}};
        // The action is changed in place, so the checks below read the same object that was passed
        // in.
        handler.prepareDroppedAction(folder);

        const QString name = folder.Settings.value("ProfileUUID").toString();
        QCOMPARE(!name.isEmpty(), created);
        if (created) {
            // Success replaces the settings as a whole: "carried" is gone and only ProfileUUID is
            // left. On failure the settings stay as they came.
            QCOMPARE(folder.Settings.size(), 1);
            QVERIFY(QFileInfo(profilePath() + "/profiles/" + name + "/manifest.json").isFile());
        } else {
            QCOMPARE(folder.Settings, QJsonObject({{"carried", true}}));
            // Not even the parent folder may be left behind when no sub-profile is created.
            QVERIFY(!QFileInfo::exists(profilePath() + "/profiles"));
        }
    }

    void fileAction_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("fontSize");
        QTest::newRow("document") << "Vorsk-Wb5" << false << 8;
        // The title size follows the model: the same document gets 13 here and 8 on the other
        // model.
        QTest::newRow("document on a large-title model") << "Vorsk-Wb8" << false << 13;
        QTest::newRow("dangling link") << "Vorsk-Wb5" << true << 8;
    }

    void fileAction()
    {
        QFETCH(QString, model);
        QFETCH(bool, link);
        QFETCH(int, fontSize);
        QTemporaryDir dir;
        const QString document = dir.path() + "/Notes.txt";
        QFile(document).open(QIODevice::WriteOnly);
        const QString path = link ? dir.path() + "/dangling" : document;
        if (link)
            QVERIFY(QFile::link(dir.path() + "/missing", path));

        KeyData key(model, 1);
        ActionData old;
        old.UUID = "com.brightwell.keyvane.multiactions.routine";
        old.ActionID = "old-id";
        old.Actions = QJsonArray{QJsonObject{{"UUID", "com.example.step"}}};
        // The key starts as a routine with one step, so the test can tell which fields the file
        // action replaces and which it leaves.
        key->setActionData(old);
        KVKeyDropHandler handler(*key.data);
        QMimeData drag;
        drag.setText("file://" + path);
        // A file dragged in from outside has no source key, hence the null source.
        QVERIFY(handler.acceptDrag(&drag, nullptr));
        handler.writeFileAction();

        const ActionData action = key->getActionData();
        QCOMPARE(action.UUID, QString("com.brightwell.keyvane.system.open"));
        QCOMPARE(action.Name, QString("Open"));
        // The rewritten action needs an ID of its own and must not go on under the routine's.
        QVERIFY(!action.ActionID.isEmpty() && action.ActionID != "old-id");
        QCOMPARE(action.Actions, old.Actions); // rewritten in place
        QCOMPARE(action.VisibleInActionsList, false);
        QCOMPARE(action.Settings.value("path").toString(), path);
        // Only a link gets the isCmd setting; for a document the key is absent, not false.
        QCOMPARE(action.Settings.contains("isCmd"), link);
        QCOMPARE(action.States.size(), 1);
        const QJsonObject state = action.States.at(0).toObject();
        // The title is the file name up to its first dot, so Notes.txt gives "Notes" and the link
        // gives "dangling".
        QCOMPARE(state.value("Title").toString(), QFileInfo(path).baseName());
        QCOMPARE(state.value("FontSize").toInt(), fontSize);
        QVERIFY(storedAction(positionOf(model, 1)).isEmpty()); // the drop saves after installing
    }

private:
    // Builds the "x,y" text under which the manifest files an action, so that storedAction() looks
    // at the position of the key under test.
    static QString positionOf(const QString &model, int location)
    {
        const QPoint p = Utilities::getCoordinatesByLocation(model, location);
        return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    }
};

KV_TEST_MAIN(TestKeyDropHandler)
#include "tst_keydrophandler.moc"
