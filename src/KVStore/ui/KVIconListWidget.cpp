/*
 * Loads one icon pack from disk into a grid of items and turns mouse presses on it into signals.
 * initIconListWidget reads the manifest and the icon list first, and the getters and the context
 * menu then answer from those stored copies. A left press reports the picture path kept in the
 * item. Uninstalling takes two steps: the menu entry asks the user and emits a signal, while the
 * folder goes only when uninstallThisIconPack is called.
 */
#include "KVStore/ui/KVIconListWidget.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "keys/KVKeyInteraction.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidgetItem>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QWidgetAction>

namespace {

QString translation(const QString &key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(key, defaultText);
}

// True for a plain folder name such as "blue". Empty names, "." and ".." and names with either
// kind of slash fail, because joined to a parent path they could point at the parent itself or
// somewhere else entirely.
bool isSingleComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

KVIconListWidget::KVIconListWidget(QWidget *parent)
    : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(60, 60));
    setSpacing(0);
    setResizeMode(QListView::Adjust);
    // Static keeps the user from dragging icons to other places in the grid.
    setMovement(QListView::Static);
    setAlternatingRowColors(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    QPalette colours = palette();
    // All three groups are set so that the colours stay the same when the window loses focus or
    // the grid is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, QColor(38, 38, 38));
        colours.setColor(group, QPalette::AlternateBase, QColor(38, 38, 38));
        colours.setColor(group, QPalette::Text, QColor(230, 230, 230));
    }
    setPalette(colours);
    setStyleSheet(QStringLiteral("QListWidget { color: rgb(230, 230, 230); background-color: rgb(41, 41, 41);"
                                 " border: none; padding: 0px; }"));
}

// Expects one call per widget: items are appended to the grid and to the list, while the paths,
// manifest and icon array are replaced.
void KVIconListWidget::initIconListWidget(const QString &fileName, const QString &filePath)
{
    iconPackFileName = fileName;
    iconPackFilePath = filePath;
    iconPackAbsolutePath = QDir::toNativeSeparators(filePath + "/" + fileName);

    iconPackManifest = Utilities::getManifestJsonData(iconPackAbsolutePath);
    iconPackIcons = Utilities::getIconsJsonData(iconPackAbsolutePath);

    // Example: filePath "/packs" and fileName "blue" give the prefix "/packs/blue/icons/", so the
    // path "a.png" becomes "/packs/blue/icons/a.png". On Windows the separators become
    // backslashes.
    const QString prefix = QDir::toNativeSeparators(iconPackAbsolutePath + "/" + "icons" + "/");
    for (const QJsonValue &value : std::as_const(iconPackIcons)) {
        // A value that is not an object reads as an empty one. An entry without a path passes the
        // folder check below and still gets an item, whose picture path is then just the prefix.
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        const QString picture = prefix + path;
        // A picture must lie inside the pack folder.
        if (!path.isEmpty() && !Utilities::isPathInsideFolder(picture, iconPackAbsolutePath)) {
            qInfo() << "Icon skipped, its path leaves the icon pack:" << iconPackAbsolutePath << path;
            continue;
        }
        auto *item = new QListWidgetItem;
        item->setData(IconPathRole, picture);
        item->setData(IconNameRole, entry.value(QStringLiteral("name")).toString());
        item->setData(IconTagsRole, entry.value(QStringLiteral("tags")).toArray());
        item->setData(Qt::DecorationRole, QIcon(picture));
        // The grid takes ownership of the item here; the items list holds the same pointer without
        // owning it, so an item must not be deleted through that list.
        addItem(item);
        items.append(item);
    }
}

QString KVIconListWidget::manifestText(const char *key) const
{
    // A missing key or a value that is not a string gives an empty text, so a "Version" written as
    // a bare number reads as empty.
    return iconPackManifest.value(QLatin1String(key)).toString();
}

