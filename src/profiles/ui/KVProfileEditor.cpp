/*
 * Shows one device's profiles as rows of a KVProfileListWidget and turns clicks, menu choices and
 * renames into signals or calls to KVProfileManager. addProfile keeps a ProfileInformation for its
 * row in itemMap, keyed by the item pointer, so row and record have to be added, changed and
 * removed together. The display order lives in the list alone, since a hash has none.
 * initProfileListWidget empties both and refills them; after that the list's current item drives
 * the buttons and the select signals. Bindings, imports and exports go straight to
 * KVProfileManager, while creating, renaming and removing leave as signals.
 */
#include "profiles/ui/KVProfileEditor.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVKeyInteraction.h"
#include "KVLibrary/CustomMessageBox.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVProfileDisplayOrder.h"
#include "profiles/ui/KVProfileListWidget.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kItemIcon = QStringLiteral(":/images/menu_icon_24.png");

// The QPointer turns null by itself when the widget is destroyed, so getInstance gives nullptr
// then and not a dangling pointer. An editor constructed later takes the place of the earlier one.
QPointer<KVProfileEditor> &instanceHandle()
{
    static QPointer<KVProfileEditor> handle;
    return handle;
}

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), defaultText, QString());
}

// One arg call fills both places: "add_icon" gives add_icon_6f6f6f.png at rest and
// add_icon_888888.png under the pointer, so a new icon needs both images in the resources.
QString iconButtonStyle(const QString &icon)
{
    return QStringLiteral("QPushButton{border:none;outline:none;image:url(:/images/%1_6f6f6f.png);}"
                          "QPushButton:hover{image:url(:/images/%1_888888.png);}")
        .arg(icon);
}

QPushButton *barButton(QWidget *parent, const QString &tip, const QString &icon, bool enabled)
{
    auto *button = new QPushButton(parent);
    button->setMinimumHeight(24);
    button->setToolTip(tip);
    button->setStyleSheet(iconButtonStyle(icon));
    button->setEnabled(enabled);
    return button;
}

// A combo box squeezed to a 24 pixel icon, so that it works as a button with a menu. The style
// sheet keeps the popup at least 200 pixels wide, so the entries stay readable.
QComboBox *iconComboBox(QWidget *parent, const QStringList &items, const QString &tip, const QString &icon,
                        bool enabled)
{
    auto *box = new QComboBox(parent);
    auto *view = new QListView(box);
    box->setView(view);
    box->addItems(items);
    for (int i = 0; i < items.size(); ++i)
        box->setItemData(i, items.at(i), Qt::ToolTipRole);
    box->setMinimumWidth(24);
    box->setMaximumWidth(24);
    box->setMinimumHeight(24);
    box->setToolTip(tip);
    box->setStyleSheet(
        QStringLiteral("QComboBox{border:none;outline:none;image:url(:/images/%1_6f6f6f.png);}"
                       "QComboBox:hover{image:url(:/images/%1_888888.png);}"
                       "QComboBox::drop-down{border:none;width:0px;}"
                       "QComboBox QAbstractItemView{min-width:200px;border:1px solid black;"
                       "background-color:lightgray;color:black;selection-background-color:blue;"
                       "selection-color:white;}"
                       "QComboBox QAbstractItemView::item{height:30px;}")
            .arg(icon));
    // Adding items to an empty box makes the first one current; -1 takes that back, so the box
    // starts without a choice.
    box->setCurrentIndex(-1);
    box->setEnabled(enabled);
    return box;
}

// The display name in `name` plays no part here, because renameProfile looks up a record whose
// `name` has already changed.
bool sameProfile(const ProfileInformation &a, const ProfileInformation &b)
{
    return a.profileName == b.profileName && a.profilePath == b.profilePath;
}

} // namespace

