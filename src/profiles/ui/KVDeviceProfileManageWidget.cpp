/*
 * Builds a panel with a device chooser, a list of profile entries and a few large buttons, and
 * reports what the user picks through signals. The list layout holds the display order, while
 * profileButtonTable holds the record behind each entry; the add, rename and delete slots keep the
 * two in step. A switch request is resolved on the entries when it names the current device and on
 * the profile store's records otherwise. Selecting ends in sigSelectProfile or
 * sigSelectProfileAndUpdatePage. initProfileWidgetDisplay must run before entries are reordered,
 * because it sets the device whose order is saved.
 */
#include "profiles/ui/KVDeviceProfileManageWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "editors/KVBaseSelectButton.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVProfileDisplayOrder.h"
#include "profiles/ui/jm46InitButton.h"
#include "profiles/ui/jm46settingButton.h"
#include "profiles/ui/jm46spaceButton.h"
#include "settings/KVRadioButton.h"
#include "settings/KVSetting.h"

#include <QDir>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Profiles of this device get no entries here: filling the list, adding, renaming and deleting all
// return early for it, and the remove button sends an empty record.
const QString kThemeDevice = QStringLiteral("Keyvane[Q75]");
// The save button is shown for this device alone. The value is compared with what
// Utilities::getCurrentDevice() returns, not with the display name in the chooser.
const QString kSaveDevice = QStringLiteral("Keyvane[Q67]");

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), defaultText, QString());
}

QFont panelFont()
{
    // The size is in pixels, not points, so the text keeps its proportion to the buttons that are
    // fixed at 400 by 40 pixels.
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(15);
    return font;
}

QString largeButtonStyle()
{
    return QStringLiteral("QPushButton{background-color:rgb(190,190,190);border-radius:5px;}"
                          "QPushButton:hover{background-color:rgb(170,170,170);}");
}

QPushButton *editBarButton(QWidget *parent, const char *name, const char *tipKey, const QString &tip)
{
    // The bar is 32 pixels high with margins of 2 above and below, which leaves 28 for a button,
    // inside the 24 to 32 range set here.
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumHeight(24);
    button->setMaximumHeight(32);
    button->setToolTip(text(tipKey, tip));
    return button;
}

} // namespace