QString KVIconListWidget::getIconPackName() const { return manifestText("Name"); }
QString KVIconListWidget::getIconPackVersion() const { return manifestText("Version"); }
QString KVIconListWidget::getIconPackDescription() const { return manifestText("Description"); }
QString KVIconListWidget::getIconPackAuthor() const { return manifestText("Author"); }
QString KVIconListWidget::getIconPackURL() const { return manifestText("URL"); }
QString KVIconListWidget::getIconPackIcon() const { return manifestText("Icon"); }
QString KVIconListWidget::getIconPackLicense() const { return manifestText("License"); }

bool KVIconListWidget::uninstallThisIconPack()
{
    // The name check guards the delete below: with filePath "/packs" and an empty name the path
    // would be "/packs/", the folder that holds the pack rather than the pack.
    if (privateIconPack || !isSingleComponent(iconPackFileName)) {
        qWarning() << "Icon pack not removed:" << iconPackAbsolutePath;
        return false;
    }
    return Utilities::deleteFileOrFolder(iconPackAbsolutePath);
}

void KVIconListWidget::showMenu(const QPoint &globalPosition)
{
    auto *menu = new QMenu;
    menu->clear();
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }"
        "QMenu::item { color: white; background-color: rgb(71, 71, 71); padding: 6px; }"
        "QMenu::item:selected { background-color: rgb(0, 120, 255); }"
        "QLabel { color: rgb(120, 120, 120); padding: 6px 6px 6px 3px; }"));

    auto *title = new QLabel(getIconPackName() + " " + getIconPackVersion());
    title->setObjectName(QStringLiteral("iconPackTitle"));
    auto *titleAction = new QWidgetAction(menu);
    // The action takes over the label, and the menu owns the action, so deleting the menu frees
    // all three. Disabling the action makes the title a caption that cannot be chosen.
    titleAction->setDefaultWidget(title);
    titleAction->setEnabled(false);
    menu->addAction(titleAction);

    QAction *uninstall = menu->addAction(translation(QStringLiteral("Uninstall"), QStringLiteral("卸载...")));
    connect(uninstall, &QAction::triggered, this, &KVIconListWidget::uninstallThisIconLibraryTriggered);

    KVKeyInteraction::runMenu(menu, globalPosition);
    delete menu;
}

void KVIconListWidget::uninstallThisIconLibraryTriggered()
{
    LanguageUtilities *language = LanguageUtilities::instance();
    const QString title = translation(QStringLiteral("UninstallIconLibrary"), QStringLiteral("卸载图标库"));
    // The translated text must keep its "%1", which is where the pack name is filled in.
    const QString message =
        translation(QStringLiteral("UninstallIconLibraryInfo"), QStringLiteral("确定要卸载图标库“%1”？"))
            .arg(getIconPackName());
    const int answer = CustomMessageBox::showWarning(language, nullptr, title, message,
                                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Ok)
        emit sigUninstallIconPack();
}

void KVIconListWidget::mousePressEvent(QMouseEvent *event)
{
    switch (event->button()) {
    case Qt::RightButton:
        if (!privateIconPack) {
            // Set before the menu runs, so that a left press arriving while it is open already
            // finds the flag. The next left press on the grid clears the flag and picks nothing.
            menuShown = true;
            showMenu(QCursor::pos());
        }
        // An ignored press goes on to the parent widget. Returning here skips the base handler, so
        // a right press does not change the selection.
        event->ignore();
        return;
    case Qt::LeftButton:
        if (menuShown) {
            menuShown = false;
            event->ignore();
            return;
        }
        // A press between icons finds no item and emits nothing. The base handler still runs after
        // the signal, so a directly connected slot must not delete this widget.
        if (QListWidgetItem *picked = itemAt(event->position().toPoint()))
            emit sigSelectIcon(picked->data(IconPathRole).toString(), true);
        break;
    default:
        break;
    }
    QListWidget::mousePressEvent(event);
}
