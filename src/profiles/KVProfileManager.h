#pragma once

#include "KVLibrary/ProfileInformation.h"
#include "profiles/ActionData.h"
#include "profiles/ProfileData.h"
#include "profiles/SettingsData.h"
#include "profiles/StatesData.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class KVProfileFolderLook;

// The process-wide profile store: the cache of open profiles, every device's
// profile list, and the operations that read and write profile folders.
class KVProfileManager : public QObject
{
    Q_OBJECT

public:
    static KVProfileManager *instance();
    static void release();

    // ---- Cache (KVProfileManager.cpp) --------------------------------------
    void addTemporaryProfileData(const ProfileData &profileData);
    // Writes the record's document to its manifest, then caches the record;
    // the cache is left alone when the write fails.
    bool saveProfileData(const ProfileData &profileData);
    ProfileData getProfileData(const QString &profileName, const QString &profilePath);
    ProfileData getFolderProfileData(const QString &folderName, const QString &mainProfilePath);
    bool removeTemporaryProfileData(const ProfileData &profileData);
    bool removeTemporaryProfileData(const QString &profileName, const QString &profilePath);
    QHash<QString, QList<ProfileInformation>> getManifestProfileNameList();

    // ---- Current profile and its pages (KVProfileManager_current.cpp) -----
    QJsonDocument loadCurrentProfileData();
    QString getCurrentMainKVProfileName();
    QString getCurrentMainKVProfilePath();
    QStringList getAllPageKVProfileNames();
    QStringList getAllPageKVProfilePaths();

    // ---- Main profiles on disk (KVProfileManager_listing.cpp) --------------
    QStringList getAllMainKVProfileNames();

    // ---- Manifest files (KVProfileManager_manifest.cpp) --------------------
    // Replaces the manifest atomically; false when it could not be written.
    bool saveProfile(const QString &path, const QJsonDocument &document);
    bool saveProfile(const QString &path, const QJsonObject &object);
    QJsonDocument readProfile(const QString &path);

    // Test seam: while not negative, plain manifest writes stop after this
    // many bytes and fail, as if the process died in the middle of a save.
    static void setManifestWriteFailAfter(qint64 bytes);

    // ---- Action objects (KVProfileManager_actions.cpp) ---------------------
    static QJsonObject prepareActionJsonObject(const QString &name, const QList<SettingsData> &settings, int state,
                                               const StatesData &states, const QString &uuid);

    // ---- Profile creation and naming (KVProfileManager_create.cpp) ---------
    ProfileData createProfile(const QString &device, const QString &serialNumber);
    // Makes the folder too: in the profile root, or in the main profile's
    // "profiles" folder when a main profile name is given.
    QString getNewKVProfileName(const QString &mainProfileName);
    QString getCustomImagesName(const QString &profilePath, const QString &suffix);
    QString getTheUniqueActionID();

    // ---- Per-device profile lists (KVProfileManager_devicelists.cpp) -------
    void insertManifestProfileName(const ProfileInformation &profileInformation);
    QString getNewManifestProfileName(const QString &device);
    QString getNewManifestProfileCopyName(const QString &device, const QString &name);
    // False, with nothing changed, when the profile is not among the current
    // device's profiles or its manifest could not be written.
    bool saveProfileAppIdentifier(const ProfileInformation &profileInformation);
    void renameManifestProfileName(const ProfileInformation &profileInformation);
    void removeManifestProfileName(const ProfileInformation &profileInformation);
    void updateOrderdeviceUUIDManifestProfileNameList(const QString &device, QList<QString> &profileNames);
    QList<ProfileInformation> getProfileInformationList(const QString &device);
    bool existedProfileName(const ProfileInformation &profileInformation);

    // ---- Switching a device's profile (KVProfileManager_switch.cpp) --------
    ProfileData switchProfile(const QString &device, QString &profileName, QString &profilePath);
    ProfileData switchProfile(const QString &device, QString &profileName, QString &profilePath, int page);

    // ---- Theme settings (KVProfileManager_theme.cpp) -----------------------
    void saveThemeBackground(const QString &value, const QString &profileName, const QString &profilePath);
    void saveThemeBackgroundCover(const QString &value, const QString &profileName, const QString &profilePath);
    void saveThemeRotateAngle(int angle, const QString &profileName, const QString &profilePath);

