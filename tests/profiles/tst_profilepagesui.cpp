/*
 * Drives the page bar KVPages with simulated clicks, drags and menu choices, and compares three
 * views that have to agree: the "Pages" object in the main profile's manifest, the ids and texts
 * on the buttons, and the sigPageChanged signals. Apart from makesFirstProfile(), the tests build
 * their bar with makeBar() and read the result back through savedIds() and savedPages(). Menus are
 * answered by a runner that runMenu() installs, so a context-menu request goes straight through to
 * its effect. The store, the message box record and the menu runner are shared by the whole
 * process, which is why init() and cleanup() reset them around each test.
 */
#include "Fixtures.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVTest.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/DraggableButton.h"
#include "profiles/ui/KVPages.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kDevice = QStringLiteral("Keyvane[Q48]");
const QString kMain = QStringLiteral("Main.kvProfile");
const QString kOpenChild = QStringLiteral("com.brightwell.keyvane.profile.openchild");
const QString kRoutine = QStringLiteral("com.brightwell.keyvane.multiactions.routine");

// A UI text as the program looks it up.
QString ui(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), defaultText, QString());
}

// makeBar() converts this path to native separators before handing it to the bar; the helpers
// below append "/..." to it for direct file access.
QString mainFolder()
{
    return KVTest::profileFolder(kMain);
}

// Reads the file again on each call, so a test sees what has been written and not what the store
// holds in memory. A manifest without "Pages" gives an empty object, since toObject() on a missing
// value does.
QJsonObject savedPages()
{
    return KVTest::readJsonObject(mainFolder() + "/manifest.json").value("Pages").toObject();
}

// The ids sit in an array "Pages" inside the object "Pages". Page n of the bar belongs to index n
// - 1 here; index 0 is the main profile when the bar had to build the list itself.
QStringList savedIds()
{
    QStringList ids;
    for (const QJsonValue &value : savedPages().value("Pages").toArray())
        ids.append(value.toString());
    return ids;
}

// The id a button is bound to is a dynamic property. One that was never set reads as an empty
// string, so an unbound button fails the comparison with the saved ids.
QStringList buttonIds(const KVPages &bar)
{
    QStringList ids;
    for (DraggableButton *button : bar.getPageButtons())
        ids.append(button->property("PageID").toString());
    return ids;
}

// The tests expect "1", "2" and so on in bar order, so a number left stale by a delete, paste or
// drag shows up here.
QStringList buttonTexts(const KVPages &bar)
{
    QStringList texts;
    // A button whose "index" and text disagree shows up as "?".
    for (DraggableButton *button : bar.getPageButtons())
        texts.append(button->property("index").toString() == button->text() ? button->text() : QStringLiteral("?"));
    return texts;
}

// Page folders lie side by side whatever their position in the list, and the profile a folder key
// opens lies among them too, so the id alone finds either.
QString pageFolder(const QString &id)
{
    return mainFolder() + "/profiles/" + id;
}

// Returned in the order recorded. The record grows until PlatformSimulation::reset(), so a test
// sees the error boxes of all its steps since then.
QStringList criticalTitles()
{
    QStringList titles;
    for (const PlatformSimulation::MessageBoxCall &call : PlatformSimulation::instance()->messageBoxes()) {
        if (call.kind == QLatin1String("Critical"))
            titles.append(call.title);
    }
    return titles;
}

// Answers the next page menu with the action.
void answerMenu(QAction *action)
{
    // The lambda ignores the menu and the position, and returns the action even if it is disabled.
    // It holds a bare pointer, so the runner must not outlive the bar that owns the action.
    KVKeyInteraction::setMenuRunner([action](QMenu *, const QPoint &) { return action; });
}

// Buttons count from 1 like their texts, so button 2 is getPageButtons().at(1). The signal is
// emitted directly in place of a right click, and its effect is complete when the emit returns,
// which lets callers compare at once. The empty runner afterwards keeps a later menu from getting
// this answer.
void runMenu(KVPages &bar, int button, QAction *action)
{
    answerMenu(action);
    emit bar.getPageButtons().at(button - 1)->customContextMenuRequested(QPoint(1, 1));
    KVKeyInteraction::setMenuRunner({});
}

} // namespace