// The widgets are created first, then buildLayout() arranges them by brand, and
// updateEquipmentModelImage() settles the save button last. That order matters because
// buildLayout() uses each of these pointers without a null check.
KVDeviceProfileManageWidget::KVDeviceProfileManageWidget(QWidget *parent)
    : QWidget(parent)
{
    profileListWidget = new QWidget(this);
    profileListLayout = new QVBoxLayout(profileListWidget);
    profileListLayout->setContentsMargins(6, 0, 0, 0);
    // Top alignment keeps a short list packed at the upper edge instead of spreading its rows over
    // the whole height.
    profileListLayout->setAlignment(Qt::AlignTop);
    profileListLayout->setSpacing(0);

    profileScrollArea = new QScrollArea(this);
    profileScrollArea->setContextMenuPolicy(Qt::NoContextMenu);
    profileScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    profileScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    profileScrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    profileScrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    profileScrollArea->setFrameShape(QFrame::NoFrame);
    // With a resizable widget the list takes the width of the viewport and grows in height with
    // its layout, so entries added later need no resize call.
    profileScrollArea->setWidgetResizable(true);
    // The scroll area takes ownership of the list widget here; it must not be deleted separately.
    profileScrollArea->setWidget(profileListWidget);

    // Edit bar: create, remove, a stretch, edit. Never shown by the panel itself.
    profileEditToolWidget = new QWidget(this);
    profileEditToolWidget->setObjectName(QStringLiteral("profileEditToolWidget"));
    profileEditToolWidget->hide();
    profileEditToolWidget->setFixedHeight(32);
    QPushButton *create = editBarButton(profileEditToolWidget, "createProfileButton", "CreateScene",
                                        QStringLiteral("Create Scene"));
    QPushButton *remove = editBarButton(profileEditToolWidget, "removeProfileButton", "RemoveSelectedScene",
                                        QStringLiteral("Remove Selected Scene"));
    QPushButton *edit =
        editBarButton(profileEditToolWidget, "editProfileButton", "EditScene", QStringLiteral("Edit Scene"));
    auto *editLayout = new QHBoxLayout(profileEditToolWidget);
    editLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    editLayout->setContentsMargins(2, 2, 2, 2);
    editLayout->addWidget(create);
    editLayout->addWidget(remove);
    // The stretch pushes the edit button to the right end and leaves create and remove at the
    // left.
    editLayout->addStretch();
    editLayout->addWidget(edit);
    // Create and edit are passed straight on as signals. Remove goes through a slot, because its
    // signal has to carry the record of the selected entry.
    connect(create, &QPushButton::clicked, this, &KVDeviceProfileManageWidget::sigCreateProfile);
    connect(remove, &QPushButton::clicked, this, &KVDeviceProfileManageWidget::onClickRemoveProfile);
    connect(edit, &QPushButton::clicked, this, &KVDeviceProfileManageWidget::sigOpenEditProfileWidget);

    // Device area: chooser and save button.
    deviceManageWidget = new QWidget(this);
    deviceManageWidget->setObjectName(QStringLiteral("deviceManageWidget"));
    deviceChooser = new KVBaseSelectButton(deviceManageWidget);
    deviceChooser->setObjectName(QStringLiteral("DeviceChose"));
    deviceChooser->setFont(panelFont());
    deviceChooser->setFixedSize(400, 40);
    const QStringList devices = KVCoreConfiguration::getDisplayDeviceList();
    deviceChooser->setItems(devices);
    QString shown = KVCoreConfiguration::getDeviceInfoName(Utilities::getCurrentDevice());
    // A device without a display name falls back to the supported default. The result is
    // preselected only if the chooser lists it; otherwise no default is set here.
    if (shown.isEmpty())
        shown = KVCoreConfiguration::getSupportedDefaultDevice();
    if (devices.contains(shown))
        deviceChooser->setDefaultItem(shown);
    // Connected after the first choice is made, so preselecting a device cannot reach
    // onDeviceChanged and announce a device change during construction.
    connect(deviceChooser, &KVBaseSelectButton::sigIndexChanged, this, &KVDeviceProfileManageWidget::onDeviceChanged);

    saveSettingsButton = new QPushButton(text("Save", QStringLiteral("保存")), deviceManageWidget);
    saveSettingsButton->setObjectName(QStringLiteral("saveSettings"));
    saveSettingsButton->setToolTip(text("SaveToDevice", QStringLiteral("Save Current Configuration To Q67 Device")));
    saveSettingsButton->setFixedHeight(32);
    saveSettingsButton->setVisible(Utilities::getCurrentDevice() == kSaveDevice);
    connect(saveSettingsButton, &QPushButton::clicked, this, &KVDeviceProfileManageWidget::sigSaveSettings);
    auto *deviceLayout = new QVBoxLayout(deviceManageWidget);
    deviceLayout->setContentsMargins(1, 1, 1, 1);
    deviceLayout->setSpacing(0);
    deviceLayout->addWidget(deviceChooser);
    deviceLayout->addWidget(saveSettingsButton);

    // The three large buttons.
    settingButton = new jm46settingButton(this);
    settingButton->setText(text("Setting", QStringLiteral("Setting")));
    initButton = new jm46InitButton(this);
    initButton->setText(text("jm46Init", QStringLiteral("Initialization")));
    spaceButton = new jm46spaceButton(this);
    spaceButton->setText(QStringLiteral("Tollmark Space"));
    spaceButton->setToolTip(text("GoToSpace", QStringLiteral("Go to space to get more content")));
    // The casts give the braced list a single element type; without them the three different
    // button classes would not form a list that the loop can run over.
    for (QPushButton *button : {static_cast<QPushButton *>(settingButton), static_cast<QPushButton *>(initButton),
                                static_cast<QPushButton *>(spaceButton)}) {
        button->setFont(panelFont());
        button->setFixedSize(400, 40);
        button->setStyleSheet(largeButtonStyle());
    }
    const QString device = Utilities::getCurrentDevice();
    // Decided once from the device that is current at construction; a later device change does not
    // bring the button back.
    if (device == QLatin1String("PNX74") || device == QLatin1String("TIB46") || device == QLatin1String("RASTEL"))
        spaceButton->hide();
    connect(settingButton, &QPushButton::clicked, this, &KVDeviceProfileManageWidget::sigShowKeyvaneSettingInterface);
    // Passing this as context ends the connection when the panel is destroyed. If there is no
    // settings instance, the click does nothing.
    connect(initButton, &QPushButton::clicked, this, [] {
        if (KVSetting *settings = KVSetting::GetInstance())
            settings->resetApplicationData();
    });
    // The address is built at each click, so it carries the token and language valid at that
    // moment. The fully encoded form keeps the percent escapes made in accountHomeUrl().
    connect(spaceButton, &QPushButton::clicked, this,
            [] { Utilities::openWebUrl(accountHomeUrl().toString(QUrl::FullyEncoded)); });

    buildLayout();
    // In the layout of the other brands the save button stays unseen even if this shows it,
    // because its parent deviceManageWidget is hidden there.
    updateEquipmentModelImage(Utilities::getCurrentDevice());
}

