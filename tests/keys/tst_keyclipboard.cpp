/*
 * Checks how a key's action is put on the clipboard and when a paste is turned down. The first two
 * tests wrap a key's data in KVKeyClipboard and inspect the mime object it builds, which carries
 * its data in an object name and dynamic properties. The last one goes through a whole key slot
 * and the application clipboard, since a refusal there also shows a message box and may empty the
 * clipboard. Profile, clipboard and platform simulation are shared by the process, so they are
 * prepared anew before each data row.
 */
#include "keys/KVKeyClipboard.h"
#include "KeySlotFixture.h"
#include "KVLibrary/PlatformSimulation.h"
#include "plugins/KVPluginManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace KeySlotFixture;

namespace {

const char *kCoordinates = "5,0"; // location 10 of the default model

} // namespace

// The copy forms and the paste checks on the key's data alone; the paste
// refusals through a key slot.
class TestKeyClipboard : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        makeProfile();
        QGuiApplication::clipboard()->clear();
        // pasteRefusals() expects exactly one message box, so boxes recorded by an earlier row
        // have to go.
        PlatformSimulation::instance()->reset();
    }
    void cleanupTestCase() { KVProfileManager::release(); }

    void copyForm_data()
    {
        QTest::addColumn<bool>("oldLayout");
        QTest::addColumn<bool>("currentLayout");
        QTest::newRow("no picture") << false << false;
        QTest::newRow("old layout") << true << false;
        QTest::newRow("current layout") << false << true;
        QTest::newRow("both: the old layout wins") << true << true;
    }

    void copyForm()
    {
        QFETCH(bool, oldLayout);
        QFETCH(bool, currentLayout);
        KeyData key;
        key->setCurrentMainProfilePath(profilePath());
        ActionData action;
        action.UUID = "com.brightwell.keyvane.system.website";
        // The state names a picture in every row, yet the "no picture" row expects no path
        // property: the file on disk decides, not the name. The old layout looks for state0.png,
        // the current one for the named picture.png.
        action.States = QJsonArray{QJsonObject{{"Image", "picture.png"}}};
        key->setActionData(action);
        const QString oldPath = key->getOldCustomImagesAbsolutePath("state0.png");
        const QString currentPath = key->getCustomImagesAbsolutePath("picture.png");
        if (oldLayout)
            QVERIFY(KVTest::writeFile(oldPath, "picture"));
        if (currentLayout)
            QVERIFY(KVTest::writeFile(currentPath, "picture"));

        KVKeyClipboard clipboard(*key.data);
        std::unique_ptr<QMimeData> copy(clipboard.copyData());
        QCOMPARE(copy->objectName(), QString("kvCopyAction"));
        QVERIFY(copy->text().isEmpty() && copy->formats().isEmpty());
        const QJsonObject copied = copy->property("kvActionData").toJsonObject();
        QCOMPARE(copied.value("UUID").toString(), action.UUID);
        // The key's controller fills in a missing one, in memory only.
        QCOMPARE(copied.value("Controller").toString(), QString("Keypad"));
        QCOMPARE(key->getActionData().Controller, QString("Keypad"));
        QVERIFY(storedAction(kCoordinates).isEmpty());
        QCOMPARE(copy->property("kvActionMainKVProfilePath").toString(), profilePath());

        // The list of property names tells a property that was never set from one set to an empty
        // string; reading the property would give empty text for both.
        const bool hasPicture = copy->dynamicPropertyNames().contains("kvActionCustomImageFilePath");
        QCOMPARE(hasPicture, oldLayout || currentLayout);
        if (hasPicture)
            QCOMPARE(copy->property("kvActionCustomImageFilePath").toString(), oldLayout ? oldPath : currentPath);
    }

    void mayPaste_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("expected");
        QTest::newRow("key copy") << "key" << true;
        QTest::newRow("multi-action item copy") << "item" << true;
        QTest::newRow("other controller") << "knob" << false;
        QTest::newRow("only inside multi-actions") << "multi only" << false;
        QTest::newRow("other data") << "other" << false;
    }

    void mayPaste()
    {
        QFETCH(QString, form);
        QFETCH(bool, expected);
        KVTest::installPlugin("multionly.kvPlugin",
                              QJsonObject{{"UUID", "com.example.multionly"}, {"OnlySupportedInMultiActions", true}});

        KeyData source;
        ActionData action;
        action.UUID = form == "multi only" ? "com.example.multionly" : "com.brightwell.keyvane.system.website";
        source->setActionData(action);
        if (form == "knob")
            source->setController("Knob");
        std::unique_ptr<QMimeData> copy;
        // A multi-action item's copy is built by hand from a UUID and a controller, with no main
        // profile path set here.
        if (form == "item")
            copy.reset(copyOf(QJsonObject{{"UUID", action.UUID}, {"Controller", "Keypad"}}));
        else
            copy.reset(KVKeyClipboard(*source.data).copyData());
        // The action data stays valid, so the refusal can come only from the changed object name.
        if (form == "other")
            copy->setObjectName("kvAction");

        KeyData target(QStringLiteral("Vorsk-Wb5"), 11);
        QCOMPARE(KVKeyClipboard(*target.data).mayPaste(copy.get()), expected);
    }

    void pasteRefusals_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("mainProfile");
        QTest::addColumn<bool>("itemCopy");
        QTest::addColumn<bool>("clipboardCleared");
        // The two rows differ in what stays behind: a folder copy without a source path is cleared
        // from the clipboard, while the Q67 refusal leaves the copy there.
        QTest::newRow("folder item copy has no source") << "Vorsk-Wb5" << profileName() << true << true;
        QTest::newRow("folder on a Q67 page") << "Keyvane[Q67]" << "MAIN.kvProfile" << false << false;
    }

    void pasteRefusals()
    {
        QFETCH(QString, model);
        QFETCH(QString, mainProfile);
        QFETCH(bool, itemCopy);
        QFETCH(bool, clipboardCleared);
        KVProfileManager *store = KVProfileManager::instance();
        // A real sub-profile exists before the paste, so the count of 1 at the end shows that the
        // refused paste created no second folder.
        const ProfileData folder = store->createFolderActionProfile("Vorsk-Wb5", profileName());
        QVERIFY(!folder.profileName.isEmpty());
        const QJsonObject action{{"UUID", "com.brightwell.keyvane.profile.openchild"},
                                 {"Controller", "Keypad"},
                                 {"Settings", QJsonObject{{"ProfileUUID", folder.profileName}}}};
        // No smart pointer here: the clipboard takes ownership in setMimeData().
        QMimeData *copy = copyOf(action);
        if (!itemCopy)
            copy->setProperty("kvActionMainKVProfilePath", profilePath());
        QGuiApplication::clipboard()->setMimeData(copy);

        Key target(model, 0);
        target->setCurrentMainProfileName(mainProfile);
        target->setCurrentMainProfilePath(profilePath());
        // The key reports data to paste even in these rows, so the refusal happens inside
        // myPaste().
        QVERIFY(target->havePasteData());
        const QByteArray before = KVTest::readFile(manifestPath());
        target->myPaste();

        QVERIFY(target->getActionData().UUID.isEmpty());
        QCOMPARE(KVTest::readFile(manifestPath()), before);
        QCOMPARE(PlatformSimulation::instance()->messageBoxes().size(), 1);
        QCOMPARE(target->havePasteData(), !clipboardCleared);
        QCOMPARE(QDir(profilePath() + "/profiles").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }
};

KV_TEST_MAIN(TestKeyClipboard)
#include "tst_keyclipboard.moc"
