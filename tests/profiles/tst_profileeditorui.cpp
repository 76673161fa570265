/*
 * Drives the profile editor, its list and the binding panel as live widgets and checks the signals
 * they emit, the rows they show and the manifests they leave on disk. A test normally creates
 * profiles with addProfile(), which feeds both the disk and the shared store, and then builds an
 * editor and loads it for one device. Dialogs, menus and message boxes are answered by runners or
 * queued answers, so these must be in place before the click that opens them. Application data and
 * singletons are reset by init() before each run, and cleanup() takes the runners away again.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVTest.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/AppIdentifierSelectButton.h"
#include "profiles/ui/KVProfileConfigurator.h"
#include "profiles/ui/KVProfileEditor.h"
#include "profiles/ui/KVProfileListWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Profiles, stored display order and the store's lookup are all keyed by this string, so a test
// must pass the same one to initProfileListWidget() to see its profiles.
const QString kDevice = QStringLiteral("Keyvane[Q48]");

KVProfileManager *store()
{
    // Asked for on each call, because init() releases the manager between tests and a kept pointer
    // could refer to the earlier one.
    return KVProfileManager::instance();
}

// A UI text as the program looks it up.
QString ui(const char *key, const QString &defaultText)
{
    // Expected labels go through the same lookup as the widgets' labels, so the comparisons follow
    // the language set in init().
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), defaultText, QString());
}

// The stored display order holds these folder names, not the shown names: "A" is stored as
// "A.kvProfile". Tests convert with this before they write or compare the order.
QString folderOf(const QString &name)
{
    return name + QStringLiteral(".kvProfile");
}

// Folder and shown name are separate, so two profiles can share a name, as W1 and W2 both do with
// "Work". An empty identifier means that the profile is bound to no application.
ProfileInformation addProfile(const QString &folder, const QString &name, const QString &appIdentifier = QString())
{
    const ProfileData data = KVTest::makeProfile(
        folderOf(folder), QJsonObject{{"DeviceModel", kDevice}, {"Name", name}, {"AppIdentifier", appIdentifier}});
    // Built from the same values as the manifest, because tests compare this record with the one a
    // signal carries.
    const ProfileInformation record(data.profileName, QDir::toNativeSeparators(data.profilePath), kDevice, name,
                                    appIdentifier);
    // Puts the profile into the store as well as on disk. Call this before the editor is
    // initialised or told about the profile.
    store()->insertManifestProfileName(record);
    return record;
}

QStringList rows(KVProfileEditor &editor)
{
    return editor.getList()->traverseItems();
}

QString boundOnDisk(const ProfileInformation &record)
{
    // Reads the file afresh, so a match proves that the binding was saved and not just held in
    // memory. A missing key and an empty binding both give an empty string.
    return KVTest::readJsonObject(record.profilePath + "/manifest.json").value("AppIdentifier").toString();
}

// Answers the next file dialogs with the path (none: cancel).
void answerDialogs(const QString &path, QStringList *captions = nullptr)
{
    // The runner stays installed until another replaces it or cleanup() clears it. The path is
    // captured by value, but captions is a bare pointer, so the list it points to must outlive
    // every dialog opened meanwhile.
    KVKeyInteraction::setDialogRunner([path, captions](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        // Recorded as "title|filter;;filter" before the cancel check, so that a test can inspect a
        // dialog which it then cancels.
        if (captions && files)
            captions->append(files->windowTitle() + "|" + files->nameFilters().join(";;"));
        // A dialog of another kind makes the cast null and is rejected, just like an empty path.
        if (!files || path.isEmpty())
            return int(QDialog::Rejected);
        // The path may also name a folder, which is how the export-all and folder import tests
        // answer.
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
}

void activate(QComboBox *box, int index)
{
    // QComboBox emits activated() only for a choice by the user, so setting the index alone would
    // not start the action. The signal is emitted by hand after the index is in place.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for its
// namesake, and init() and cleanup() run around each row. No row can therefore rely on what
// another one left behind.
class TestProfileEditorUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Lets the record travel inside a QVariant, which is how QSignalSpy stores the arguments
        // that the tests read back.
        qRegisterMetaType<ProfileInformation>();
    }

    void init()
    {
        // The singletons go before the data is wiped, so that no manager carries records of
        // deleted profiles into the next test.
        KVProfileManager::release();
        MonitorDisplayFrontApplicationTool::release();
        KVTest::wipeAppData();
        PlatformSimulation::instance()->reset();
        KVCoreConfiguration::setBrandKeyForTesting(QString());
        LanguageUtilities::instance()->setLanguageString("en");
        // The profile and configuration folders are made anew after the wipe, before any test
        // writes a manifest or a display order.
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneProfilePath()));
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
        QVERIFY(Utilities::saveCurrentDevice(kDevice));
    }

    void cleanup()
    {
        // Some runners capture local variables of a test by reference. A failed check returns from
        // the test at once, so they are removed here, where the code runs in that case too.
        KVKeyInteraction::setDialogRunner({});
        KVKeyInteraction::setMenuRunner({});
        KVCoreConfiguration::setBrandKeyForTesting(QString());
    }

    // The stored order is repaired and written back; no entry is current.
    void listsInDisplayOrder_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("nothing stored") << QStringList() << QStringList{"A", "B", "C"};
        QTest::newRow("stored order") << QStringList{"C", "A", "B"} << QStringList{"C", "A", "B"};
        // "Gone" has no profile and drops out, while C is not in the stored order and goes to the
        // end: B, Gone, A becomes B, A, C.
        QTest::newRow("deleted and new") << QStringList{"B", "Gone", "A"} << QStringList{"B", "A", "C"};
    }

    void listsInDisplayOrder()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, shown);
        for (const char *name : {"A", "B", "C"})
            addProfile(name, name);
        // For an empty row nothing is written at all, so that case covers an absent order rather
        // than an empty one.
        if (!stored.isEmpty()) {
            QStringList folders;
            for (const QString &name : stored)
                folders.append(folderOf(name));
            // Must come before the editor is initialised, which is when the order is read and
            // repaired.
            Utilities::updateDisplayProfileList(KVCoreConfiguration::getSoftwareUUID(), kDevice, folders);
        }

        KVProfileEditor editor;
        QCOMPARE(KVProfileEditor::getInstance(), &editor);
        editor.initProfileListWidget(kDevice);
        QCOMPARE(rows(editor), shown);
        QStringList folders;
        for (const QString &name : shown)
            folders.append(folderOf(name));
        // Reads the order back from storage, where it must hold folder names in the repaired
        // sequence.
        QCOMPARE(KVTest::tableRows(kDevice, "Profile"), folders);
        // With no current row there is nothing to remove or export, so those two controls are off;
        // importing needs no row and stays available.
        QCOMPARE(editor.getList()->currentItem(), nullptr);
        QVERIFY(!editor.getRemoveButton()->isEnabled());
        QVERIFY(editor.getImportComboBox()->isEnabled());
        QVERIFY(!editor.getExportComboBox()->isEnabled());
    }

    // Removal asks once; only Yes removes and names the last profile.
    void removesAfterQuestion_data()
    {
        QTest::addColumn<int>("profiles");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("last");

        QTest::newRow("yes") << 2 << int(QMessageBox::Yes) << true << false;
        QTest::newRow("yes, the only one") << 1 << int(QMessageBox::Yes) << true << true;
        QTest::newRow("no") << 2 << int(QMessageBox::No) << false << false;
        // NoButton stands for a box closed without a choice, which must count as a refusal.
        QTest::newRow("closed") << 2 << int(QMessageBox::NoButton) << false << false;
    }

    void removesAfterQuestion()
    {
        QFETCH(int, profiles);
        QFETCH(int, answer);
        QFETCH(bool, removed);
        QFETCH(bool, last);
        QList<ProfileInformation> records;
        // Folder and shown name differ on purpose: finding "Name 0" in the question proves that it
        // uses the shown name and not "P0".
        for (int i = 0; i < profiles; ++i)
            records.append(addProfile(QString("P%1").arg(i), QString("Name %1").arg(i)));

        KVProfileEditor editor;
        editor.initProfileListWidget(kDevice);
        QSignalSpy removal(&editor, &KVProfileEditor::sigRemoveProfile);
        QSignalSpy deselected(&editor, &KVProfileEditor::sigDeselectItem);
        editor.getList()->setCurrentRow(0);
        QVERIFY(editor.getRemoveButton()->isEnabled());

        // The answer has to be queued first, because click() runs the whole question before it
        // returns.
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::StandardButton(answer));
        editor.getRemoveButton()->click();
        const QList<PlatformSimulation::MessageBoxCall> boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().kind, QStringLiteral("Question"));
        QVERIFY(boxes.first().text.contains("Name 0"));

        QCOMPARE(removal.size(), removed ? 1 : 0);
        QCOMPARE(rows(editor).size(), removed ? profiles - 1 : profiles);
        if (removed) {
            QCOMPARE(removal.first().at(0).value<ProfileInformation>(), records.first());
            // The second argument tells the receiver that the list is now empty: true when the
            // only profile was removed, false when one of two was.
            QCOMPARE(removal.first().at(1).toBool(), last);
            QCOMPARE(deselected.size(), 1);
            QVERIFY(!editor.getRemoveButton()->isEnabled());
        } else {
            // A refusal keeps the row current, so the user can go on with the same profile.
            QCOMPARE(editor.getList()->currentRow(), 0);
        }

        // The panel's request for a profile the list does not hold asks nothing.
        editor.updateProfileListWidget(ProfileInformation("X.kvProfile", "/x"), true);
        // The count is still the one box from the click above.
        QCOMPARE(PlatformSimulation::instance()->messageBoxes().size(), 1);
    }

    // Creating asks the main window; its answer is appended and made
    // current; an in-place rename reports the record with its new name.
    void createsAndRenames()
    {
        addProfile("A", "A");
        KVProfileEditor editor;
        editor.initProfileListWidget(kDevice);
        editor.show();
        QSignalSpy create(&editor, &KVProfileEditor::sigCreateProfile);
        // The click only emits the request. No row appears until updateProfileListWidget() is
        // called with the finished record.
        editor.getCreateButton()->click();
        QCOMPARE(create.size(), 1);

        QSignalSpy selected(&editor, &KVProfileEditor::sigSelectItem);
        const ProfileInformation b = addProfile("B", "B", "*");
        // The flag chooses the direction: false adds the profile, true asks for its removal, as in
        // removesAfterQuestion().
        editor.updateProfileListWidget(b, false);
        QCOMPARE(rows(editor), (QStringList{"A", "B"}));
        QCOMPARE(editor.getList()->currentRow(), 1);
        QCOMPARE(selected.size(), 1);
        // The selection signal carries the binding, here "*", and not the name; the binding panel
        // takes it directly.
        QCOMPARE(selected.first().first().toString(), QStringLiteral("*"));

        QSignalSpy renamed(&editor, &KVProfileEditor::sigRenameProfile);
        for (const QString &typed : {QString(), QString("  "), QString("Work")}) {
            editor.getRenameButton()->click();
            // The in-place editor is a QLineEdit that the view creates under its viewport, so it
            // can be found only while editing is in progress.
            auto *field = editor.getList()->viewport()->findChild<QLineEdit *>();
            QVERIFY(field);
            field->setText(typed);
            QTest::keyClick(field, Qt::Key_Return);
            // The view disposes of the field through the event loop. Without this wait the next
            // pass could find the old field instead of a new one.
            QTRY_VERIFY(!editor.getList()->viewport()->findChild<QLineEdit *>());
        }
        QCOMPARE(renamed.size(), 2);
        QCOMPARE(renamed.last().first().value<ProfileInformation>().name, QStringLiteral("Work"));
        // Renaming changes the shown name only. The folder name, which identifies the profile,
        // stays as it was.
        QCOMPARE(renamed.last().first().value<ProfileInformation>().profileName, b.profileName);
        QCOMPARE(rows(editor), (QStringList{"A", "Work"}));

        // A rename made elsewhere changes the row silently.
        ProfileInformation other = editor.profileOf(editor.getList()->item(0));
        other.name = "Renamed";
        editor.renameProfile(other);
        QCOMPARE(rows(editor).first(), QStringLiteral("Renamed"));
        // Still two: a rename that comes in from outside is not reported back to its sender.
        QCOMPARE(renamed.size(), 2);
    }

    // Binding profile 3 to an application that profile 1 holds moves the
    // binding, saves both manifests and warns once; "*" moves the same way.
    void bindingMovesAndWarnsOnce_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("application") << "/opt/apps/Editor.app";
        QTest::newRow("default profile") << "*";
    }

    void bindingMovesAndWarnsOnce()
    {
        QFETCH(QString, identifier);
        // The first profile holds the identifier from the start, the second is a bystander with
        // another binding, and the third begins unbound.
        const ProfileInformation first = addProfile("One", "One", identifier);
        addProfile("Two", "Two", "/opt/apps/Other.app");
        const ProfileInformation third = addProfile("Three", "Three");

        KVProfileEditor editor;
        KVProfileConfigurator panel;
        panel.initAppIdentifier({});
        // The three connections form a loop: selecting a row fills the panel, a change in the
        // panel goes to the editor, and a conflict found by the editor returns to the panel as a
        // warning.
        connect(&editor, &KVProfileEditor::sigSelectItem, &panel, &KVProfileConfigurator::showProfileConfigurator);
        connect(&panel, &KVProfileConfigurator::sigAppIdentifierChanged, &editor,
                &KVProfileEditor::onAppIdentifierChanged);
        connect(&editor, &KVProfileEditor::sigConflictReminder, &panel, &KVProfileConfigurator::onConflictDetected);
        editor.initProfileListWidget(kDevice);

        QSignalSpy changed(&editor, &KVProfileEditor::sigProfileAppIdentifierChanged);
        QSignalSpy conflict(&editor, &KVProfileEditor::sigConflictReminder);
        editor.getList()->setCurrentRow(2);
        // Filling the panel for a newly selected row must not count as a change of binding, even
        // though the panel is connected back to the editor.
        QCOMPARE(changed.size(), 0);
        editor.onAppIdentifierChanged(identifier);

        QCOMPARE(changed.size(), 2);
        // The order is fixed: the profile that gains the binding is reported first, then the one
        // that loses it.
        QCOMPARE(changed.at(0).first().value<ProfileInformation>().profileName, third.profileName);
        QCOMPARE(changed.at(1).first().value<ProfileInformation>().profileName, first.profileName);
        QCOMPARE(conflict.size(), 1);
        // The warning counts rows from one, so row 0 is announced as 1, together with its name.
        QVERIFY(conflict.first().first().toString().contains("1"));
        QVERIFY(conflict.first().first().toString().contains("One"));
        // The panel is never shown here, so isVisible() would be false in any case; isHidden()
        // looks at the label's own state.
        QVERIFY(!panel.getWarningTextLabel()->isHidden());
        QCOMPARE(boundOnDisk(third), identifier);
        QCOMPARE(boundOnDisk(first), QString());
        // The list items keep their own copy of the binding, which must follow the manifests.
        QCOMPARE(editor.getList()->item(0)->data(AppIdentifierRole).toString(), QString());
        QCOMPARE(editor.getList()->item(2)->data(AppIdentifierRole).toString(), identifier);

        // The same choice again, and a cleared binding, touch nobody else.
        editor.onAppIdentifierChanged(identifier);
        editor.onAppIdentifierChanged(QString());
        // Two signals from the move, none for the repeated choice and one for clearing the binding
        // make three.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(conflict.size(), 1);
        QCOMPARE(boundOnDisk(third), QString());
        QCOMPARE(editor.getList()->item(1)->data(AppIdentifierRole).toString(), QStringLiteral("/opt/apps/Other.app"));
    }

    // A binding the store cannot save leaves the entry as it was.
    void unsavedBindingRestoresEntry()
    {
        const ProfileInformation only = addProfile("One", "One");
        // The manifest is damaged after the profile was registered, so the store knows the profile
        // but cannot save its binding.
        QVERIFY(KVTest::writeFile(only.profilePath + "/manifest.json", "{ damaged"));
        KVProfileEditor editor;
        editor.initProfileListWidget(kDevice);
        editor.getList()->setCurrentRow(0);
        QSignalSpy changed(&editor, &KVProfileEditor::sigProfileAppIdentifierChanged);
        // Each expected message is used up once and fails the test if it does not come. The open
        // pattern takes the first warning, whatever its text; the second insists on the one about
        // saving.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("binding.*could not be saved"));
        editor.onAppIdentifierChanged("*");
        QCOMPARE(changed.size(), 0);
        // The binding is held in the item's role, in the record behind the item and in the store,
        // and none of them may keep the failed "*".
        QCOMPARE(editor.getList()->item(0)->data(AppIdentifierRole).toString(), QString());
        QCOMPARE(editor.profileOf(editor.getList()->item(0)).appIdentifier, QString());
        QCOMPARE(store()->getManifestProfileNameList().value(kDevice).first().appIdentifier, QString());
    }

    // Export all: one package per profile, named by the brand's extension,
    // with safe and distinct names; importing the folder takes only packages.
    void exportsAllAndImportsFolder_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("extension");
        QTest::newRow("own brand") << "PELTRIX" << ".keyvaneProfile";
        QTest::newRow("deck brand") << "BORVIK_DECK" << ".borvikdeckProfile";
    }

    void exportsAllAndImportsFolder()
    {
        QFETCH(QString, brand);
        QFETCH(QString, extension);
        // The brand decides the extension of the packages, so it is set before anything is
        // exported; cleanup() sets it back.
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        addProfile("W1", "Work");
        // The same name as the profile before it, so the second package has to become "Work (2)".
        addProfile("W2", "Work");
        // The slash and the control character are each replaced by an underscore, giving "a_b_".
        addProfile("S", "a/b\x01");
        // Leaves no usable file name, so this profile is skipped with a warning.
        addProfile("D", "..");

        KVProfileEditor editor;
        editor.initProfileListWidget(kDevice);
        const QString out = KVTest::homeFolder() + "/out-" + brand;
        QVERIFY(QDir().mkpath(out));
        QSignalSpy exported(store(), &KVProfileManager::sigExportProfileFinished);
        QStringList captions;
        answerDialogs(out, &captions);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot stand as a file name"));
        activate(editor.getExportComboBox(), 0);
        QCOMPARE(editor.getExportComboBox()->currentIndex(), -1);
        // Packages are finished asynchronously, hence the wait. Four profiles give three signals
        // because ".." is not exported.
        QTRY_COMPARE(exported.size(), 3);
        QStringList files = QDir(out).entryList(QDir::Files);
        // Sorting goes by character code: the space in "Work (2)" comes before the dot in "Work.",
        // and capitals come before the small "a".
        files.sort();
        QCOMPARE(files, (QStringList{"Work (2)" + extension, "Work" + extension, "a_b_" + extension}));
        // The chosen folder is remembered for later dialogs.
        QCOMPARE(QDir(Utilities::getSaveFilePath()).absolutePath(), QDir(out).absolutePath());

        // The single export proposes the name in the remembered folder.
        editor.getList()->setCurrentRow(0);
        captions.clear();
        // Cancelled on purpose: only the dialog's caption and filter matter here, and no further
        // package may land in the folder that is imported below.
        answerDialogs(QString(), &captions);
        editor.getList()->onTriggeredExportProfile();
        QCOMPARE(captions.size(), 1);
        QVERIFY2(captions.first().contains("(*" + extension + ")"), qPrintable(captions.first()));

        QVERIFY(KVTest::writeFile(out + "/notes.txt", "text"));
        QVERIFY(QDir().mkpath(out + "/sub"));
        // A valid package one level down shows that the import does not descend into subfolders.
        QVERIFY(QFile::copy(out + "/Work" + extension, out + "/sub/Inner" + extension));
        QSignalSpy imported(store(), &KVProfileManager::sigImportProfileFinished);
        answerDialogs(out);
        activate(editor.getImportComboBox(), 0);
        // Only the three packages directly in the folder are imported; the text file and the
        // nested copy are left out.
        QTRY_COMPARE(imported.size(), 3);
        for (const QList<QVariant> &call : imported)
            QVERIFY2(!call.first().toString().contains("notes") && !call.first().toString().contains("Inner"),
                     qPrintable(call.first().toString()));
        QCOMPARE(editor.getImportComboBox()->currentIndex(), -1);
    }

    // Drops use the rows as shown: before or after the row under the pointer.
    void dropReorders_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<int>("offset");
        // The expected row after the move, or -1 when nothing may move.
        QTest::addColumn<int>("to");

        // With these row heights an offset of 10 falls in the upper half and 30 in the lower. Row
        // 4 therefore lands before row 1, at 1, or after it, at 2.
        QTest::newRow("row 4 to upper half of row 1") << 4 << 1 << 10 << 1;
        QTest::newRow("row 4 to lower half of row 1") << 4 << 1 << 30 << 2;
        // An onto of -1 means the free space under the rows. The target counts positions after the
        // row has been taken out, so the last of five is 4 and not 5.
        QTest::newRow("first below the last") << 0 << -1 << 0 << 4;
        QTest::newRow("onto itself") << 2 << 2 << 10 << -1;
        // Putting row 1 in front of row 2 leaves it where it is, so no move may be reported.
        QTest::newRow("upper half of the row below") << 1 << 2 << 10 << -1;
    }

    void dropReorders()
    {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(int, offset);
        QFETCH(int, to);
        for (const char *name : {"A", "B", "C", "D", "E"})
            addProfile(name, name);
        KVProfileEditor editor;
        editor.resize(300, 600);
        editor.show();
        editor.initProfileListWidget(kDevice);
        KVProfileListWidget *list = editor.getList();
        // Row rectangles are reliable only once the window is laid out, and the mouse and drop
        // positions below are computed from them.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Makes a different row current first, so that the press below has to be what selects the
        // dragged row.
        list->setCurrentRow(3);
        QSignalSpy moved(&editor, &KVProfileEditor::sigProfileItemPositionChanged);

        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(from)).center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(from)).center());
        const QPoint at = onto < 0 ? QPoint(20, list->visualItemRect(list->item(4)).bottom() + 30)
                                   : QPoint(20, list->visualItemRect(list->item(onto)).top() + offset);
        QMimeData data;
        // A synthetic drop has no drag behind it: it is handed over as the
        // viewport's filter hands a real one.
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, {});
        list->handleItemDragAndDrop(&drop);

        // A drop that changes nothing stays silent and leaves the pressed row current, whereas a
        // real move leaves no row current.
        if (to < 0) {
            QCOMPARE(moved.size(), 0);
            QCOMPARE(list->currentRow(), from);
            return;
        }
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first().at(0).toInt(), from);
        QCOMPARE(moved.first().at(1).toInt(), to);
        QCOMPARE(list->currentItem(), nullptr);
    }

    // Releasing the right button anywhere opens the menu; its entries act
    // on the current row: Rename needs one, Delete and Export do not.
    void contextMenuActsOnCurrentRow_data()
    {
        // Index into the menu without its separators: 0 is Rename, 1 is Delete and 2 is Export.
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("current");
        QTest::addColumn<int>("removes");
        QTest::addColumn<int>("exports");
        QTest::addColumn<bool>("editing");

        QTest::newRow("rename, no row") << 0 << false << 0 << 0 << false;
        QTest::newRow("rename") << 0 << true << 0 << 0 << true;
        // The list emits the request even without a current row, so whoever receives it has to
        // cope with that.
        QTest::newRow("delete, no row") << 1 << false << 1 << 0 << false;
        QTest::newRow("export") << 2 << true << 0 << 1 << false;
    }

    void contextMenuActsOnCurrentRow()
    {
        QFETCH(int, entry);
        QFETCH(bool, current);
        QFETCH(int, removes);
        QFETCH(int, exports);
        QFETCH(bool, editing);

        KVProfileListWidget list;
        list.resize(300, 400);
        list.addCustomItem(":/images/menu_icon_24.png", "One", "*");
        list.addCustomItem(":/images/menu_icon_24.png", "Two", "");
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // A shown list may make its first row current by itself.
        list.setCurrentItem(nullptr);
        if (current)
            list.setCurrentRow(1);
        QCOMPARE(KVProfileListWidget::GetInstance(), &list);
        QCOMPARE(list.traverseItems(), (QStringList{"One", "Two"}));

        QStringList offered;
        // Collects the labels in menu order and then returns the wanted action as the user's
        // choice.
        KVKeyInteraction::setMenuRunner([&offered, entry](QMenu *menu, const QPoint &) {
            QList<QAction *> actions;
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator()) {
                    actions.append(action);
                    offered.append(action->text());
                }
            }
            // value() gives null for an index out of range, which stands for a dismissed menu.
            return actions.value(entry);
        });
        QSignalSpy removal(&list, &KVProfileListWidget::sigRemoveProfile);
        QSignalSpy exporting(&list, &KVProfileListWidget::sigExportProfile);
        // The point is not tied to a row: the entries act on the current row and not on the one
        // under the pointer.
        QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, QPoint(20, 300));

        QCOMPARE(offered, (QStringList{ui("Rename", QStringLiteral("重命名")), ui("Delete", QStringLiteral("删除")),
                                       ui("Export", QStringLiteral("导出"))}));
        QCOMPARE(removal.size(), removes);
        QCOMPARE(exporting.size(), exports);
        // An open line edit under the viewport is the sign that in-place renaming has started.
        QCOMPARE(list.viewport()->findChild<QLineEdit *>() != nullptr, editing);
    }

    // The chooser and the check box of the binding panel.
    void configuratorReportsChoices()
    {
        KVProfileConfigurator panel;
        const QString app = KVTest::homeFolder() + "/apps/Editor.app";
        QVERIFY(QDir().mkpath(app));
        QVERIFY(QFile::setPermissions(app, QFile::permissions(app) | QFile::ExeUser));
        // The second path does not exist and must be left out, so only the created folder appears
        // between the two fixed entries.
        panel.initAppIdentifier({app, KVTest::homeFolder() + "/apps/Missing.app"});
        AppIdentifierSelectButton *chooser = panel.getAppSelectButton();
        const QString none = ui("None", QStringLiteral("无"));
        QCOMPARE(chooser->getItems(), (QList<QString>{none, app, ui("Other...", QStringLiteral("其他..."))}));

        QSignalSpy reported(&panel, &KVProfileConfigurator::sigAppIdentifierChanged);
        panel.showProfileConfigurator("*");
        QCOMPARE(chooser->text(), ui("DefaultScene", QStringLiteral("默认场景")));
        QCOMPARE(chooser->toolTip(), QString());
        QVERIFY(panel.getDefaultProfileCheckBox()->isChecked());
        // Showing a default profile ticks the check box, and that reports "*" once. The editor has
        // to accept such an echo without treating it as a change.
        QCOMPARE(reported.size(), 1);
        // While the default binding is shown, "*" is listed directly after the entry for no
        // application.
        QCOMPARE(chooser->getMenuItems().at(1), QStringLiteral("*"));

        panel.getDefaultProfileCheckBox()->setChecked(false);
        // Clearing the check box removes the binding altogether, reported as an empty string.
        QCOMPARE(reported.last().first().toString(), QString());
        QCOMPARE(chooser->text(), none);

        // Choosing the application from the menu clears nothing else and reports its path.
        KVKeyInteraction::setMenuRunner([](QMenu *menu, const QPoint &) {
            for (QAction *action : menu->actions()) {
                // The menu shows "Editor" for a path ending in Editor.app, while the signal and
                // the tool tip carry the full path.
                if (action->text() == "Editor")
                    return action;
            }
            return static_cast<QAction *>(nullptr);
        });
        chooser->showMenu();
        QCOMPARE(reported.last().first().toString(), app);
        QCOMPARE(chooser->toolTip(), app);
        const int count = int(reported.size());
        chooser->showMenu();
        // Choosing the application that is already selected is not reported again.
        QCOMPARE(reported.size(), count);

        // "Other..." cancelled changes nothing.
        KVKeyInteraction::setMenuRunner([](QMenu *menu, const QPoint &) { return menu->actions().last(); });
        answerDialogs(QString());
        chooser->showMenu();
        QCOMPARE(reported.size(), count);
        QCOMPARE(chooser->getSelectedItem(), app);

        panel.onConflictDetected("taken");
        QCOMPARE(panel.getWarningTextLabel()->text(), QStringLiteral("taken"));
        panel.showProfileConfigurator(QString());
        // The warning belongs to the profile shown before and must disappear when the panel turns
        // to another one.
        QVERIFY(panel.getWarningTextLabel()->isHidden());
        QCOMPARE(chooser->text(), none);
    }

    // Desktop entries are listed by their names; "Other..." takes a desktop
    // entry or a program and refuses any other file.
    void configuratorTakesDesktopApplications()
    {
        // Lies in the applications folder that the scan below covers, unlike the files under
        // "other", which can be reached only through the dialog.
        const QString entry = KVTest::homeFolder() + "/data/applications/kvnotes.desktop";
        QVERIFY(KVTest::writeFile(entry, "[Desktop Entry]\nType=Application\nName=Note Pad\nExec=kvnotes\n"));
        const QString link = KVTest::homeFolder() + "/other/link.desktop";
        // A well-formed desktop entry, but of type Link and not Application, so it must be refused
        // despite its extension.
        QVERIFY(KVTest::writeFile(link, "[Desktop Entry]\nType=Link\nName=Link\nURL=http://127.0.0.1/\n"));
        const QString program = KVTest::homeFolder() + "/other/kvtool";
        QVERIFY(KVTest::writeFile(program, "#!/bin/sh\n"));
        // The execute permission makes this file count as a program; readme.txt does not get it.
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeUser));
        const QString text = KVTest::homeFolder() + "/other/readme.txt";
        QVERIFY(KVTest::writeFile(text, "text"));
        const QString otherEntry = KVTest::homeFolder() + "/other/kvother.desktop";
        QVERIFY(KVTest::writeFile(otherEntry, "[Desktop Entry]\nType=Application\nName=Other Tool\nExec=kvother\n"));

        KVProfileConfigurator panel;
        // The scan runs here, so the desktop entry must already be on disk.
        panel.initAppIdentifier(Utilities::getMacExecutablefiles());
        AppIdentifierSelectButton *chooser = panel.getAppSelectButton();
        QVERIFY(chooser->getItems().contains(entry));
        QStringList offered;
        KVKeyInteraction::setMenuRunner([&offered](QMenu *menu, const QPoint &) {
            for (QAction *action : menu->actions())
                offered << action->text();
            // Null dismisses the menu, so this pass only gathers labels and changes no selection.
            return static_cast<QAction *>(nullptr);
        });
        chooser->showMenu();
        // The item list holds the path of the entry, while the menu shows the name written inside
        // it.
        QVERIFY(offered.contains("Note Pad"));

        QSignalSpy reported(&panel, &KVProfileConfigurator::sigAppIdentifierChanged);
        panel.showProfileConfigurator(entry);
        QCOMPARE(chooser->text(), QString("Note Pad"));
        QCOMPARE(chooser->toolTip(), entry);

        KVKeyInteraction::setMenuRunner([](QMenu *menu, const QPoint &) { return menu->actions().last(); });
        const int before = int(reported.size());
        for (const QString &refused : {text, link}) {
            // Each refusal must produce its own warning, so the expectation is renewed on every
            // pass.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Neither an application entry nor a program"));
            answerDialogs(refused);
            chooser->showMenu();
            QCOMPARE(reported.size(), before);
            // A refused file leaves the earlier binding selected as well as unreported.
            QCOMPARE(chooser->getSelectedItem(), entry);
        }
        for (const QString &taken : {program, otherEntry}) {
            answerDialogs(taken);
            chooser->showMenu();
            QCOMPARE(reported.last().first().toString(), taken);
            QCOMPARE(chooser->getSelectedItem(), taken);
        }
        QCOMPARE(chooser->text(), QString("Other Tool"));
        // Takes the entry out of the applications folder again, so that a later scan does not list
        // it.
        QVERIFY(QFile::remove(entry));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated code has to be included
// at the end.
KV_TEST_MAIN(TestProfileEditorUi)
#include "tst_profileeditorui.moc"