KVProfileEditor::KVProfileEditor(QWidget *parent)
    : QWidget(parent)
{
    instanceHandle() = this;
    list = new KVProfileListWidget(this);
    // The slots connected here use the buttons created further down, so no row may become current
    // before the constructor has made them.
    connectList();

    buttonBar = new QWidget(this);
    buttonBar->setObjectName(QStringLiteral("profileEditorButtonBar"));
    buttonBar->setFixedHeight(32);
    // A plain QWidget may leave a style sheet background unpainted without this attribute. The
    // rule below also depends on the object name set above.
    buttonBar->setAttribute(Qt::WA_StyledBackground, true);
    buttonBar->setStyleSheet(QStringLiteral("#profileEditorButtonBar{background-color:rgb(45,45,45);"
                                            "border-top:1px solid black;}"));

    createButton = barButton(buttonBar, text("CreateScene", QStringLiteral("创建场景")), "add_icon", true);
    // Remove, rename and export start disabled because there is no current row yet;
    // onSelectedProfileItemChanged switches them from then on.
    removeButton =
        barButton(buttonBar, text("RemoveSelectedScene", QStringLiteral("删除所选场景")), "remove_icon", false);
    renameButton =
        barButton(buttonBar, text("RenameSelectedScene", QStringLiteral("重命名所选场景")), "edit_icon", false);
    connect(createButton, &QPushButton::clicked, this, &KVProfileEditor::sigCreateProfile);
    connect(removeButton, &QPushButton::clicked, this, &KVProfileEditor::onRemoveProfile);
    connect(renameButton, &QPushButton::clicked, this, &KVProfileEditor::onRenameProfile);

    // The order of the entries matters: onImportProfileComboBox takes index 0 as the folder import
    // and index 1 as the file import. The export box below is tied to onExportProfileComboBox in
    // the same way.
    importComboBox = iconComboBox(buttonBar,
                                  {text("Import_A_Folder", QStringLiteral("导入文件夹")),
                                   text("ImportOneOrMoreFiles", QStringLiteral("导入一个或多个文件"))},
                                  text("ImportScene", QStringLiteral("导入场景")), "import_icon", true);
    exportComboBox = iconComboBox(buttonBar,
                                  {text("ExportAllScenarios", QStringLiteral("导出所有场景")),
                                   text("ExportSelectedScene", QStringLiteral("导出所选场景"))},
                                  text("ExportSelectedScene", QStringLiteral("导出所选场景")), "export_icon", false);
    // The slot reads the box's current index, so the reset to -1 has to come after it. The
    // activated signal is sent for user choices only, so the reset does not run this again.
    connect(importComboBox, &QComboBox::activated, this, [this] {
        onImportProfileComboBox(QString());
        importComboBox->setCurrentIndex(-1);
    });
    connect(exportComboBox, &QComboBox::activated, this, [this] {
        onExportProfileComboBox();
        exportComboBox->setCurrentIndex(-1);
    });

    auto *barLayout = new QHBoxLayout(buttonBar);
    barLayout->setContentsMargins(3, 3, 3, 3);
    barLayout->addWidget(createButton);
    barLayout->addWidget(removeButton);
    barLayout->addStretch();
    barLayout->addWidget(renameButton);
    barLayout->addWidget(importComboBox);
    barLayout->addWidget(exportComboBox);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(list, 1);
    layout->addWidget(buttonBar, 0);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("KVProfileEditor{background-color:rgb(45,45,45);}"));
}

KVProfileEditor::~KVProfileEditor() = default;

KVProfileEditor *KVProfileEditor::getInstance()
{
    return instanceHandle().data();
}

// Keeps the connection handles so that disconnectList can cut exactly these. Calling it twice
// without disconnectList in between would deliver each signal twice and lose the first handles.
void KVProfileEditor::connectList()
{
    listConnections = {
        connect(list, &KVProfileListWidget::sigProfileItemPositionChanged, this,
                &KVProfileEditor::sigProfileItemPositionChanged),
        connect(list, &QListWidget::currentItemChanged, this, &KVProfileEditor::onSelectedProfileItemChanged),
        connect(list, &KVProfileListWidget::sigProfileNameChanged, this, &KVProfileEditor::onProfileNameChanged),
        connect(list, &KVProfileListWidget::sigRemoveProfile, this, &KVProfileEditor::onRemoveProfile),
        connect(list, &KVProfileListWidget::sigExportProfile, this, &KVProfileEditor::onExportProfile),
    };
}

void KVProfileEditor::disconnectList()
{
    for (const QMetaObject::Connection &connection : std::as_const(listConnections))
        disconnect(connection);
    listConnections.clear();
}

// ---- The list ---------------------------------------------------------------------

void KVProfileEditor::initProfileListWidget(QString device)
{
    clearProfileCache();
    addProfile(KVProfileDisplayOrder::repaired(device));
}

// Clearing the list also drops its current item; with the connections cut, that does not go out as
// sigDeselectItem. The records go together with the rows, because the item pointers used as keys
// dangle once the list has deleted its items.
void KVProfileEditor::clearProfileCache()
{
    disconnectList();
    list->clear();
    itemMap.clear();
    connectList();
}