// Chooses between two arrangements by brand: device area, profile list and edit bar for the two
// named brands, or a centred column of chooser and large buttons for the rest. It installs the
// panel's layout, so it is meant to run once, from the constructor.
void KVDeviceProfileManageWidget::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(10);
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    if (brand == QLatin1String("BORVIK_DECK") || brand == QLatin1String("Xalith")) {
        settingButton->hide();
        initButton->hide();
        spaceButton->hide();
        layout->addWidget(deviceManageWidget);
        // The two brands differ only in whether the edit bar stands above or below the list. The
        // stretch factor of 1 gives the list all spare height in both cases.
        if (brand == QLatin1String("BORVIK_DECK")) {
            layout->addWidget(profileEditToolWidget);
            layout->addWidget(profileScrollArea, 1);
        } else {
            layout->addWidget(profileScrollArea, 1);
            layout->addWidget(profileEditToolWidget);
        }
    } else {
        // The list is hidden but still placed in the layout, where a hidden widget takes no room.
        // initProfileWidgetDisplay() can therefore show it later without rebuilding anything.
        profileScrollArea->hide();
        deviceManageWidget->hide();
        saveSettingsButton->hide();
        layout->addWidget(profileScrollArea);
        layout->addWidget(profileEditToolWidget);
        // Adding its row to the panel's layout moves the chooser out of deviceManageWidget and
        // makes it a child of the panel. That is why it stays visible although its former parent
        // was hidden just above.
        for (QWidget *widget : {static_cast<QWidget *>(deviceChooser), static_cast<QWidget *>(settingButton),
                                static_cast<QWidget *>(initButton), static_cast<QWidget *>(spaceButton)}) {
            auto *row = new QHBoxLayout;
            row->addWidget(widget, 0, Qt::AlignHCenter);
            layout->addLayout(row);
        }
        layout->addStretch();
    }
    // The column of large buttons fits this size: a top margin of 12, four rows of 40 and three
    // gaps of 10 come to 202 of the 267 pixels, and the stretch takes the rest.
    setFixedSize(535, 267);
}

