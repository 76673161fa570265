/*
 * Exercises the icon library window, its pack headers and its icon grids on packs written to disk
 * for each test. The usual path is writePack(), then openWindow(), whose scan finds the packs,
 * then a click on a header that opens the grid below it. Headers and grids form two parallel
 * lists, so an index found by folder name serves both. The content height is checked throughout:
 * 50 px for each header plus the height of the open grids. Context menus and message boxes are
 * answered by MenuAnswer and PlatformSimulation, and those answers must be ready before the click
 * that needs them.
 */
#include "Fixtures.h"
#include "KVTest.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVStore/ui/KVIconLibrary.h"
#include "KVStore/ui/KVIconLibraryCategory.h"
#include "KVStore/ui/KVIconListWidget.h"
#include "catalogue-ui/KVControllerSelectionInterface.h"
#include "catalogue-ui/KVSearchBox.h"
#include "catalogue-ui/KVSearchWidget.h"
#include "keys/KVKeyInteraction.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QThread>
#include <QWidgetAction>

namespace {

struct Icon
{
    // Relative to the pack's "icons" folder; it may contain sub-folders.
    QString path;
    QString name;
    QStringList tags;
};

// Packs in this folder can be uninstalled; those under builtinFolder() cannot.
QString userFolder()
{
    return Utilities::getKeyvaneIconsPath();
}

QString builtinFolder()
{
    return Utilities::getResourcesPath() + "/icons";
}

bool writePicture(const QString &path, const QColor &colour)
{
    // QImage::save() does not create folders, and an icon path such as "sub/dog.png" needs one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture.save(path, "PNG");
}

bool writeJson(const QString &path, const QJsonDocument &document)
{
    return KVTest::writeFile(path, document.toJson(QJsonDocument::Compact));
}

QJsonArray iconList(const QList<Icon> &icons)
{
    // Builds the array stored as icons.json, one object with path, name and tags for each icon.
    QJsonArray list;
    for (const Icon &icon : icons)
        list.append(QJsonObject{{"path", icon.path}, {"name", icon.name}, {"tags", QJsonArray::fromStringList(icon.tags)}});
    return list;
}

// A pack folder with its manifest (left out when empty), its icon list and
// a picture for every icon; its path.
QString writePack(const QString &parent, const QString &folder, const QJsonObject &manifest, const QList<Icon> &icons)
{
    const QString pack = parent + "/" + folder;
    if (!QDir().mkpath(pack))
        return {};
    // An empty manifest object means no manifest.json at all, which is how a pack without one is
    // made. Failures up to the pictures return an empty string, so callers test the result with
    // isEmpty().
    if (!manifest.isEmpty() && !writeJson(pack + "/manifest.json", QJsonDocument(manifest)))
        return {};
    if (!writeJson(pack + "/icons.json", QJsonDocument(iconList(icons))))
        return {};
    for (const Icon &icon : icons) {
        if (!writePicture(pack + "/icons/" + icon.path, Qt::red))
            return {};
    }
    // Written for every pack, but the header shows it only if the manifest names it under "Icon".
    writePicture(pack + "/icon.png", Qt::blue);
    return pack;
}

// n icons tagged "all" and "icon<i>".
QList<Icon> icons(int n)
{
    QList<Icon> list;
    // icons(2) gives i0.png and i1.png. The shared tag "all" lets one search match every icon, the
    // second tag just one.
    for (int i = 0; i < n; ++i)
        list.append({QString("i%1.png").arg(i), QString("icon%1").arg(i), {"all", QString("icon%1").arg(i)}});
    return list;
}

QString translation(const QString &key, const QString &defaultText)
{
    // Uses the program's own lookup, so expected texts match in whichever language is active.
    return LanguageUtilities::instance()->getTranslation(key, defaultText);
}

bool samePicture(const QPixmap &shown, const QString &resource)
{
    // Compares pixels, as QPixmap has no comparison of its own.
    return shown.toImage() == QPixmap(resource).toImage();
}

QPixmap arrowOf(KVIconLibraryCategory *category)
{
    // Found by object name; renaming that label in the header breaks this helper.
    return category->findChild<QLabel *>("arrowLabel")->pixmap();
}

QPoint itemCentre(KVIconListWidget *grid, int row)
{
    // The point is in viewport coordinates, so clicks must be sent to grid->viewport() and not to
    // the grid.
    return grid->visualItemRect(grid->item(row)).center();
}

// Answers the pack's context menu: records its rows (the title label's text
// for the first) and chooses the row with the given text, if any.
struct MenuAnswer
{
    // While this is empty, the menu closes as if the user had chosen nothing.
    QString pick;
    int opened = 0;
    QStringList rows;

