/*
 * Declares the panel that shows devices and profiles and passes the user's choices on as signals.
 * Requests come in through the public slots, are resolved to one entry or record, and leave
 * through the select signals; the panel itself does not load a profile. Device arguments come in
 * two forms, display names for the chooser and internal names for the profile slots, and the two
 * must not be mixed.
 */
#pragma once

#include "KVLibrary/ProfileInformation.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

// Forward declarations are enough because only pointers are held here; code that calls into these
// widgets has to include their headers.
class KVBaseSelectButton;
class KVRadioButton;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidgetItem;
class jm46InitButton;
class jm46settingButton;
class jm46spaceButton;

// The main window's panel choosing the shown device type and the active
// profile of that device, in the user's display order; it also turns
// switch requests (by name, next, previous, default) into one profile.
class KVDeviceProfileManageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KVDeviceProfileManageWidget(QWidget *parent = nullptr);

    // Takes a display name, adds it if it is new, and announces the change.
    void setCurrentDisplayDevice(QString device);
    void updateDisplayDeviceList(QString device);
    // Takes the internal device name and replaces the entries shown, except for the theme device.
    void initProfileWidgetDisplay(QString deviceUUID);
    // Returns the records in display order, leaving out entries without a profile name.
    QList<ProfileInformation> getProfileInformationList();
    void updateEquipmentModelImage(QString model);

    // The account home page for the signed-in user (token and language).
    static QUrl accountHomeUrl();

    // For tests and the main window: the widgets the panel holds.
    KVBaseSelectButton *getDeviceChooser() const { return deviceChooser; }
    QPushButton *getSaveSettingsButton() const { return saveSettingsButton; }
    QWidget *getProfileEditToolWidget() const { return profileEditToolWidget; }
    QScrollArea *getProfileScrollArea() const { return profileScrollArea; }
    QList<KVRadioButton *> getProfileButtons() const;
    // Null when no entry is selected, also between a click on remove and the next selection.
    KVRadioButton *getCurrentProfileButton() const { return currentProfileButton; }
    QPushButton *getSettingButton() const;
    QPushButton *getInitButton() const;
    QPushButton *getSpaceButton() const;

signals:
    void sigSelectProfile(ProfileInformation profileInformation);
    void sigSelectProfileAndUpdatePage(ProfileInformation profileInformation, int page);
    // Sent by the create button and also when the last entry has been deleted.
    void sigCreateProfile();
    // Carries an empty record when the current device is the theme device.
    void sigRemoveProfile(ProfileInformation profileInformation);
    void sigOpenEditProfileWidget();
    // Carries the display name, not the internal one.
    void sigUsbDeviceChanged(QString device);
    void sigSaveSettings();
    void sigSelectTheme(QWidgetItem *theme);
    void sigThemeNameChaged(QWidgetItem *theme, QString newThemeName);
    // The settings button: the main window shows its settings window.
    void sigShowKeyvaneSettingInterface();

public slots:
    void onAddProfile(ProfileInformation profileInformation);
    void onProfileAppIdentifierChanged(ProfileInformation newProfileInformation);
    void onRenameProfile(ProfileInformation newProfileInformation);
    void onDeleteProfile(ProfileInformation profileInformation);
    // newIndex is the position after the entry has been taken out.
    void onAdjustProfileDisplaySequence(int oldIndex, int newIndex);

    void onSwitchProfile(QString deviceUUID, QString ProfileUUID);
    void onSwitchProfile(QString deviceUUID, QString ProfileUUID, int page);
    void onSwitchToPreviousProfile(QString deviceUUID);
    void onSwitchToNextProfile(QString deviceUUID);
    void onSwitchToDefaultProfile(QString deviceUUID);
    void onSwitchToDefaultTheme();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onClickProfileItem(KVRadioButton *tmpProfielItem);
    void onClickRemoveProfile();
    void onDeviceChanged(int index);

private:
    KVRadioButton *createProfileButton(const ProfileInformation &profileInformation);
    void storeDisplayOrder(const QString &device);
    QStringList layoutProfileNames() const;
    void selectButton(KVRadioButton *button, bool withPage, int page);
    void switchProfile(const QString &deviceUUID, const QString &profileUUID, bool withPage, int page);
    void switchStep(const QString &deviceUUID, int step);
    void buildLayout();

    QWidget *profileListWidget = nullptr;
    QScrollArea *profileScrollArea = nullptr;
    QVBoxLayout *profileListLayout = nullptr;
    QWidget *profileEditToolWidget = nullptr;
    QWidget *deviceManageWidget = nullptr;
    KVBaseSelectButton *deviceChooser = nullptr;
    QPushButton *saveSettingsButton = nullptr;
    // Holds the record behind each button. A button must leave the table before or together with
    // its deletion, and display order has to be read from the layout.
    QHash<KVRadioButton *, ProfileInformation> profileButtonTable;
    // Points to a button owned by the list widget, so it is cleared whenever that button is
    // deleted.
    KVRadioButton *currentProfileButton = nullptr;
    // The device whose entries the list shows.
    QString shownDevice;

    jm46settingButton *settingButton = nullptr;
    jm46InitButton *initButton = nullptr;
    jm46spaceButton *spaceButton = nullptr;
};