    // ---- Pages (KVProfileManager_pages.cpp) --------------------------------
    ProfileData createPageProfile(const QString &device, const QString &mainProfileName, QJsonObject actions);
    QJsonObject getProfilePages(const QString &profileName, const QString &profilePath);
    void saveProfilePages(const QJsonObject &pages, const QString &profileName, const QString &profilePath);
    // For a change nobody waits for on disk (the page shown): the kept
    // manifest takes the pages at once, and writeProfileSoon writes it on the
    // next turn of the event loop, after the work already waiting to run. A
    // write of the same manifest before then replaces the pending one; the
    // store's release writes it.
    void keepProfilePages(const QJsonObject &pages, const QString &profileName, const QString &profilePath);
    void writeProfileSoon(const QString &profileName, const QString &profilePath);
    // Writes the manifests still pending.
    void writePendingManifests();
    bool deletePageProfile(const QString &pageName, const QString &mainProfileName);

    // ---- Folder and key sub-profiles (KVProfileManager_folders.cpp) --------
    ProfileData createFolderActionProfile(const QString &device, const QString &mainProfileName);
    ProfileData loadFolderActionProfile(const QString &mainProfileName, const QString &folderName);
    bool deleteFolderActionProfile(const QString &folderName, const QString &mainProfileName);
    bool pasteFolderActionKVProfile(const QString &sourceMainProfilePath, const QString &sourceFolderName,
                                    const QString &targetMainProfilePath, const QString &targetFolderName);
    bool pasteFolderActionKVProfile(const QString &sourceFolderName, const QString &targetFolderName);
    ProfileData createBtnProfile(const QString &device, const QString &serialNumber);
    bool deleteProfile(const QString &profileName);

    // ---- Loading from disk (KVProfileManager_load.cpp) ---------------------
    ProfileData loadProfile(const QString &profileName);
    // loadProfile of each name in order (an empty record for a name that is
    // not a profile folder); the folders are read ahead, a few at once.
    QList<ProfileData> loadProfiles(const QStringList &profileNames);
    // An empty record, with nothing written, when the manifest is refused
    // (KVManifestValidator).
    ProfileData loadImportedProfile(const QString &profileName);
    ProfileData loadImportedFolderActionProfile(const QString &mainProfileName, const QString &presentName,
                                                const QString &newName);

    // ---- Profile packages (KVProfileManager_packages.cpp) ------------------
    // Copies the package into the profile root and starts unpacking it into
    // a new profile folder; true when the unpack was started. The outcome
    // follows as sigImportProfileFinished (and sigImportProfile).
    bool importProfile(const QString &path);
    // The store's import of a downloaded package: with removeSource the
    // downloaded file is deleted once it has been copied; false otherwise.
    bool importProfile(const QString &path, bool removeSource);
    // Packs the profile folder's top-level entries and copies the package to
    // targetPath; true when packing was started. The outcome follows as
    // sigExportProfileFinished.
    bool exportProfile(const QString &profilePath, const QString &targetPath);

    // ---- Default profiles (KVProfileManager_defaults.cpp) ------------------
    // Installs the brand's default packages on the first start (and the
    // Wb5-family ones once afterwards); waits for each package.
    void importDefaultProfile();

    int importExpected = 0;
    int importDone = 0;

private:
    // Where each entry of temporaryProfileDataList is, by profileDataKey.
    static QString profileDataKey(const QString &profileName, const QString &profilePath);
    void reindexTemporaryProfileData();
    // Whether a device's list holds the entry, by manifestEntryKey.
    static QString manifestEntryKey(const ProfileInformation &profileInformation);
    void reindexManifestProfileNames();