// Joins the configured service address, "/home" and a query with language and token. The path is
// appended as plain text, so the configured address is expected without a slash at its end.
QUrl KVDeviceProfileManageWidget::accountHomeUrl()
{
    const QString home =
        SettingsFile::value(QStringLiteral("KeyvaneServices/AccountServiceUrl"), QStringLiteral("http://127.0.0.1"))
            .toString();
    // Only zh_CN is shortened, to "zh"; other language strings are passed on as they are.
    QString language = Utilities::getLanguageString(KVCoreConfiguration::getSoftwareUUID());
    if (language == QLatin1String("zh_CN"))
        language = QStringLiteral("zh");
    QUrl url(home + QStringLiteral("/home"));
    QUrlQuery query;
    // Both values are percent-encoded before they enter the query, since QUrlQuery would leave a
    // plus sign as it is and many servers read that as a space. A token "a+b" is sent as "a%2Bb".
    query.addQueryItem(QStringLiteral("lang"), QString::fromLatin1(QUrl::toPercentEncoding(language)));
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(Utilities::getUserToken())));
    url.setQuery(query);
    return url;
}

// This getter and the next two are defined here and not in the header, because turning the jm46
// pointers into QPushButton pointers needs the full classes, which the header only declares.
QPushButton *KVDeviceProfileManageWidget::getSettingButton() const
{
    return settingButton;
}

QPushButton *KVDeviceProfileManageWidget::getInitButton() const
{
    return initButton;
}

QPushButton *KVDeviceProfileManageWidget::getSpaceButton() const
{
    return spaceButton;
}

// ---- Devices ----------------------------------------------------------------------

void KVDeviceProfileManageWidget::setCurrentDisplayDevice(QString device)
{
    // The argument is a display name, as listed in the chooser. If it is already the chosen one,
    // nothing happens and no signal is sent.
    if (deviceChooser->getDefaultItem() == device)
        return;
    // An unknown device is added to the configuration's list and to the chooser together.
    // onDeviceChanged() looks up the chooser's index in the configuration's list, so the two must
    // hold the same devices in the same order.
    if (!KVCoreConfiguration::getDisplayDeviceList().contains(device)) {
        KVCoreConfiguration::updateDisplayDeviceList(device);
        deviceChooser->addItem(device);
    }
    deviceChooser->setDefaultItem(device);
    emit sigUsbDeviceChanged(device);
    // The save button is decided by the internal device name, so the display name is translated
    // back first.
    updateEquipmentModelImage(KVCoreConfiguration::getDeviceByDeviceInfoName(device));
}

void KVDeviceProfileManageWidget::updateDisplayDeviceList(QString device)
{
    // Makes a device available without selecting it, so no signal is sent. A device already listed
    // is skipped, which prevents duplicate rows in the chooser.
    if (KVCoreConfiguration::getDisplayDeviceList().contains(device))
        return;
    KVCoreConfiguration::updateDisplayDeviceList(device);
    deviceChooser->addItem(device);
}

// Handles the save button alone: it is hidden first and shown again only for the one device that
// has it. The argument is the internal device name, not the display name.
void KVDeviceProfileManageWidget::updateEquipmentModelImage(QString model)
{
    saveSettingsButton->hide();
    if (model == kSaveDevice)
        saveSettingsButton->show();
}

void KVDeviceProfileManageWidget::onDeviceChanged(int index)
{
    const QStringList devices = KVCoreConfiguration::getDisplayDeviceList();
    // An index outside the configuration's list, such as -1 for no selection, is ignored.
    if (index < 0 || index >= devices.size())
        return;
    const QString name = devices.at(index);
    emit sigUsbDeviceChanged(name);
    updateEquipmentModelImage(KVCoreConfiguration::getDeviceByDeviceInfoName(name));
}

// ---- Entries ----------------------------------------------------------------------

KVRadioButton *KVDeviceProfileManageWidget::createProfileButton(const ProfileInformation &profileInformation)
{
    // Creates the button and files its record in the table, but leaves it out of the layout. The
    // caller adds it there, since getProfileButtons() and the saved order see only what the layout
    // holds.
    auto *button = new KVRadioButton(profileListWidget);
    button->setFixedHeight(36);
    button->setText(profileInformation.name);
    // Only a click that leaves the button checked counts as a selection.
    connect(button, &KVRadioButton::clicked, this, [this, button](bool checked) {
        if (checked)
            onClickProfileItem(button);
    });
    profileButtonTable.insert(button, profileInformation);
    return button;
}