    // Takes over the running of context menus for as long as the object lives. The runner keeps
    // `this`, so the destructor has to remove it.
    MenuAnswer()
    {
        KVKeyInteraction::setMenuRunner([this](QMenu *menu, const QPoint &) -> QAction * {
            ++opened;
            // Holds the rows of the latest menu only, while `opened` counts them all.
            rows.clear();
            QAction *chosen = nullptr;
            for (QAction *row : menu->actions()) {
                // The title is not a normal text row but a label inside a QWidgetAction. It is
                // noted as "[text|on]" or "[text|off]" so that its enabled state shows.
                auto *widgetRow = qobject_cast<QWidgetAction *>(row);
                auto *label = widgetRow ? qobject_cast<QLabel *>(widgetRow->defaultWidget()) : nullptr;
                rows << (label ? QString("[%1|%2]").arg(label->text(), row->isEnabled() ? "on" : "off") : row->text());
                if (!pick.isEmpty() && row->text() == pick)
                    chosen = row;
            }
            // Triggered here because no real menu runs that would do it; the action is then
            // returned, as QMenu::exec() returns the chosen one.
            if (chosen)
                chosen->trigger();
            return chosen;
        });
    }
    ~MenuAnswer() { KVKeyInteraction::setMenuRunner({}); }
};

} // namespace

// Owns the window under test through a unique_ptr, so that cleanup() destroys it even when a check
// has left the function early.
class TestIconLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<KVIconLibrary> window;

    // Returns null if the window does not appear, which callers check at once. Packs must be on
    // disk before this call to be found by the scan; later ones need loadIconPack().
    KVIconLibrary *openWindow(int width = 528)
    {
        window = std::make_unique<KVIconLibrary>();
        window->resize(width, 600);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        // Lets pending layout and resize events run, so that heights and item positions are final
        // when read.
        QCoreApplication::processEvents();
        return window.get();
    }

    // The scan order depends on the file system, so tests look a pack up by folder name and do not
    // assume its position. The result is -1 if the pack is not listed.
    static int indexOf(KVIconLibrary *library, const QString &folder)
    {
        const QList<KVIconListWidget *> grids = library->getIconListWidgets();
        for (int i = 0; i < grids.size(); ++i) {
            if (grids.at(i)->getIconPackFileName() == folder)
                return i;
        }
        return -1;
    }

    static void clickHeader(KVIconLibrary *library, int index)
    {
        QTest::mouseClick(library->getCategories().at(index), Qt::LeftButton);
    }