// The private slots are the tests. A slot named after another plus _data supplies rows, and the
// test then runs once per row with init() and cleanup() around each run.
class TestProfilePagesUi : public QObject
{
    Q_OBJECT

private:
    // Owns the bar as its Qt parent, so resetting the window deletes the bar as well.
    std::unique_ptr<QWidget> window;
    // Not owned; must be cleared together with window, or it would dangle.
    KVPages *bar = nullptr;

    // A shown bar over the main profile with the given manifest and buttons.
    KVPages *makeBar(const QJsonObject &manifest, int buttons)
    {
        // The profile and the device's config entry are written before the bar exists, so it finds
        // a main profile. Without them it would make a first one, as makesFirstProfile() shows.
        KVTest::makeProfile(kMain, manifest);
        Utilities::saveDeviceConfig(kDevice, kMain, QDir::toNativeSeparators(mainFolder()), QString(), QString());
        window = std::make_unique<QWidget>();
        window->resize(700, 100);
        auto *layout = new QVBoxLayout(window.get());
        bar = new KVPages(window.get());
        layout->addWidget(bar);
        bar->setCurrentDeviceUUID(kDevice);
        bar->setCurrentMainProfileName(kMain);
        bar->setCurrentMainProfilePath(QDir::toNativeSeparators(mainFolder()));
        // Emptied first, so that the bar ends up with exactly the number of buttons asked for.
        bar->clearPageLayout();
        bar->createButtonAndMenus(buttons, true);
        window->show();
        // After this the buttons are bound and missing pages exist: with three buttons and no
        // saved list, the manifest holds three ids, the main profile and two new ones.
        bar->initPageWidget(QJsonObject());
        return bar;
    }