// Appends the row at the end and returns its item, which stays owned by the list. It does not look
// for an existing row, so a second call with the same profile gives a second row.
QListWidgetItem *KVProfileEditor::addProfile(ProfileInformation profileInformation)
{
    QListWidgetItem *item =
        list->addCustomItem(kItemIcon, profileInformation.name, profileInformation.appIdentifier);
    itemMap.insert(item, profileInformation);
    return item;
}

void KVProfileEditor::addProfile(QList<ProfileInformation> profileInformationList)
{
    for (const ProfileInformation &record : std::as_const(profileInformationList))
        addProfile(record);
}

void KVProfileEditor::updateProfileListWidget(ProfileInformation profileInformation, bool isRemove)
{
    if (isRemove) {
        // This path asks the user as well, because removeProfile ends in askAndRemove.
        removeProfile(profileInformation);
        return;
    }
    // addProfile has filled itemMap by the time the row becomes current, so
    // onSelectedProfileItemChanged finds the record and can send its appIdentifier.
    list->setCurrentItem(addProfile(profileInformation));
}

// Applies a new display name to row and record without sending sigRenameProfile. A profile that is
// not listed changes nothing.
void KVProfileEditor::renameProfile(ProfileInformation newProfileInformation)
{
    for (auto it = itemMap.begin(); it != itemMap.end(); ++it) {
        if (!sameProfile(it.value(), newProfileInformation))
            continue;
        it.key()->setData(ProfileNameRole, newProfileInformation.name);
        it.value().name = newProfileInformation.name;
        return;
    }
}

// This is the current row, not the selection. The list allows several selected rows, but remove,
// rename and the menu's export work on this one alone.
QListWidgetItem *KVProfileEditor::getSelectedProfileItem()
{
    return list->currentItem();
}

void KVProfileEditor::onSelectedProfileItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
    const bool selected = current != nullptr;
    removeButton->setEnabled(selected);
    renameButton->setEnabled(selected);
    exportComboBox->setEnabled(selected);
    if (selected)
        emit sigSelectItem(itemMap.value(current).appIdentifier);
    else
        emit sigDeselectItem();
}

// Takes a rename that came from the list. The record is updated before the signal, so receivers
// get the new display name together with the unchanged profileName and profilePath.
void KVProfileEditor::onProfileNameChanged(QListWidgetItem *item, QString newProfileName)
{
    if (!item || !itemMap.contains(item))
        return;
    itemMap[item].name = newProfileName;
    emit sigRenameProfile(itemMap.value(item));
}

void KVProfileEditor::onRenameProfile()
{
    list->onTriggeredRenameProfile();
}

// ---- Removal ----------------------------------------------------------------------