private slots:
    // Runs before the first init(), which deletes the built-in icon folder. The switch to the
    // test's own resources must be in place by then.
    void initTestCase()
    {
        // The shipped icon packs this test writes are its own.
        KVTest::useOwnResources({"icons"});
    }

    // Both folders are emptied so that a scan finds only what the test itself writes, and queued
    // message box answers are dropped.
    void init()
    {
        QDir(userFolder()).removeRecursively();
        QDir(builtinFolder()).removeRecursively();
        PlatformSimulation::instance()->reset();
    }

    void cleanup()
    {
        // The window goes first, so that it is not left showing packs whose files have been
        // removed.
        window.reset();
        QDir(builtinFolder()).removeRecursively();
    }

    void gridFollowsIconList()
    {
        const QString pack = writePack(userFolder(), "Pets.kvIconPack",
                                       {{"Name", "Pets"}, {"Version", "1.2"}, {"Author", "Ann"}, {"License", "Free"}},
                                       {{"cat.png", "cat", {"pet", "cat"}}, {"sub/dog.png", "dog", {"pet"}},
                                        {"fish.png", "fish", {}}});
        // Repeats the three valid entries, then adds a number where an object belongs and a path
        // that climbs out of the pack. The file written by writePack() is replaced with this list.
        QJsonArray list = iconList({{"cat.png", "cat", {"pet", "cat"}}, {"sub/dog.png", "dog", {"pet"}},
                                    {"fish.png", "fish", {}}});
        list.append(QJsonValue(7));
        list.append(QJsonObject{{"path", "../../outside.png"}, {"name", "outside"}});
        // "icons/../../outside.png" resolves to this picture. Since it exists, the entry can be
        // missing from the grid only because of its path, not because the file was not found.
        QVERIFY(writePicture(userFolder() + "/outside.png", Qt::green));
        QVERIFY(writeJson(pack + "/icons.json", QJsonDocument(list)));

        KVIconListWidget grid;
        grid.initIconListWidget("Pets.kvIconPack", userFolder());
        const QString prefix = QDir::toNativeSeparators(pack + "/icons/");
        QCOMPARE(grid.getIconPackAbsolutePath(), QDir::toNativeSeparators(pack));
        QCOMPARE(grid.getIconPackName(), QString("Pets"));
        QCOMPARE(grid.getIconPackVersion(), QString("1.2"));
        QCOMPARE(grid.getIconPackAuthor(), QString("Ann"));
        QCOMPARE(grid.getIconPackLicense(), QString("Free"));
        // The raw list keeps all 5 entries; only the items made from it are filtered, to 4.
        QCOMPARE(grid.getIconPackIcons().size(), 5);

        // The escaping entry is skipped; the non-object one is the bare prefix.
        QCOMPARE(grid.count(), 4);
        QCOMPARE(grid.getItemsList().size(), 4);
        // A non-object entry reads as an empty path and name, so its item holds the icons folder
        // itself.
        const QStringList paths = {prefix + "cat.png", prefix + "sub/dog.png", prefix + "fish.png", prefix};
        const QStringList names = {"cat", "dog", "fish", ""};
        for (int row = 0; row < 4; ++row) {
            QListWidgetItem *item = grid.item(row);
            // getItemsList() and the widget must hold the same items in the same order.
            QCOMPARE(item, grid.getItemsList().at(row));
            QCOMPARE(item->data(KVIconListWidget::IconPathRole).toString(), paths.at(row));
            QCOMPARE(item->data(KVIconListWidget::IconNameRole).toString(), names.at(row));
            // Neither text nor tooltip is set; the name is available only through its role.
            QVERIFY(item->text().isEmpty());
            QVERIFY(item->toolTip().isEmpty());
        }
        QCOMPARE(grid.item(0)->data(KVIconListWidget::IconTagsRole).toJsonArray(), QJsonArray({"pet", "cat"}));
        QVERIFY(!grid.item(0)->icon().isNull());
    }

    void loadTakesPackFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("added");
        // Two suffixes are accepted, ".kvIconPack" and ".quavenICON", in exactly this spelling. A
        // name that contains a path is refused even with a valid suffix.
        QTest::newRow("no suffix") << "Pets" << false;
        QTest::newRow("pack") << "Pets.kvIconPack" << true;
        QTest::newRow("store pack") << "Pets.quavenICON" << true;
        QTest::newRow("wrong case") << "pets.KVICONPACK" << false;
        QTest::newRow("other suffix") << "Pets.KVICON" << false;
        QTest::newRow("nested name") << "../Pets.kvIconPack" << false;
    }

    void loadTakesPackFolders()
    {
        QFETCH(QString, folder);
        QFETCH(bool, added);
        KVIconLibrary *library = openWindow();
        QVERIFY(library);
        QVERIFY(library->getCategories().isEmpty());
        QCOMPARE(library->getContentWidget()->height(), 0);

        // The pack is written after the window has opened, in a sub-folder, so only the explicit
        // load can add it. From here "../Pets.kvIconPack" leads to a complete pack in the user
        // folder, which shows that the name alone causes the refusal.
        const QString parent = userFolder() + "/inner";
        QVERIFY(!writePack(parent, folder, {{"Name", "Cats"}, {"Icon", "icon.png"}}, icons(3)).isEmpty());
        library->loadIconPack(folder, parent, false);
        QCOMPARE(library->getCategories().size(), added ? 1 : 0);
        if (added) {
            KVIconLibraryCategory *header = library->getCategories().first();
            QCOMPARE(header->getCategory(), QString("Cats (3)"));
            QCOMPARE(header->height(), 50);
            // A new pack starts collapsed, so the content is as high as its header.
            QVERIFY(library->getIconListWidgets().first()->isHidden());
            QCOMPARE(library->getContentWidget()->height(), 50);
        }
    }

    void headerShowsNameCountAndPicture_data()
    {
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("picture");
        QTest::newRow("manifest") << QJsonObject{{"Name", "Pets"}, {"Icon", "icon.png"}} << "Pets (2)" << true;
        // Without a manifest the name is empty, and the header keeps the blank before the count.
        QTest::newRow("no manifest") << QJsonObject{} << " (2)" << false;
        QTest::newRow("picture outside the pack")
            << QJsonObject{{"Name", "Pets"}, {"Icon", "../outside.png"}} << "Pets (2)" << false;
        QTest::newRow("missing picture") << QJsonObject{{"Name", "Pets"}, {"Icon", "none.png"}} << "Pets (2)" << false;
    }

    void headerShowsNameCountAndPicture()
    {
        QFETCH(QJsonObject, manifest);
        QFETCH(QString, text);
        QFETCH(bool, picture);
        QVERIFY(!writePack(userFolder(), "Pets.kvIconPack", manifest, icons(2)).isEmpty());
        // The picture really exists, so the row with "../outside.png" tests the path rule and not
        // a missing file.
        QVERIFY(writePicture(userFolder() + "/outside.png", Qt::green));
        KVIconLibrary *library = openWindow();
        QVERIFY(library);
        QCOMPARE(library->getCategories().size(), 1);
        KVIconLibraryCategory *header = library->getCategories().first();
        QCOMPARE(header->getCategory(), text);
        const QPixmap shown = header->findChild<QLabel *>("iconLabel")->pixmap();
        QCOMPARE(!shown.isNull(), picture);
        // The 8 x 8 picture is enlarged to the header's 24 x 24.
        if (picture)
            QCOMPARE(shown.size(), QSize(24, 24));
    }

    void scanListsBuiltinThenUserPacksOldestFirst()
    {
        // Created in this order; names sort otherwise.
        for (const QString &name : QStringList{"b.kvIconPack", "A.kvIconPack", "c.quavenICON", "Pets", "pets.KVICONPACK"}) {
            QVERIFY(!writePack(builtinFolder(), name, {{"Name", name}}, icons(1)).isEmpty());
            // The pause gives each folder its own creation time, which the expected order relies
            // on.
            QThread::msleep(20);
        }
        for (const QString &name : QStringList{"z.kvIconPack", "y.kvIconPack"}) {
            QVERIFY(!writePack(userFolder(), name, {{"Name", name}}, icons(1)).isEmpty());
            QThread::msleep(20);
        }
        // A plain file with a valid suffix must not be listed. "Pets" and "pets.KVICONPACK" above
        // are folders that must be skipped for their names.
        QVERIFY(KVTest::writeFile(userFolder() + "/file.kvIconPack", "x"));
        // Not every file system records creation times. Where they are missing, the expected order
        // is by name inside each group: A, b, c and then y, z.
        const bool timed = QFileInfo(builtinFolder() + "/b.kvIconPack").birthTime().isValid();
        // Built-in paths are listed with native separators, user paths as they were given; on
        // Windows the two differ.
        const QString builtin = QDir::toNativeSeparators(builtinFolder());
        const QString user = userFolder();
        const QStringList expected =
            timed ? QStringList{builtin + "/b.kvIconPack", builtin + "/A.kvIconPack", builtin + "/c.quavenICON",
                                user + "/z.kvIconPack", user + "/y.kvIconPack"}
                  : QStringList{builtin + "/A.kvIconPack", builtin + "/b.kvIconPack", builtin + "/c.quavenICON",
                                user + "/y.kvIconPack", user + "/z.kvIconPack"};

        KVIconLibrary *library = openWindow();
        QVERIFY(library);
        QCOMPARE(library->iconPacks(), expected);
        const QList<KVIconListWidget *> grids = library->getIconListWidgets();
        for (int i = 0; i < grids.size(); ++i) {
            // The first three entries are the shipped packs, which count as private; the two user
            // packs follow.
            QCOMPARE(grids.at(i)->isPrivateIconPack(), i < 3);
            QVERIFY(grids.at(i)->isHidden());
            QVERIFY(!library->getCategories().at(i)->isActionsShow());
        }
        // Five collapsed packs at 50 px each.
        QCOMPARE(library->getContentWidget()->height(), 250);
    }

    void pickingAnIconKeepsTheWindowOpen()
    {
        QVERIFY(!writePack(userFolder(), "Pets.kvIconPack", {{"Name", "Pets"}}, icons(3)).isEmpty());
        KVIconLibrary *library = openWindow();
        QVERIFY(library);
        // Two signals are watched: a pick must announce the icon without releasing the library,
        // which happens only on close.
        QSignalSpy picked(library, &KVIconLibrary::sigUpdateActionIcon);
        QSignalSpy released(library, &KVIconLibrary::sigReleaseIconLibrary);
        clickHeader(library, 0);
        KVIconListWidget *grid = library->getIconListWidgets().first();
        // Item rectangles mean something only once the grid is visible and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(grid));

        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, itemCentre(grid, 1));
        QCOMPARE(picked.count(), 1);
        // The path is absolute and uses native separators, ready for use by the receiver.
        QCOMPARE(picked.first().at(0).toString(), QDir::toNativeSeparators(userFolder() + "/Pets.kvIconPack/icons/i1.png"));
        QCOMPARE(picked.first().at(1).toBool(), true);
        QCOMPARE(grid->currentRow(), 1);
        QVERIFY(library->isVisible());

        // An empty area of the grid picks nothing.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(grid->viewport()->width() - 3, 3));
        QCOMPARE(picked.count(), 1);

        library->close();
        QCOMPARE(released.count(), 1);
    }

    void contextMenu_data()
    {
        QTest::addColumn<bool>("builtin");
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<QString>("title");
        QTest::newRow("user pack") << false << QJsonObject{{"Name", "Pets"}, {"Version", "1.2"}} << "Pets 1.2";
        // Name and version are joined with a blank, which stays when the version is missing.
        QTest::newRow("no version") << false << QJsonObject{{"Name", "Pets"}} << "Pets ";
        // The empty title is not compared, since a shipped pack opens no menu.
        QTest::newRow("built-in pack") << true << QJsonObject{{"Name", "Pets"}, {"Version", "1.2"}} << "";
    }

    void contextMenu()
    {
        QFETCH(bool, builtin);
        QFETCH(QJsonObject, manifest);
        QFETCH(QString, title);
        const QString parent = builtin ? builtinFolder() : userFolder();
        QVERIFY(!writePack(parent, "Pets.kvIconPack", manifest, icons(3)).isEmpty());
        KVIconLibrary *library = openWindow();
        QVERIFY(library);
        MenuAnswer menu;
        QSignalSpy picked(library, &KVIconLibrary::sigUpdateActionIcon);
        clickHeader(library, 0);
        KVIconListWidget *grid = library->getIconListWidgets().first();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        // Makes row 0 current, so that the right click on row 1 can be seen not to move the
        // selection.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, itemCentre(grid, 0));
        QCOMPARE(picked.count(), 1);

        // Press and release are sent one by one, so the test does not depend on which of them
        // opens the menu.
        QTest::mousePress(grid->viewport(), Qt::RightButton, {}, itemCentre(grid, 1));
        QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, itemCentre(grid, 1));
        QCOMPARE(grid->currentRow(), 0);
        if (builtin) {
            QCOMPARE(menu.opened, 0);
            // Without a menu there is nothing to dismiss, so the next left click picks straight
            // away and the count rises to 2.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, itemCentre(grid, 2));
            QCOMPARE(picked.count(), 2);
            return;
        }
        QCOMPARE(menu.opened, 1);
        // The title row is disabled and serves only as a heading; the uninstall row is the only
        // choice.
        QCOMPARE(menu.rows, QStringList({"[" + title + "|off]", translation("Uninstall", "卸载...")}));

        // The menu was closed without a choice: the next left press only
        // clears that, the one after picks.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, itemCentre(grid, 2));
        QCOMPARE(picked.count(), 1);
        QCOMPARE(grid->currentRow(), 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, itemCentre(grid, 2));
        QCOMPARE(picked.count(), 2);
        QCOMPARE(grid->currentRow(), 2);
    }

    void uninstallFromTheWindow_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("confirmed") << QMessageBox::Ok;
        QTest::newRow("cancelled") << QMessageBox::Cancel;
    }

    void uninstallFromTheWindow()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        const QString pets = writePack(userFolder(), "Pets.kvIconPack", {{"Name", "Pets"}}, icons(2));
        // A second pack, to show that the removal touches just the chosen one.
        const QString cars = writePack(userFolder(), "Cars.kvIconPack", {{"Name", "Cars"}}, icons(2));
        QVERIFY(!pets.isEmpty() && !cars.isEmpty());
        KVIconLibrary *library = openWindow();
        QVERIFY(library);
        const int index = indexOf(library, "Pets.kvIconPack");
        QVERIFY(index >= 0);

        QStringList announced;
        connect(library, &KVIconLibrary::sigUninstallIconLibrary, library,
                [&](const QString &module, const QString &name) {
                    // Notes whether the folder still exists while the signal is being handled.
                    // "present" is expected, so receivers can still read the pack at that moment.
                    announced << module << name << (QFileInfo::exists(pets) ? "present" : "gone");
                });
        MenuAnswer menu;
        menu.pick = translation("Uninstall", "卸载...");
        // Queued before the right click, because the menu choice and the question both happen
        // inside that click.
        PlatformSimulation::instance()->queueMessageBoxAnswer(answer);
        clickHeader(library, index);
        KVIconListWidget *grid = library->getIconListWidgets().at(index);
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        QTest::mousePress(grid->viewport(), Qt::RightButton, {}, itemCentre(grid, 0));
        QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, itemCentre(grid, 0));

        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().kind, QString("Warning"));
        QCOMPARE(boxes.first().title, translation("UninstallIconLibrary", "卸载图标库"));
        QCOMPARE(boxes.first().text, translation("UninstallIconLibraryInfo", "确定要卸载图标库“%1”？").arg("Pets"));
        // The question is asked in both rows; only the answer differs.
        QCOMPARE(boxes.first().buttons, QMessageBox::Ok | QMessageBox::Cancel);

        QCoreApplication::processEvents();
        // Objects handed to deleteLater() may outlive a plain processEvents(), so their deletion
        // is forced before the lists and heights are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool removed = answer == QMessageBox::Ok;
        QCOMPARE(announced, removed ? QStringList({"icons", "Pets.kvIconPack", "present"}) : QStringList());
        QCOMPARE(QFileInfo::exists(pets), !removed);
        QVERIFY(QFileInfo::exists(cars + "/icons/i1.png"));
        QCOMPARE(library->getCategories().size(), removed ? 1 : 2);
        // After a removal one header is left. If cancelled, two headers and the open grid remain;
        // `grid` is read only in that case, as the uninstall may have destroyed it.
        QCOMPARE(library->getContentWidget()->height(), removed ? 50 : 100 + grid->height());
    }

    void gridHeights_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<int>("searched");
        // The heights fit 67 px for each row plus 2: 69, 136 and 203 for one, two and three rows.
        // Five icons at 300 px need two rows either way.
        QTest::newRow("5 icons, 300 px") << 5 << 300 << 136 << 136;
        // Here the two ways of sizing differ: 8 icons get three rows after a click on the header
        // but two after a search. Both values are pinned, so one calculation cannot simply replace
        // the other.
        QTest::newRow("8 icons, 265 px") << 8 << 265 << 203 << 136;
        // Narrower than a single cell, the grid still gets one row.
        QTest::newRow("1 icon, 50 px") << 1 << 50 << 69 << 69;
    }

    void gridHeights()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(int, clicked);
        QFETCH(int, searched);
        for (const QString &name : QStringList{"a.kvIconPack", "b.kvIconPack", "c.kvIconPack"}) {
            // Only pack b gets `count` icons; its neighbours have one each and make up the rest of
            // the content height.
            QVERIFY(!writePack(userFolder(), name, {{"Name", name}}, icons(name.startsWith('b') ? count : 1)).isEmpty());
            QThread::msleep(20);
        }
        KVIconLibrary *library = openWindow();
        QVERIFY(library);
        const int index = indexOf(library, "b.kvIconPack");
        KVIconLibraryCategory *header = library->getCategories().at(index);
        KVIconListWidget *grid = library->getIconListWidgets().at(index);
        // The header is narrowed, not the window, whose minimum width of 480 would not allow these
        // values.
        header->setFixedWidth(width);
        QCoreApplication::processEvents();
        QCOMPARE(header->width(), width);

        QTest::mouseClick(header, Qt::LeftButton);
        QVERIFY(!grid->isHidden());
        QCOMPARE(grid->height(), clicked);
        QVERIFY(header->isActionsShow());
        QCOMPARE(library->getContentWidget()->height(), 150 + clicked);

        // Every icon carries the tag "all", so no row is hidden and just the height can change.
        QTest::keyClicks(library->getSearchWidget()->getSearchBox(), "all");
        QCOMPARE(grid->height(), searched);
        QTest::mouseClick(library->getSearchWidget()->getSearchBox()->getClearButton(), Qt::LeftButton);
        QVERIFY(!grid->isHidden());
        // Clearing the search brings the grid back open with the height the search gave it, not
        // the one from the click.
        QCOMPARE(grid->height(), searched);
        QCOMPARE(library->getContentWidget()->height(), 150 + searched);

        QTest::mouseClick(header, Qt::LeftButton);
        QVERIFY(grid->isHidden());
        QVERIFY(!header->isActionsShow());
        QCOMPARE(library->getContentWidget()->height(), 150);
    }

    void searchFiltersByTagAndRestores()
    {
        QVERIFY(!writePack(userFolder(), "p1.kvIconPack", {{"Name", "One"}},
                           {{"a.png", "a", {"x", "xabcx"}}, {"b.png", "b", {"ABC"}}, {"c.png", "abc", {"x", "y"}},
                            {"d.png", "d", {}}})
                     .isEmpty());
        QThread::msleep(20);
        QVERIFY(!writePack(userFolder(), "p2.kvIconPack", {{"Name", "Two"}}, {{"e.png", "e", {"zzz"}}}).isEmpty());
        QThread::msleep(20);
        // A pack without icons can never match, but its header must come back after the search.
        QVERIFY(!writePack(userFolder(), "p3.kvIconPack", {{"Name", "Three"}}, {}).isEmpty());
        KVIconLibrary *library = openWindow();
        QVERIFY(library);
        QCOMPARE(library->iconPacks().size(), 3);
        const QList<KVIconListWidget *> grids = library->getIconListWidgets();
        const QList<KVIconLibraryCategory *> headers = library->getCategories();
        const int one = indexOf(library, "p1.kvIconPack");
        const int two = indexOf(library, "p2.kvIconPack");
        const int three = indexOf(library, "p3.kvIconPack");

        // The second pack is open when the search starts.
        clickHeader(library, two);
        QVERIFY(!grids.at(two)->isHidden());

        KVSearchBox *box = library->getSearchWidget()->getSearchBox();
        QTest::keyClicks(box, "abc");
        // The search opens a matching pack that was collapsed before and marks its header as open.
        QVERIFY(!grids.at(one)->isHidden());
        QVERIFY(!headers.at(one)->isHidden());
        QVERIFY(headers.at(one)->isActionsShow());
        QCOMPARE(grids.at(one)->isRowHidden(0), false);
        QCOMPARE(grids.at(one)->isRowHidden(1), true);
        QCOMPARE(grids.at(one)->isRowHidden(2), true);
        QCOMPARE(grids.at(one)->isRowHidden(3), true);
        for (int index : {two, three}) {
            // Packs without a match lose header and grid, including the one the user had opened.
            QVERIFY(grids.at(index)->isHidden());
            QVERIFY(headers.at(index)->isHidden());
        }
        // The height still counts all three headers, although two of them are hidden.
        QCOMPARE(library->getContentWidget()->height(), 150 + grids.at(one)->height());

        // The text is deleted key by key, so shorter searches run first. The state to restore is
        // the one from before the first key, not the one before the last change.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(box->text().isEmpty());
        // Back to the state before the search: the first pack collapsed, the second open, the
        // third collapsed.
        QVERIFY(grids.at(one)->isHidden());
        QVERIFY(!headers.at(one)->isActionsShow());
        QVERIFY(!grids.at(two)->isHidden());
        QVERIFY(headers.at(two)->isActionsShow());
        QVERIFY(grids.at(three)->isHidden());
        for (int index : {one, two, three})
            QVERIFY(!headers.at(index)->isHidden());
        // Row filters are lifted even in the collapsed grid, or its icons would be missing when it
        // is opened next.
        for (int row = 0; row < 4; ++row)
            QVERIFY(!grids.at(one)->isRowHidden(row));
        QCOMPARE(library->getContentWidget()->height(), 150 + grids.at(two)->height());
    }

    void requestsFromTheStore()
    {
        const QString pets = writePack(userFolder(), "Pets.kvIconPack", {{"Name", "Pets"}}, icons(2));
        QThread::msleep(20);
        const QString cars = writePack(userFolder(), "Cars.kvIconPack", {{"Name", "Cars"}}, icons(2));
        // The shipped pack is there to show that a store request cannot remove it.
        const QString shipped = writePack(builtinFolder(), "Base.kvIconPack", {{"Name", "Base"}}, icons(1));
        QVERIFY(!pets.isEmpty() && !cars.isEmpty() && !shipped.isEmpty());
        KVIconLibrary *library = openWindow();
        QVERIFY(library);
        QSignalSpy announced(library, &KVIconLibrary::sigUninstallIconLibrary);
        const int index = indexOf(library, "Pets.kvIconPack");
        KVIconLibraryCategory *header = library->getCategories().at(index);
        // Kept only to compare addresses later. It must not be used after the update, which may
        // have destroyed the grid.
        KVIconListWidget *old = library->getIconListWidgets().at(index);
        clickHeader(library, index);
        QVERIFY(!old->isHidden());

        // An update replaces the grid, collapsed, and renames the header.
        QVERIFY(writeJson(pets + "/manifest.json", QJsonDocument(QJsonObject{{"Name", "More pets"}})));
        // Only the JSON files change. The list now names five icons although pictures exist for
        // two, and the count follows the list.
        QVERIFY(writeJson(pets + "/icons.json", QJsonDocument(iconList(icons(5)))));
        library->requestUpadteIconPack("Pets.kvIconPack", userFolder());
        // The new grid takes the old one's index, so it still matches its header.
        KVIconListWidget *grid = library->getIconListWidgets().at(index);
        QVERIFY(grid != old);
        QCOMPARE(grid->count(), 5);
        QVERIFY(grid->isHidden());
        QCOMPARE(header->getCategory(), QString("More pets (5)"));
        // The pack was open before the update; the header must show collapsed too, or its arrow
        // would contradict the hidden grid.
        QVERIFY(!header->isActionsShow());
        QVERIFY(samePicture(arrowOf(header), ":/images/arrow_right_icon_dark.png"));
        QCOMPARE(library->getContentWidget()->height(), 150);

        // Unknown packs and shipped packs are left alone.
        library->requestUninstallIconPack("Other.kvIconPack", userFolder());
        library->requestUninstallIconPack("Base.kvIconPack", builtinFolder());
        QCOMPARE(library->iconPacks().size(), 3);
        QVERIFY(QFileInfo::exists(shipped + "/icons.json"));

        library->requestUninstallIconPack("Pets.kvIconPack", userFolder());
        // A removal requested by the store is not announced back, unlike one made in the window.
        QCOMPARE(announced.count(), 0);
        QVERIFY(!QFileInfo::exists(pets));
        QVERIFY(QFileInfo::exists(cars + "/icons.json"));
        QCOMPARE(library->iconPacks().size(), 2);
        QCOMPARE(library->getContentWidget()->height(), 100);

        // A pack installed while the window is open is added at the end.
        QVERIFY(!writePack(userFolder(), "New.quavenICON", {{"Name", "New"}}, icons(4)).isEmpty());
        library->loadIconPack("New.quavenICON", userFolder(), false);
        QCOMPARE(library->iconPacks().last(), userFolder() + "/New.quavenICON");
        QCOMPARE(library->getCategories().last()->getCategory(), QString("New (4)"));
    }

    void windowShape()
    {
        // 480 is also the minimum width checked below.
        KVIconLibrary *library = openWindow(480);
        QVERIFY(library);
        QCOMPARE(library->windowTitle(), translation("IconLibrary", "图标库"));
        QCOMPARE(library->minimumSize(), QSize(480, 500));
        QCOMPARE(library->windowModality(), Qt::ApplicationModal);
        QVERIFY(library->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(library->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // The window is modal to the whole application and offers no minimise button.
        QVERIFY(!library->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QCOMPARE(library->getSearchWidget()->height(), 50);
        // The search bar contains a controller selection that this window hides.
        QVERIFY(library->getSearchWidget()->getControllerSelection()->isHidden());
    }

    // The arrow shows two things at once: its direction the open state, its shade the hover. The
    // steps change one at a time, so each must leave the other as it was.
    void headerArrowFollowsHoverAndState()
    {
        KVIconLibraryCategory header;
        QVERIFY(samePicture(arrowOf(&header), ":/images/arrow_right_icon_dark.png"));
        // Events are sent directly to a header that is never shown, so no real mouse position can
        // interfere.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&header, &enter);
        QVERIFY(samePicture(arrowOf(&header), ":/images/arrow_right_icon.png"));
        header.onChlicked(true);
        QVERIFY(samePicture(arrowOf(&header), ":/images/arrow_down_icon.png"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&header, &leave);
        QVERIFY(samePicture(arrowOf(&header), ":/images/arrow_down_icon_dark.png"));
        // Leaving with the mouse changes the shade only; the pack still counts as open.
        QVERIFY(header.isActionsShow());
    }
};

KV_TEST_MAIN(TestIconLibrary)
#include "tst_iconlibrary.moc"