    // There is no "Pages" key, so the bar has to build the list itself, with the main profile as
    // the current page.
    static QJsonObject plainManifest()
    {
        return QJsonObject{{"DeviceModel", kDevice}, {"Name", "Main"}, {"Actions", QJsonObject()}};
    }

private slots:
    void init()
    {
        // Released before the wipe, so that nothing cached for the previous test is applied to the
        // new folder.
        KVProfileManager::release();
        KVTest::wipeAppData();
        PlatformSimulation::instance()->reset();
        LanguageUtilities::instance()->setLanguageString("en");
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneProfilePath()));
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
        QVERIFY(Utilities::saveCurrentDevice(kDevice));
    }

    // refusesLimits() also calls this halfway through, so it must stand being run twice: setting
    // an empty runner, an empty window and a null bar again does no harm.
    void cleanup()
    {
        KVKeyInteraction::setMenuRunner({});
        window.reset();
        bar = nullptr;
    }

    // The saved list decides the ids of the buttons; missing page profiles
    // are made on disk and appended, extra ids stay saved but unbound.
    void bindsAndCreatesPages_data()
    {
        // "stored" is the number of ids in the manifest, -1 for no list at all. The main profile
        // counts as present either way: no list and three buttons give 3 saved but 2 created,
        // while five ids and three buttons give 5 saved and none created.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("created");

        QTest::newRow("no list, three buttons") << -1 << 3 << 3 << 2;
        QTest::newRow("two ids, four buttons") << 2 << 4 << 4 << 2;
        QTest::newRow("five ids, three buttons") << 5 << 3 << 5 << 0;
    }

    void bindsAndCreatesPages()
    {
        QFETCH(int, stored);
        QFETCH(int, buttons);
        QFETCH(int, saved);
        QFETCH(int, created);

        QJsonObject manifest = plainManifest();
        QStringList given;
        if (stored > 0) {
            // Page 1 is the main profile, whose folder makeBar() makes; folders are needed here
            // from page 2 on.
            given.append(kMain);
            for (int i = 2; i <= stored; ++i) {
                const QString id = QString("Page%1.kvProfile").arg(i);
                KVTest::makeProfileAt(id, QDir::toNativeSeparators(pageFolder(id)),
                                      QJsonObject{{"Actions", QJsonObject()}});
                given.append(id);
            }
            // The second page is current, so a bar that fell back to the first one would fail the
            // checks at the end.
            manifest.insert("Pages", QJsonObject{{"Current", given.at(1)}, {"Pages", QJsonArray::fromStringList(given)}});
        }

        makeBar(manifest, buttons);
        // makeBar() has already bound the buttons once. The spy sees just the repeated call, which
        // must report once and must not append further pages.
        QSignalSpy changed(bar, &KVPages::sigPageChanged);
        bar->initPageWidget(QJsonObject());

        const QStringList ids = savedIds();
        QCOMPARE(ids.size(), saved);
        QCOMPARE(ids.mid(0, given.size()), given);
        QCOMPARE(buttonIds(*bar), ids.mid(0, buttons));
        QCOMPARE(buttonTexts(*bar).size(), buttons);
        // Skips the ids that had a folder beforehand: the main profile if no list was given,
        // otherwise the given ones.
        for (const QString &id : ids.mid(given.isEmpty() ? 1 : given.size()))
            QVERIFY2(QFileInfo::exists(pageFolder(id) + "/manifest.json"), qPrintable(id));
        // The three rows work out as 3 - max(1, 0) = 2, 4 - 2 = 2 and 5 - 5 = 0.
        QCOMPARE(ids.size() - qMax(1, int(given.size())), created);

        const QString current = stored > 0 ? given.at(1) : kMain;
        QCOMPARE(savedPages().value("Current").toString(), current);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), current);
    }

    // Pages change by click and by the device's page keys, cyclically; the
    // saved "Current" follows; asking for the page shown emits nothing.
    void switchesPages()
    {
        makeBar(plainManifest(), 3);
        const QStringList ids = savedIds();
        QSignalSpy changed(bar, &KVPages::sigPageChanged);

        QTest::mouseClick(bar->getPageButtons().at(1), Qt::LeftButton);
        // The release re-binds the buttons (one report), the click then switches.
        QCOMPARE(changed.last().first().toString(), ids.at(1));
        // The store keeps the page at once, the manifest on the next turn of the event loop.
        QCOMPARE(KVProfileManager::instance()->getProfilePages(kMain, mainFolder()).value("Current").toString(),
                 ids.at(1));
        QTRY_COMPARE(savedPages().value("Current").toString(), ids.at(1));
        // The index counts from 1, so ids.at(1) is page 2.
        QCOMPARE(bar->getCurrentPageIndex(), 2);

        changed.clear();
        // Starting on page 2 of 3, the steps lead to 3, 1 (wrapped), 3 (wrapped back), 2 and 1. As
        // positions in ids that is 2, 0, 2, 1, 0, with one signal per step.
        bar->nextPage();
        bar->nextPage();
        bar->previousPage();
        bar->previousPage();
        bar->previousPage();
        QList<QString> seen;
        for (const QList<QVariant> &call : changed)
            seen.append(call.first().toString());
        QCOMPARE(seen, (QList<QString>{ids.at(2), ids.at(0), ids.at(2), ids.at(1), ids.at(0)}));

        changed.clear();
        // Page 1 is shown at this point, so 1 asks for the page already there, while 0, -1 and 4
        // lie outside the range 1 to 3.
        for (int index : {0, -1, 4, 1})
            bar->gotoPage(index);
        QCOMPARE(changed.size(), 0);
        bar->gotoPage(3);
        QCOMPARE(changed.size(), 1);
        QTRY_COMPARE(savedPages().value("Current").toString(), ids.at(2));
    }

    // Ten pages at most, one at least: the refusals leave the list alone.
    void refusesLimits()
    {
        // Starting with nine makes the first click reach the limit of ten, which must still pass
        // without an error box; the second click is the one refused.
        makeBar(plainManifest(), 9);
        bar->getAddButton()->click();
        QCOMPARE(savedIds().size(), 10);
        QCOMPARE(bar->pageCount(), 10);
        QCOMPARE(buttonTexts(*bar).last(), QStringLiteral("10"));
        QVERIFY(criticalTitles().isEmpty());

        const QStringList ten = savedIds();
        bar->getAddButton()->click();
        // Copying adds no page but gives the paste something to insert. The refused paste is
        // expected to carry the same title as the refused add.
        runMenu(*bar, 1, bar->getCopyAction());
        runMenu(*bar, 1, bar->getPasteAction());
        QCOMPARE(savedIds(), ten);
        QCOMPARE(bar->pageCount(), 10);
        const QString addFailed = ui("AddFailed", QStringLiteral("添加失败"));
        QCOMPARE(criticalTitles(), (QStringList{addFailed, addFailed}));

        // The second half needs a fresh start, so it repeats the main steps of init(), with the
        // window gone before the store is released. Without the reset, the two add errors would
        // still be in criticalTitles().
        cleanup();
        PlatformSimulation::instance()->reset();
        KVProfileManager::release();
        KVTest::wipeAppData();
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
        makeBar(plainManifest(), 1);
        runMenu(*bar, 1, bar->getDeleteAction());
        QCOMPARE(savedIds(), QStringList{kMain});
        QCOMPARE(criticalTitles(), QStringList{ui("DeleteFailed", QStringLiteral("删除失败"))});
        // The copy was made on the earlier bar and must not carry over to this one.
        QVERIFY(!bar->getPasteAction()->isEnabled());
    }

    // Deleting removes the page's folder; deleting the current page makes
    // the first one current.
    void deletesPages_data()
    {
        // The columns hold page numbers counted from 1, hence the "- 1" where they index ids.
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("currentAfter");

        QTest::newRow("another page") << 1 << 2 << 1;
        QTest::newRow("the current page") << 3 << 3 << 1;
    }

    void deletesPages()
    {
        QFETCH(int, current);
        QFETCH(int, deleted);
        QFETCH(int, currentAfter);

        makeBar(plainManifest(), 3);
        const QStringList ids = savedIds();
        // Done before the spy is attached, so a switch made here is not counted below. In the
        // first row page 1 is already shown and nothing happens.
        bar->gotoPage(current);
        QSignalSpy changed(bar, &KVPages::sigPageChanged);
        runMenu(*bar, deleted, bar->getDeleteAction());

        QStringList left = ids;
        left.removeAt(deleted - 1);
        QCOMPARE(savedIds(), left);
        QVERIFY(!QFileInfo::exists(pageFolder(ids.at(deleted - 1))));
        // The remaining buttons are numbered afresh: after page 2 goes, the former page 3 reads
        // "2" and keeps its id.
        QCOMPARE(buttonTexts(*bar), (QStringList{"1", "2"}));
        QCOMPARE(buttonIds(*bar), left);
        // One report is expected even if the current page stays the same, because the buttons are
        // bound again.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), ids.at(currentAfter - 1));
        // Compared without waiting, unlike after a click in switchesPages(): a delete must have
        // written "Current" by the time the menu returns.
        QCOMPARE(savedPages().value("Current").toString(), ids.at(currentAfter - 1));
    }

    // A paste on page 2 of [A, B, C] gives [A, new, B, C]: the copied page's
    // pictures byte for byte, its folder keys on copies, fresh action ids.
    void pastesCopiedPage()
    {
        // Just the start of each format with filler behind it. These are not pictures that could
        // be decoded, so loading and saving them again could not reproduce the bytes; they have to
        // be copied as files.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, '\x01');
        const QByteArray gif = QByteArray("GIF89a") + QByteArray(30, '\x02');
        QVERIFY(KVTest::writeFile(mainFolder() + "/Images/a.png", png));
        QVERIFY(KVTest::writeFile(mainFolder() + "/Images/b.gif", gif));
        // This file and the subfolder below must not arrive in the pasted page; the copy takes the
        // pictures lying directly in "Images".
        QVERIFY(KVTest::writeFile(mainFolder() + "/Images/notes.txt", "text"));
        QVERIFY(KVTest::writeFile(mainFolder() + "/Images/sub/c.png", png));
        // The folder key on page 1 opens this profile. If the pasted page kept the same id, both
        // pages would share one folder and a change in one would show in the other.
        const QString folderId = QStringLiteral("Folder.kvProfile");
        KVTest::makeProfileAt(folderId, QDir::toNativeSeparators(pageFolder(folderId)),
                              QJsonObject{{"Actions", QJsonObject{{"0,0", QJsonObject{{"UUID", "x"}, {"ActionID", "f-1"}}}}}});

        QJsonObject manifest = plainManifest();
        // Action ids occur at two depths, on the keys and on the step inside the routine's
        // "Actions", and the paste has to renew both.
        manifest.insert(
            "Actions",
            QJsonObject{{"0,0", QJsonObject{{"UUID", kOpenChild},
                                            {"ActionID", "id-1"},
                                            {"Settings", QJsonObject{{"ProfileUUID", folderId}}}}},
                        {"1,0", QJsonObject{{"UUID", kRoutine},
                                            {"ActionID", "id-2"},
                                            {"Actions", QJsonArray{QJsonObject{{"ActionID", "id-3"}}}}}}});
        makeBar(manifest, 3);
        const QStringList ids = savedIds();
        // Page 3 is current, page 1 is copied and page 2 is the target, so mixing up any two of
        // these roles changes the result.
        bar->gotoPage(3);
        QVERIFY(!bar->getPasteAction()->isEnabled());

        runMenu(*bar, 1, bar->getCopyAction());
        QVERIFY(bar->getPasteAction()->isEnabled());
        QSignalSpy changed(bar, &KVPages::sigPageChanged);
        runMenu(*bar, 2, bar->getPasteAction());

        const QStringList after = savedIds();
        QCOMPARE(after.size(), 4);
        QCOMPARE(after.at(0), ids.at(0));
        QCOMPARE(after.mid(2), ids.mid(1));
        QCOMPARE(buttonTexts(*bar), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(buttonIds(*bar), after);
        // The current page is kept by id and not by position: it was third and is now fourth.
        QCOMPARE(savedPages().value("Current").toString(), ids.at(2));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), ids.at(2));

        const QString pasted = pageFolder(after.at(1));
        QCOMPARE(KVTest::readFile(pasted + "/Images/a.png"), png);
        QCOMPARE(KVTest::readFile(pasted + "/Images/b.gif"), gif);
        QVERIFY(!QFileInfo::exists(pasted + "/Images/notes.txt"));
        QVERIFY(!QFileInfo::exists(pasted + "/Images/sub"));

        const QJsonObject actions = KVTest::readJsonObject(pasted + "/manifest.json").value("Actions").toObject();
        const QJsonObject folderKey = actions.value("0,0").toObject();
        const QJsonObject routine = actions.value("1,0").toObject();
        QVERIFY(folderKey.value("ActionID").toString() != "id-1");
        QVERIFY(routine.value("ActionID").toString() != "id-2");
        QVERIFY(routine.value("Actions").toArray().first().toObject().value("ActionID").toString() != "id-3");
        const QString copy = folderKey.value("Settings").toObject().value("ProfileUUID").toString();
        QVERIFY(!copy.isEmpty());
        QVERIFY(copy != folderId);
        // Both folders must exist, as the paste copies the folder and does not move it.
        QVERIFY(QFileInfo::exists(pageFolder(copy) + "/manifest.json"));
        QVERIFY(QFileInfo::exists(pageFolder(folderId) + "/manifest.json"));
    }

    // Dragging button 3 left until it covers half of button 2 swaps them in
    // the saved list at once; the release renumbers and re-binds.
    void dragSwapsAtHalfWidth_data()
    {
        // The buttons are taken as 32 pixels wide, so half is 16: covering 16 swaps, 15 is one too
        // few.
        QTest::addColumn<int>("cover");
        QTest::addColumn<bool>("swapped");

        QTest::newRow("16 pixels") << 16 << true;
        QTest::newRow("15 pixels") << 15 << false;
    }

    void dragSwapsAtHalfWidth()
    {
        QFETCH(int, cover);
        QFETCH(bool, swapped);

        makeBar(plainManifest(), 3);
        // The drag is worked out in screen coordinates, which need a window that is shown and laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QStringList ids = savedIds();
        DraggableButton *second = bar->getPageButtons().at(1);
        DraggableButton *third = bar->getPageButtons().at(2);
        const int y = third->y();

        // The point where the mouse holds the button. It is added to the target as well, so it
        // cancels out: with a cover of 16, the button's left edge lands 16 pixels right of the
        // second button's left edge.
        const QPoint grip(10, 10);
        QTest::mousePress(third, Qt::LeftButton, {}, grip);
        // Where the grip must be for the third button to start `cover` pixels
        // before the right edge of the second.
        const QPoint target = second->mapToGlobal(QPoint(32 - cover, 0)) + grip;
        // The first move brings the button there; the bar looks at what it
        // covers before the next one.
        QTest::mouseMove(third, third->mapFromGlobal(target));
        QCOMPARE(third->y(), y);
        QCOMPARE(savedIds(), ids);
        // The button has moved since, so the same screen point must be mapped again. This move
        // covers no distance; it is there to make the bar check what the button covers.
        QTest::mouseMove(third, third->mapFromGlobal(target));
        QCOMPARE(third->y(), y);

        const QStringList expected = swapped ? QStringList{ids.at(0), ids.at(2), ids.at(1)} : ids;
        QCOMPARE(savedIds(), expected);
        // The row of buttons changes with the saved list, before the mouse is released.
        QCOMPARE(bar->getPageButtons().indexOf(third), swapped ? 1 : 2);

        QSignalSpy changed(bar, &KVPages::sigPageChanged);
        QTest::mouseRelease(third, Qt::LeftButton, {}, third->mapFromGlobal(target));
        QVERIFY(!third->isDragging());
        QCOMPARE(buttonTexts(*bar), (QStringList{"1", "2", "3"}));
        QCOMPARE(buttonIds(*bar), expected);
        QCOMPARE(savedIds(), expected);
        // The release binds the buttons again and first reports page 1, still current since
        // dragging changes the order only. A click may follow and report a switch, so the count
        // has just a lower bound.
        QVERIFY(changed.size() >= 1);
        QCOMPARE(changed.first().first().toString(), ids.at(0));
    }

    // A right press starts no drag; its release still re-binds and reports.
    void rightPressDoesNotDrag()
    {
        makeBar(plainManifest(), 3);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        DraggableButton *third = bar->getPageButtons().at(2);
        QTest::mousePress(third, Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(!third->isDragging());
        QSignalSpy changed(bar, &KVPages::sigPageChanged);
        QTest::mouseRelease(third, Qt::RightButton, {}, QPoint(5, 5));
        // Exactly one, from the new binding: a right button makes no click, so no switch follows.
        QCOMPARE(changed.size(), 1);
    }

    // Without a stored current profile and without profiles, the bar makes
    // the device's first profile and keeps it as the current one.
    void makesFirstProfile()
    {
        KVPages pages;
        pages.setCurrentDeviceUUID(kDevice);
        // A profile just made has no page list yet, so the result is empty although the profile
        // exists, as the next checks show.
        QCOMPARE(pages.getPages(), QJsonObject());
        QVERIFY(pages.getCurrentMainProfileName().endsWith(".kvProfile"));
        QString name;
        QString path;
        // Read back from the stored config, which proves that the new profile was saved as current
        // and not just remembered by the widget.
        Utilities::getDeviceConfig(kDevice, name, path, QString());
        QCOMPARE(name, pages.getCurrentMainProfileName());
        QVERIFY(QFileInfo::exists(path + "/manifest.json"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included by hand
// after it.
KV_TEST_MAIN(TestProfilePagesUi)
#include "tst_profilepagesui.moc"