void KVProfileEditor::askAndRemove(QListWidgetItem *item)
{
    const QString name = item->data(ProfileNameRole).toString();
    const int answer = CustomMessageBox::showQuestion(
        LanguageUtilities::instance(), nullptr, text("Scene", QStringLiteral("场景")),
        text("RemoveSceneToolTips", QStringLiteral("确定要删除场景“%1”？")).replace(QStringLiteral("%1"), name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return;
    // Taking the record out first lets isEmpty tell whether this was the last profile. The row
    // itself still stands in the list while the signal is sent.
    const ProfileInformation record = itemMap.take(item);
    emit sigRemoveProfile(record, itemMap.isEmpty());
    // Deleting an item also takes its row out of the list. A neighbouring row can become current
    // through that, so the current item is cleared afterwards and no other profile is left chosen
    // by accident.
    delete item;
    list->setCurrentItem(nullptr);
}

void KVProfileEditor::onRemoveProfile()
{
    if (QListWidgetItem *item = getSelectedProfileItem())
        askAndRemove(item);
}

// Paths are compared with native separators, so on Windows C:/p/a and C:\p\a count as the same
// profile; sameProfile would tell them apart.
void KVProfileEditor::removeProfile(ProfileInformation profileInformation)
{
    for (auto it = itemMap.begin(); it != itemMap.end(); ++it) {
        if (it.value().profileName == profileInformation.profileName
            && QDir::toNativeSeparators(it.value().profilePath)
                   == QDir::toNativeSeparators(profileInformation.profilePath)) {
            // A confirmed removal takes the entry out of itemMap and invalidates the iterator, so
            // the loop must not go on after this call.
            askAndRemove(it.key());
            return;
        }
    }
}

// ---- Binding ----------------------------------------------------------------------

bool KVProfileEditor::bind(QListWidgetItem *item, const QString &appIdentifier)
{
    // The change is made on a copy and saved first. When saving fails, row and record keep the old
    // binding and no signal is sent.
    ProfileInformation record = itemMap.value(item);
    record.appIdentifier = appIdentifier;
    if (!KVProfileManager::instance()->saveProfileAppIdentifier(record)) {
        qWarning().noquote() << "The binding of a profile could not be saved:" << record.profileName;
        return false;
    }
    list->setAppIdentifier(item, appIdentifier);
    itemMap.insert(item, record);
    emit sigProfileAppIdentifierChanged(record);
    return true;
}

void KVProfileEditor::onAppIdentifierChanged(QString appIdentifier)
{
    QListWidgetItem *current = getSelectedProfileItem();
    if (!current || !itemMap.contains(current))
        return;
    // Choosing the application that is already bound causes neither a save nor a signal.
    if (itemMap.value(current).appIdentifier == appIdentifier)
        return;
    // An empty identifier only releases the current profile. Without this stop, the search below
    // would match unbound profiles, whose identifier is empty too.
    if (!bind(current, appIdentifier) || appIdentifier.isEmpty())
        return;

    // One profile per application: the other profile bound to it lets go.
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *other = list->item(row);
        if (other == current || itemMap.value(other).appIdentifier != appIdentifier)
            continue;
        if (bind(other, QString())) {
            // If row 0 held the application and row 2 is current, row 0 is released and the
            // message speaks of scene 1, counting from one. The two-argument arg fills both places
            // in one pass, so a "%1" inside a profile name is not replaced.
            emit sigConflictReminder(
                text("DefaultSceneClashToolTips",
                     QStringLiteral("第%1个场景检测到“%2”关联的应用程序与此场景冲突，前者已解除与该应用程序的关联。"))
                    .arg(QString::number(row + 1), itemMap.value(other).name));
        }
        // The search ends at the first match, since the rule leaves at most one other holder.
        return;
    }
}

// ---- Import and export ------------------------------------------------------------

QString KVProfileEditor::packageExtension()
{
    return KVCoreConfiguration::getSoftwareUUID() == QLatin1String("BORVIK_DECK")
               ? QStringLiteral(".borvikdeckProfile")
               : QStringLiteral(".keyvaneProfile");
}

// Has to give the same extension for each UUID as packageExtension, or the dialogs would filter
// out the packages that an export writes.
QString KVProfileEditor::fileFilter() const
{
    const QString pattern = KVCoreConfiguration::getSoftwareUUID() == QLatin1String("BORVIK_DECK")
                                ? QStringLiteral(" %1 (*.borvikdeckProfile)")
                                : QStringLiteral(" %1 (*.keyvaneProfile)");
    return KVCoreConfiguration::getSoftwareName() + pattern.arg(text("Scene", QStringLiteral("场景")));
}

QString KVProfileEditor::packagePath(const QString &folder, const QString &displayName, QStringList *taken)
{
    QString name;
    for (const QChar c : displayName) {
        // Separators and control characters become underscores, so "a/b" turns into "a_b" and
        // remains a single file name.
        const bool unfit = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
        name.append(unfit ? QLatin1Char('_') : c);
    }
    // Blank names, "." and ".." are refused. The empty result makes exportToFolder pass over the
    // profile and exportOne open its dialog without a proposed name.
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        qWarning().noquote() << "A profile name cannot stand as a file name:" << displayName;
        return QString();
    }
    QString unique = name;
    // The comparison ignores case because "Game" and "game" are the same file on Windows. Three
    // profiles called Game become "Game", "Game (2)" and "Game (3)".
    for (int n = 2; taken && taken->contains(unique, Qt::CaseInsensitive); ++n)
        unique = QStringLiteral("%1 (%2)").arg(name).arg(n);
    const QString path = QDir(folder).filePath(unique + packageExtension());
    if (!Utilities::isPathInsideFolder(path, folder)) {
        qWarning().noquote() << "A package would leave the chosen folder:" << displayName;
        return QString();
    }
    // The name is recorded only after the path was accepted, so a refused one does not use up a
    // number.
    if (taken)
        taken->append(unique);
    return path;
}

