#pragma once

#include "KVLibrary/ProfileInformation.h"

#include <QFileDialog>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QWidget>

class KVProfileListWidget;
class QComboBox;
class QListWidgetItem;
class QPushButton;

// The profile page of the settings window: one device's profiles in
// display order, with create, remove (after a question), rename, import
// and export, and the rule that no two profiles share an application.
class KVProfileEditor : public QWidget
{
    Q_OBJECT
public:
    explicit KVProfileEditor(QWidget *parent = nullptr);
    ~KVProfileEditor() override;

    static KVProfileEditor *getInstance();

    QListWidgetItem *addProfile(ProfileInformation profileInformation);
    void addProfile(QList<ProfileInformation> profileInformationList);
    void renameProfile(ProfileInformation newProfileInformation);
    void clearProfileCache();

    // The package extension of this build: ".keyvaneProfile", or
    // ".borvikdeckProfile" for that brand.
    static QString packageExtension();
    // The file name of a profile's package in a folder; empty when the
    // display name cannot stand as a file name there. `taken` holds the
    // names already used in the same export and gets this one.
    static QString packagePath(const QString &folder, const QString &displayName, QStringList *taken);

    KVProfileListWidget *getList() const { return list; }
    QPushButton *getCreateButton() const { return createButton; }
    QPushButton *getRemoveButton() const { return removeButton; }
    QPushButton *getRenameButton() const { return renameButton; }
    QComboBox *getImportComboBox() const { return importComboBox; }
    QComboBox *getExportComboBox() const { return exportComboBox; }
    ProfileInformation profileOf(QListWidgetItem *item) const { return itemMap.value(item); }

signals:
    void sigSelectItem(QString AppIdentifierString);
    void sigDeselectItem();
    void sigConflictReminder(QString conflictContext);
    void sigProfileItemPositionChanged(int oldIndex, int newIndex);
    void sigCreateProfile();
    void sigProfileAppIdentifierChanged(ProfileInformation profileInformation);
    void sigRenameProfile(ProfileInformation newProfileInformation);
    void sigRemoveProfile(ProfileInformation profileInformation, bool isLastProfile);

public slots:
    void initProfileListWidget(QString device);
    void updateProfileListWidget(ProfileInformation profileInformation, bool isRemove);
    void onAppIdentifierChanged(QString appIdentifier);

private slots:
    QListWidgetItem *getSelectedProfileItem();
    void onSelectedProfileItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void onProfileNameChanged(QListWidgetItem *item, QString newProfileName);
    void onRemoveProfile();
    void removeProfile(ProfileInformation profileInformation);
    void onRenameProfile();
    void onImportProfile(QString profileName);
    void onImportProfileComboBox(QString profileName);
    void onExportProfile();
    void onExportProfileComboBox();

private:
    void connectList();
    void disconnectList();
    void askAndRemove(QListWidgetItem *item);
    // Saves the record's binding; the entry follows only when it was saved.
    bool bind(QListWidgetItem *item, const QString &appIdentifier);
    QStringList runFileDialog(const QString &caption, const QString &folder, const QString &filter,
                              QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                              const QString &proposed = QString());
    QString fileFilter() const;
    void exportOne(QListWidgetItem *item);
    void exportToFolder(const QList<QListWidgetItem *> &items);
    void importFolder();
    void importFiles();

    KVProfileListWidget *list = nullptr;
    QHash<QListWidgetItem *, ProfileInformation> itemMap;
    QWidget *buttonBar = nullptr;
    QPushButton *createButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *renameButton = nullptr;
    QComboBox *importComboBox = nullptr;
    QComboBox *exportComboBox = nullptr;
    QList<QMetaObject::Connection> listConnections;
};