    QList<ProfileData> temporaryProfileDataList;
    QHash<QString, qsizetype> temporaryProfileDataIndex;
    QMutex temporaryProfileDataMutex;
    QHash<QString, QList<ProfileInformation>> manifestProfileNameList;
    QSet<QString> manifestProfileNameKeys;
    // Keeps the pages in the cached manifest and hands it back; false when
    // the profile is not cached.
    bool keepProfilePages(const QJsonObject &pages, const QString &profileName, const QString &profilePath,
                          ProfileData *kept);
    struct PendingManifest
    {
        QString path;
        QJsonDocument document;
    };
    // Manifest writes of writeProfileSoon, by profileDataKey.
    QHash<QString, PendingManifest> pendingManifests;
    QMutex pendingManifestsMutex;

public:
    int pageIndexCount = 0;
    bool keyInputBlocked = false;

signals:
    void sigImportProfile(QString deviceUUID, ProfileInformation profileInformation);
    bool sigImportProfile_CurrentDev(QString profile);
    // Outcome of an import (user, store or device reset) once its unpack has
    // ended, and of an export once its package is in place or has failed.
    void sigImportProfileFinished(QString packagePath, bool succeeded, QString message);
    void sigExportProfileFinished(QString targetPath, bool succeeded, QString message);
    // A device-reset re-import has ended: the program must restart (the
    // main window connects its restart).
    void sigRestartRequested();

public slots:
    // Action persistence (KVProfileManager_actions.cpp).
    bool onUpdateActionTmpData(const QString &tmpCurrentProfileName, const QString &tmpCurrentProfilePath,
                               const ActionData &actionData);
    bool onInsertAction(const QString &tmpCurrentProfileName, const QString &tmpCurrentProfilePath,
                        const ActionData &actionData);
    bool onRemoveAction(const QString &tmpCurrentProfileName, const QString &tmpCurrentProfilePath, int column,
                        int row);
    ActionData onGetAction(const QString &tmpProfileName, const QString &tmpProfilePath, int column, int row);

    // Re-import after a device reset (KVProfileManager_import.cpp).
    bool onImportProfile_CurrentDev(QString profile);

private:
    KVProfileManager();
    ~KVProfileManager() override;

    // ---- Names and paths taken from manifests (KVProfileManager_paths.cpp) -
    // One path component (no separator, not "." or "..") ending in ".kvProfile".
    static bool isProfileFolderName(const QString &name);
    // A profile folder name, or "btn_" followed by a model identifier.
    static bool isSubProfileFolderName(const QString &name);
    // The sub-profile's folder in the main profile's "profiles" folder, in
    // native separators; empty when the name is refused or the path would
    // leave that folder.
    static QString subProfileFolder(const QString &mainProfilePath, const QString &folderName);
    static QString mainProfileFolder(const QString &mainProfileName);
    static QString manifestPathOf(const QString &profilePath);

    // ---- Sub-profiles for pages and folders (KVProfileManager_create.cpp) ---
    // A fresh sub-profile (name and path) in the main profile's "profiles"
    // folder, which is created when missing; an empty record on failure.
    ProfileData newSubProfile(const QString &mainProfileName);
    // Writes a sub-profile's manifest holding the actions and caches it; the
    // record comes back without document when the write failed.
    ProfileData writeSubProfile(ProfileData profileData, const QString &device, const QJsonObject &actions);

    bool pasteFolderActionKVProfile(const QString &sourceMainProfilePath, const QString &sourceFolderName,
                                    const QString &targetMainProfilePath, const QString &targetFolderName,
                                    QStringList ancestors);
    ProfileData loadImportedFolderActionProfile(const QString &mainProfileName, const QString &presentName,
                                                const QString &newName, QStringList ancestors);
    // Writes one manifest member of a profile and of its cache entry.
    bool saveManifestMember(const QString &member, const QJsonValue &value, const QString &profileName,
                            const QString &profilePath, const std::function<void(ProfileData &)> &setRecord);
    // Binding and renaming: `member` is "AppIdentifier" or "Name".
    bool updateProfileEntry(const ProfileInformation &profileInformation, const QString &member,
                            const QJsonValue &value);
    void loadSubProfiles(const ProfileData &profileData);
    ProfileData loadImportedProfile(const QString &profileName, QString *problem);
    // Removes the temporary files that a killed save of the folder's
    // manifest left beside it (KVProfileManager_manifest.cpp).
    static void removeLeftoverSaveFiles(const QString &profilePath);
    static void removeLeftoverSaveFiles(const QString &profilePath, const QStringList &leftovers);
    // loadProfile with what its folder holds already looked at.
    ProfileData loadProfile(const QString &profileName, const KVProfileFolderLook &look);
    // The manifest's object as readProfile gives it, from the object read.
    QJsonDocument readProfile(const QString &path, QJsonObject manifest);

    static KVProfileManager *instancePointer;

    // ---- Profile packages (KVProfileManager_packages.cpp) ------------------
    bool startPackageImport(const QString &path, bool removeSource, bool deviceReset);
    bool finishPackageImport(const QString &root, const QString &newName, const QString &folderName,
                             const QString &packageCopy, bool announce, QString *message);
    void restartAfterReimport();

    // ---- Default profiles (KVProfileManager_defaults.cpp) ------------------
    void installDefaultPackage(const QString &candidate);
    bool finishDefaultPackage(const QString &newName);
};