// Gives an empty list when the dialog is not accepted. Callers rely on that: value(0) then yields
// an empty path, and a loop over the files does nothing.
QStringList KVProfileEditor::runFileDialog(const QString &caption, const QString &folder, const QString &filter,
                                           QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                                           const QString &proposed)
{
    QFileDialog dialog(nullptr, caption, folder, filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (KVKeyInteraction::runDialog(&dialog) != QDialog::Accepted)
        return {};
    QStringList chosen = dialog.selectedFiles();
    chosen.removeAll(QString());
    return chosen;
}

// The argument is used as a file path, not as a profile name; when it is empty, the user is asked
// for a file.
void KVProfileEditor::onImportProfile(QString profileName)
{
    QString path = profileName;
    if (path.isEmpty()) {
        path = runFileDialog(text("ImportScene", QStringLiteral("导入场景")), Utilities::getOpenFilePath(),
                             fileFilter(), QFileDialog::ExistingFile, QFileDialog::AcceptOpen)
                   .value(0);
        if (path.isEmpty())
            return;
    }
    Utilities::saveOpenFilePath(QFileInfo(path).absolutePath());
    KVProfileManager::instance()->importProfile(path);
}

void KVProfileEditor::importFiles()
{
    const QStringList files = runFileDialog(text("ImportScene", QStringLiteral("导入场景")),
                                            Utilities::getOpenFilePath(), fileFilter(),
                                            QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
    for (const QString &file : files) {
        Utilities::saveOpenFilePath(QFileInfo(file).absolutePath());
        KVProfileManager::instance()->importProfile(file);
    }
}

void KVProfileEditor::importFolder()
{
    const QString folder = runFileDialog(text("ImportScene", QStringLiteral("导入场景")), QString(), QString(),
                                         QFileDialog::Directory, QFileDialog::AcceptOpen)
                               .value(0);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // Only files directly in the folder are read; subfolders are not entered.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &file : files) {
        // The store takes the packages and passes over any other file.
        Utilities::saveOpenFilePath(file.absolutePath());
        KVProfileManager::instance()->importProfile(file.absoluteFilePath());
    }
}

void KVProfileEditor::onImportProfileComboBox(QString)
{
    if (importComboBox->currentIndex() == 0)
        importFolder();
    else if (importComboBox->currentIndex() == 1)
        importFiles();
}

// Exports one profile to a file the user names. The record is copied before the dialog opens, so
// later changes to itemMap do not touch this export.
void KVProfileEditor::exportOne(QListWidgetItem *item)
{
    if (!item || !itemMap.contains(item))
        return;
    const ProfileInformation record = itemMap.value(item);
    QStringList none;
    const QString proposed = packagePath(Utilities::getSaveFilePath(), record.name, &none);
    const QString chosen = runFileDialog(text("ExportScene", QStringLiteral("导出场景")), Utilities::getSaveFilePath(),
                                         fileFilter(), QFileDialog::AnyFile, QFileDialog::AcceptSave, proposed)
                               .value(0);
    if (chosen.isEmpty())
        return;
    Utilities::saveSaveFilePath(QFileInfo(chosen).absolutePath());
    KVProfileManager::instance()->exportProfile(record.profilePath, chosen);
}

// One list of taken names serves the whole run, so profiles with equal display names get separate
// files. A profile whose name yields no path is skipped and the others are still exported.
void KVProfileEditor::exportToFolder(const QList<QListWidgetItem *> &items)
{
    const QString folder = runFileDialog(text("ExportScene", QStringLiteral("导出场景")), QString(), QString(),
                                         QFileDialog::Directory, QFileDialog::AcceptOpen)
                               .value(0);
    if (folder.isEmpty())
        return;
    QStringList taken;
    for (QListWidgetItem *item : items) {
        const ProfileInformation record = itemMap.value(item);
        const QString destination = packagePath(folder, record.name, &taken);
        if (destination.isEmpty())
            continue;
        Utilities::saveSaveFilePath(QFileInfo(destination).absolutePath());
        KVProfileManager::instance()->exportProfile(record.profilePath, destination);
    }
}

void KVProfileEditor::onExportProfile()
{
    exportOne(getSelectedProfileItem());
}

void KVProfileEditor::onExportProfileComboBox()
{
    // The rows are walked and not itemMap, so the numbers added to equal names follow the display
    // order.
    if (exportComboBox->currentIndex() == 0) {
        QList<QListWidgetItem *> all;
        for (int row = 0; row < list->count(); ++row)
            all.append(list->item(row));
        exportToFolder(all);
    } else if (exportComboBox->currentIndex() == 1) {
        // This goes by the selection, while the box is enabled by the current row. One selected
        // row asks for a file, several ask for a folder, and none does nothing.
        const QList<QListWidgetItem *> selected = list->selectedItems();
        if (selected.size() == 1)
            exportOne(selected.first());
        else if (selected.size() > 1)
            exportToFolder(selected);
    }
}