// Walks the layout and not the table, because a QHash has no usable order while the layout holds
// the order the user sees. Items that are not radio buttons are skipped.
QList<KVRadioButton *> KVDeviceProfileManageWidget::getProfileButtons() const
{
    QList<KVRadioButton *> buttons;
    for (int i = 0; i < profileListLayout->count(); ++i) {
        if (auto *button = qobject_cast<KVRadioButton *>(profileListLayout->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

QStringList KVDeviceProfileManageWidget::layoutProfileNames() const
{
    QStringList names;
    for (KVRadioButton *button : getProfileButtons()) {
        // A button missing from the table yields a default record, whose empty name is left out so
        // that it does not reach the saved order.
        const QString name = profileButtonTable.value(button).profileName;
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

void KVDeviceProfileManageWidget::storeDisplayOrder(const QString &device)
{
    Utilities::updateDisplayProfileList(KVCoreConfiguration::getSoftwareUUID(), device, layoutProfileNames());
}

// Rebuilds the list for a device from the store's records and marks the main profile as current.
// For the theme device the entries already shown, and shownDevice, stay as they are.
void KVDeviceProfileManageWidget::initProfileWidgetDisplay(QString deviceUUID)
{
    const bool themes = deviceUUID == kThemeDevice;
    if (!themes) {
        shownDevice = deviceUUID;
        profileScrollArea->show();
        // The buttons are collected before the loop, because removing them while walking the
        // layout by index would skip entries.
        const QList<KVRadioButton *> buttons = getProfileButtons();
        for (KVRadioButton *button : buttons) {
            profileListLayout->removeWidget(button);
            delete button;
        }
        // The table's keys and the current pointer refer to buttons just deleted, so both are
        // reset before new entries are made.
        profileButtonTable.clear();
        currentProfileButton = nullptr;
    }

    const QString current = KVProfileManager::instance()->getCurrentMainKVProfileName();
    // Called for the theme device too; only the building of entries is skipped there.
    const QList<ProfileInformation> records = KVProfileDisplayOrder::repaired(deviceUUID);
    if (themes)
        return;
    for (const ProfileInformation &record : records) {
        KVRadioButton *button = createProfileButton(record);
        profileListLayout->addWidget(button);
        // Marking the entry sends no selection signal from here, as this profile is already the
        // main one. If no record matches, the current entry stays null and the remove button does
        // nothing.
        if (record.profileName == current) {
            button->setChecked(true);
            currentProfileButton = button;
        }
    }
}

QList<ProfileInformation> KVDeviceProfileManageWidget::getProfileInformationList()
{
    QList<ProfileInformation> records;
    for (KVRadioButton *button : getProfileButtons()) {
        const ProfileInformation record = profileButtonTable.value(button);
        if (!record.profileName.isEmpty())
            records.append(record);
    }
    return records;
}

// The new entry goes to the end of the list and becomes current without sigSelectProfile being
// emitted here. The order is saved afterwards, so that it already includes the new name.
void KVDeviceProfileManageWidget::onAddProfile(ProfileInformation profileInformation)
{
    if (profileInformation.deviceUUID == kThemeDevice)
        return;
    KVRadioButton *button = createProfileButton(profileInformation);
    profileListLayout->addWidget(button);
    button->setChecked(true);
    currentProfileButton = button;
    storeDisplayOrder(profileInformation.deviceUUID);
}

// Replaces the stored record without touching the entry's text. The table has to be current
// because onSwitchToDefaultProfile() reads appIdentifier from it.
void KVDeviceProfileManageWidget::onProfileAppIdentifierChanged(ProfileInformation newProfileInformation)
{
    if (newProfileInformation.deviceUUID != Utilities::getCurrentDevice())
        return;
    for (auto it = profileButtonTable.begin(); it != profileButtonTable.end(); ++it) {
        if (it->profileName == newProfileInformation.profileName
            && it->profilePath == newProfileInformation.profilePath) {
            it.value() = newProfileInformation;
            return;
        }
    }
}

// Finds the entry by profileName and path, which must be unchanged in the new record; only the
// visible name may differ. If no entry matches, nothing changes.
void KVDeviceProfileManageWidget::onRenameProfile(ProfileInformation newProfileInformation)
{
    if (newProfileInformation.deviceUUID == kThemeDevice)
        return;
    for (auto it = profileButtonTable.begin(); it != profileButtonTable.end(); ++it) {
        if (it->profileName == newProfileInformation.profileName
            && it->profilePath == newProfileInformation.profilePath) {
            it.value() = newProfileInformation;
            it.key()->setText(newProfileInformation.name);
            return;
        }
    }
}

// Takes an entry out and, if it was the checked one, selects the first that is left. With A, B and
// C and B checked, deleting B selects A; deleting C leaves the selection on B. When the last entry
// goes, sigCreateProfile asks for a new profile.
void KVDeviceProfileManageWidget::onDeleteProfile(ProfileInformation profileInformation)
{
    if (profileInformation.deviceUUID == kThemeDevice)
        return;
    KVRadioButton *removed = nullptr;
    for (KVRadioButton *button : getProfileButtons()) {
        const ProfileInformation record = profileButtonTable.value(button);
        if (record.profileName == profileInformation.profileName
            && record.profilePath == profileInformation.profilePath) {
            removed = button;
            break;
        }
    }
    if (removed) {
        // The checked state is read from the button, not from currentProfileButton, because
        // onClickRemoveProfile() has already cleared that pointer when the removal began there.
        const bool wasChecked = removed->isChecked();
        profileButtonTable.remove(removed);
        profileListLayout->removeWidget(removed);
        if (removed == currentProfileButton)
            currentProfileButton = nullptr;
        // Collected after the button has left the layout, so the removed entry cannot be chosen as
        // its own successor.
        const QList<KVRadioButton *> left = getProfileButtons();
        if (left.isEmpty()) {
            emit sigCreateProfile();
        } else if (wasChecked) {
            currentProfileButton = left.first();
            currentProfileButton->setChecked(true);
            emit sigSelectProfile(profileButtonTable.value(currentProfileButton));
        }
        // Deleted only after the signals have gone out; by then neither the table nor the layout
        // refers to it.
        delete removed;
    }
    storeDisplayOrder(Utilities::getCurrentDevice());
}

// Both indexes are layout positions, and newIndex counts after the entry has been taken out. With
// A B C D, moving 0 to 2 gives B C A D. A newIndex equal to the count is allowed and means the
// end: 4 is cut to 3 and gives B C D A.
void KVDeviceProfileManageWidget::onAdjustProfileDisplaySequence(int oldIndex, int newIndex)
{
    const int count = profileListLayout->count();
    if (oldIndex < 0 || newIndex < 0 || oldIndex == newIndex || oldIndex >= count || newIndex > count)
        return;
    QWidget *moved = profileListLayout->itemAt(oldIndex)->widget();
    profileListLayout->removeWidget(moved);
    profileListLayout->insertWidget(qMin(newIndex, profileListLayout->count()), moved);

    // The order belongs to the device whose entries are shown; the store's
    // profiles that have no entry keep their place at the end.
    QStringList names = layoutProfileNames();
    const QString device = shownDevice;
    // Without entries or a shown device there is no order to save; the move on screen remains.
    if (names.isEmpty() || device.isEmpty())
        return;
    KVProfileManager *store = KVProfileManager::instance();
    // Store profiles without an entry are appended, so that the order written back does not lose
    // them.
    for (const ProfileInformation &record : store->getManifestProfileNameList().value(device)) {
        if (!names.contains(record.profileName))
            names.append(record.profileName);
    }
    // The manifest order and the display list receive the same names, so that both describe one
    // order.
    store->updateOrderdeviceUUIDManifestProfileNameList(device, names);
    Utilities::updateDisplayProfileList(KVCoreConfiguration::getSoftwareUUID(), device, names);
}

void KVDeviceProfileManageWidget::onClickProfileItem(KVRadioButton *tmpProfielItem)
{
    // A click on the entry that is already current sends no second selection.
    if (!tmpProfielItem || tmpProfielItem == currentProfileButton)
        return;
    currentProfileButton = tmpProfielItem;
    emit sigSelectProfile(profileButtonTable.value(tmpProfielItem));
}

void KVDeviceProfileManageWidget::onClickRemoveProfile()
{
    // For the theme device there is no entry to take a record from, so the request goes out with
    // an empty one.
    if (Utilities::getCurrentDevice() == kThemeDevice) {
        emit sigRemoveProfile(ProfileInformation());
        return;
    }
    if (!currentProfileButton)
        return;
    const ProfileInformation record = profileButtonTable.value(currentProfileButton);
    // The record is copied and the pointer cleared before the signal, so a handler that deletes
    // the entry cannot leave it dangling. The entry itself stays in the list until
    // onDeleteProfile() is called.
    currentProfileButton = nullptr;
    emit sigRemoveProfile(record);
}

// ---- Switching --------------------------------------------------------------------

void KVDeviceProfileManageWidget::selectButton(KVRadioButton *button, bool withPage, int page)
{
    // Set before the button is checked, so if checking it ever led to onClickProfileItem(), that
    // would find the entry already current and not send a second signal.
    currentProfileButton = button;
    button->setChecked(true);
    if (withPage)
        emit sigSelectProfileAndUpdatePage(profileButtonTable.value(button), page);
    else
        emit sigSelectProfile(profileButtonTable.value(button));
}

void KVDeviceProfileManageWidget::switchProfile(const QString &deviceUUID, const QString &profileUUID, bool withPage,
                                                int page)
{
    // A request without a name means the next profile.
    if (profileUUID.isEmpty()) {
        onSwitchToNextProfile(deviceUUID);
        return;
    }
    // The exact test accepts the bare name or the name with ".kvProfile"; the loose test accepts a
    // prefix. For "AB", the folder "AB.kvProfile" matches in the exact pass and "ABC.kvProfile"
    // only in the loose one.
    const auto matches = [&profileUUID](const QString &folderName, bool exact) {
        return exact ? folderName == profileUUID || folderName == profileUUID + QLatin1String(".kvProfile")
                     : folderName.startsWith(profileUUID);
    };

    if (deviceUUID == Utilities::getCurrentDevice()) {
        const QList<KVRadioButton *> buttons = getProfileButtons();
        // An exact folder name wins over a longer name that merely starts with it.
        for (bool exact : {true, false}) {
            for (KVRadioButton *button : buttons) {
                if (!matches(profileButtonTable.value(button).profileName, exact))
                    continue;
                // An entry that is already checked ends the search without a signal, so a
                // requested page is not sent in that case either.
                if (!button->isChecked())
                    selectButton(button, withPage, page);
                return;
            }
        }
    } else {
        const QList<ProfileInformation> records = KVProfileManager::instance()->getManifestProfileNameList().value(
            deviceUUID);
        // With fewer than two records there is nothing to switch to; the step at the end of the
        // method then returns for the same reason.
        if (records.size() >= 2) {
            for (bool exact : {true, false}) {
                for (const ProfileInformation &record : records) {
                    if (!matches(record.profileName, exact))
                        continue;
                    if (withPage)
                        emit sigSelectProfileAndUpdatePage(record, page);
                    else
                        emit sigSelectProfile(record);
                    return;
                }
            }
        }
    }

    // Reached only when no profile matched. "PreviousScene" steps back and any other unmatched
    // name steps forward; a page number given with the request is not used on this path.
    if (profileUUID == QLatin1String("PreviousScene"))
        onSwitchToPreviousProfile(deviceUUID);
    else
        onSwitchToNextProfile(deviceUUID);
}

void KVDeviceProfileManageWidget::onSwitchProfile(QString deviceUUID, QString ProfileUUID)
{
    switchProfile(deviceUUID, ProfileUUID, false, 0);
}

void KVDeviceProfileManageWidget::onSwitchProfile(QString deviceUUID, QString ProfileUUID, int page)
{
    // The flag is separate from the number, so page 0 can be told apart from a request without a
    // page.
    switchProfile(deviceUUID, ProfileUUID, true, page);
}

void KVDeviceProfileManageWidget::switchStep(const QString &deviceUUID, int step)
{
    if (deviceUUID == Utilities::getCurrentDevice()) {
        const QList<KVRadioButton *> buttons = getProfileButtons();
        if (buttons.size() < 2)
            return;
        for (int i = 0; i < buttons.size(); ++i) {
            if (!buttons.at(i)->isChecked())
                continue;
            // Adding the size keeps the result from going negative, as % keeps the sign in C++.
            // With three entries, stepping back from 0 gives (0 - 1 + 3) % 3 = 2, and forward from
            // 2 gives (2 + 1 + 3) % 3 = 0.
            const int target = (i + step + int(buttons.size())) % int(buttons.size());
            selectButton(buttons.at(target), false, 0);
            return;
        }
        // If no entry is checked there is no starting point, and nothing is selected.
        return;
    }

    const QList<ProfileInformation> records =
        KVProfileManager::instance()->getManifestProfileNameList().value(deviceUUID);
    if (records.size() < 2)
        return;
    QString name;
    QString path;
    // Another device has no entries here, so its active profile is read from the device's
    // configuration. If that name is not among the records, no signal is sent.
    Utilities::getDeviceConfig(deviceUUID, name, path, QString());
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).profileName != name)
            continue;
        emit sigSelectProfile(records.at((i + step + int(records.size())) % int(records.size())));
        return;
    }
}

void KVDeviceProfileManageWidget::onSwitchToNextProfile(QString deviceUUID)
{
    switchStep(deviceUUID, 1);
}

void KVDeviceProfileManageWidget::onSwitchToPreviousProfile(QString deviceUUID)
{
    switchStep(deviceUUID, -1);
}

// The default profile is the first one whose appIdentifier is "*". On the current device it is
// looked for in display order, and nothing is sent if it is already checked.
void KVDeviceProfileManageWidget::onSwitchToDefaultProfile(QString deviceUUID)
{
    if (deviceUUID == Utilities::getCurrentDevice()) {
        for (KVRadioButton *button : getProfileButtons()) {
            if (profileButtonTable.value(button).appIdentifier != QLatin1String("*"))
                continue;
            if (!button->isChecked())
                selectButton(button, false, 0);
            return;
        }
        return;
    }

    const QList<ProfileInformation> records =
        KVProfileManager::instance()->getManifestProfileNameList().value(deviceUUID);
    if (records.size() < 2)
        return;
    QString name;
    QString path;
    Utilities::getDeviceConfig(deviceUUID, name, path, QString());
    for (const ProfileInformation &record : records) {
        // A record that shares its name or path with the configured profile is passed over, so a
        // default already in use is not selected again. Both paths get native separators first,
        // because the same folder may be written with either slash.
        if (record.appIdentifier == QLatin1String("*") && record.profileName != name
            && QDir::toNativeSeparators(record.profilePath) != QDir::toNativeSeparators(path)) {
            emit sigSelectProfile(record);
            return;
        }
    }
}

void KVDeviceProfileManageWidget::onSwitchToDefaultTheme()
{
}

// ---- Look -------------------------------------------------------------------------

void KVDeviceProfileManageWidget::mousePressEvent(QMouseEvent *event)
{
    // A press on the panel's background takes the focus away from the child widget that held it.
    setFocus(Qt::OtherFocusReason);
    QWidget::mousePressEvent(event);
}

void KVDeviceProfileManageWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(217, 217, 217));
    // The painter is ended by hand so that it is no longer active on the widget when the base
    // handler runs.
    painter.end();
    QWidget::paintEvent(event);
}
