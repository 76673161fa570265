#pragma once

#include "ActionData.h"
#include "ProfileData.h"
#include "ProfileInformation.h"
#include "SettingsData.h"
#include "StatesData.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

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

    // ---- Profile creation (KVProfileManager_create.cpp) --------------------
    ProfileData createProfile(const QString &device, const QString &serialNumber);

    int importExpected = 0;
    int importDone = 0;

private:
    QList<ProfileData> temporaryProfileDataList;
    QMutex temporaryProfileDataMutex;
    QHash<QString, QList<ProfileInformation>> manifestProfileNameList;

public:
    int pageIndexCount = 0;
    bool keyInputBlocked = false;

signals:
    void sigImportProfile(QString deviceUUID, ProfileInformation profileInformation);
    bool sigImportProfile_CurrentDev(QString profile);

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

    static KVProfileManager *instancePointer;
};
