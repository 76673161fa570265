/*
 * Sets up a multi-action key in three stages: a manifest on disk, a matching entry in the profile
 * manager, then the key itself with its location, profile and action. The manifest and the entry
 * name the same folder, and the key is told that folder too, so the three must change together.
 */
#include "BenchMultiActionKey.h"

#include "KVCommon/src/Utilities.h"
#include "profiles/KVProfileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// QFile does not create missing folders, so the parent is made first. A write of no bytes counts
// as a failure, like a file that does not open.
bool writeJson(const QString &path, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

} // namespace

BenchMultiActionKey::BenchMultiActionKey(const QString &model, const QString &profileName, const QString &actionId,
                                         const QJsonArray &steps)
{
    const QString profileFolder = Utilities::getKeyvaneProfilePath() + QLatin1Char('/') + profileName;
    // Leaving here keeps m_key null, which is what isValid() tests.
    if (!writeJson(profileFolder + QStringLiteral("/manifest.json"),
                   QJsonObject{{"Actions", QJsonObject()}, {"DeviceModel", model}, {"Name", "Bench"},
                               {"Version", "1.0"}}))
        return;
    ProfileData profile;
    profile.profileName = profileName;
    profile.profilePath = profileFolder;
    profile.manifestPath = profileFolder + QStringLiteral("/manifest.json");
    profile.doc = QJsonDocument(QJsonObject{{"Actions", QJsonObject()}});
    KVProfileManager::instance()->addTemporaryProfileData(profile);

    m_device.setCurrentDeviceUUID(model);
    m_key = std::make_unique<KVActionCanvasLabel>(&m_device);
    m_key->setLocation(3);
    m_key->setCurrentProfileName(profileName);
    m_key->setCurrentProfilePath(profileFolder);
    m_key->resetActionData(false);
    m_action.UUID = QStringLiteral("com.brightwell.keyvane.multiactions.routine");
    m_action.ActionID = actionId;
    m_action.States = QJsonArray{QJsonObject()};
    m_action.Actions = steps;
    m_key->setActionData(m_action);
}
