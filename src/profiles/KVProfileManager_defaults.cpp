/*
 * Installs the profile packages shipped in the resources folder. importDefaultProfile picks model
 * and language folders by brand, combines each with a list of file names and passes the candidates
 * to installDefaultPackage, which ignores those that do not exist. That method unpacks into a
 * freshly reserved folder while a local event loop waits, and finishDefaultPackage loads and
 * registers the result. Two stored flags, one for the first installation and one for the Wb5
 * folders, decide which pass still has to run.
 */
#include "profiles/KVProfileManager.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/KVTimer.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/ZipManager.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>

namespace {

// Records that the Wb5 folders have been dealt with. The first installation sets it on reaching a
// folder named Wb5, the later pass sets it at its end.
const QString kWb5CopyState = QStringLiteral("DefaultWb5ProfileCopyState/copyState");
constexpr int kPackageWait = 10000;

// Names to try in each folder, whatever its language; a name without a file there is skipped.
// Order matters: the later Wb5 pass takes the first 19 of these 24, so a name inserted further up
// pushes another out of that range.
const QStringList &generalFileNames()
{
    static const QStringList names = {
        QStringLiteral("FENNIC.keyvaneProfile"),
        QStringLiteral("WINDOWS 控制.keyvaneProfile"),
        QStringLiteral("Windows Controller.keyvaneProfile"),
        QStringLiteral("Mac控制.keyvaneProfile"),
        QStringLiteral("常用网站.keyvaneProfile"),
        QStringLiteral("Favorite Web.keyvaneProfile"),
        QStringLiteral("Favorite Websites.keyvaneProfile"),
        QStringLiteral("信息看板.keyvaneProfile"),
        QStringLiteral("Info. Board.keyvaneProfile"),
        QStringLiteral("Touchbar.keyvaneProfile"),
        QStringLiteral("音乐控制台.keyvaneProfile"),
        QStringLiteral("Music Console.keyvaneProfile"),
        QStringLiteral("直播 OBS 控制.keyvaneProfile"),
        QStringLiteral("OBS.keyvaneProfile"),
        QStringLiteral("OBS Live Stream.keyvaneProfile"),
        QStringLiteral("Word.keyvaneProfile"),
        QStringLiteral("Photoshop.keyvaneProfile"),
        QStringLiteral("画图.keyvaneProfile"),
        QStringLiteral("Windowspaint.keyvaneProfile"),
        QStringLiteral("LOL.keyvaneProfile"),
        QStringLiteral("Информационная панель.keyvaneProfile"),
        QStringLiteral("Консоль музыки.keyvaneProfile"),
        QStringLiteral("Сцена по умолчанию.keyvaneProfile"),
        QStringLiteral("Часто используемые сайты.keyvaneProfile"),
    };
    return names;
}

const QStringList &borvikFileNames()
{
    static const QStringList names = {
        QStringLiteral("Information Panel.borvikdeckProfile"),
        QStringLiteral("Go to webpage.borvikdeckProfile"),
        QStringLiteral("Windows Controller.borvikdeckProfile"),
        QStringLiteral("Mac Controller.borvikdeckProfile"),
        QStringLiteral("Media Controllers.borvikdeckProfile"),
    };
    return names;
}

// "<model folder>/<language folder>" for every model folder.
QStringList withLanguage(const QStringList &models, const QString &language)
{
    QStringList folders;
    for (const QString &model : models)
        folders.append(model + QLatin1Char('/') + language);
    return folders;
}

// Folders of the first installation, in the order they are tried.
QStringList firstInstallationFolders(const QString &brand)
{
    // Brands whose folders do not depend on the language.
    if (brand == QLatin1String("BORVIK_DECK"))
        return withLanguage({"UX402", "UX409", "UX27Wb5", "UX39Gd4"}, "ko");
    if (brand == QLatin1String("PELTRIX"))
        return withLanguage({"PELTRIX-STREAM"}, "ja");
    if (brand == QLatin1String("DTX-ONE"))
        return withLanguage({"DTX-ONE", "DTX-TWO"}, "en");
    if (brand == QLatin1String("WENDREL_ru"))
        return withLanguage({"Zt286R", "Zt297", "Zt16R", "Zt16RY8"}, "ru");
    if (brand == QLatin1String("Fonvar"))
        return {};

    // What a language number selects depends on the brand: 0 gives zh for Brightwell but ru for
    // Kavrel, and 1 gives zh_HK for WENDREL_zh_CN.
    const int language = Utilities::getLanguage(brand);
    const QString zhEn = language == 0 ? QStringLiteral("zh") : QStringLiteral("en");
    if (brand == QLatin1String("Brightwell")) {
        return withLanguage({language == 0 ? "Q48Y7" : "Q48Y7E", "Q48", "Q48Y6", "Q48S", "Q64", "Q46H", "Q275H", "Wb5",
                             "Wb5E", "Wb5Y8", "Wb5Y8E", "Q48Wb8", "Q48Wb8E", "EW_H387", "Jm46"},
                            zhEn);
    }
    if (brand == QLatin1String("WENDREL_zh_CN")) {
        const QStringList models = {"Zt286", "Zt297", "Zt16", "Zt16Y8"};
        if (language == 0)
            return withLanguage(models, "zh");
        if (language == 1)
            return withLanguage(models, "zh_HK");
        // Other languages have no folders for this brand, so nothing is installed, and
        // importDefaultProfile still marks the first installation as done.
        return {};
    }
    if (brand == QLatin1String("Kavrel")) {
        const QStringList models = {"Wb5-R", "Q48S-R"};
        if (language == 0)
            return withLanguage(models, "ru");
        if (language == 1)
            return withLanguage(models, "en");
        return {};
    }
    if (brand == QLatin1String("HARNOX"))
        return withLanguage({"HW876"}, language == 1 ? "en" : "pl");
    if (brand == QLatin1String("HULMAR"))
        return withLanguage({"TMZ-Y-476"}, language == 0 ? "zh" : "ko");

    // Brands that differ only in their model folders. A model may itself contain a slash:
    // WENDREL_Test/Zt16 with language 0 becomes WENDREL_Test/Zt16/zh.
    static const QList<QPair<QString, QStringList>> zhEnBrands = {
        {"DRELLI", {"DRELLI_Vt27"}},
        {"Fennic", {"PadUnitOptic47", "PadUnitOptic48"}},
        {"keyvaneQ64", {"keyvaneQ64"}},
        {"WENDREL", {"Zt286E", "Zt297", "Zt16E", "Zt16EY8"}},
        {"Cinvel", {"TQ-736", "Wb5E"}},
        {"Dovrak", {"GW84", "NH47", "GW79"}},
        {"VorskQ64TC", {"VorskQ64TC"}},
        {"Xalith", {"JolvikOne"}},
        {"LOMENDI", {"LOMENDI"}},
        {"WENDREL_Test", {"WENDREL_Test/Zt16", "WENDREL_Test/Zt17", "WENDREL_Test/Zt18"}},
        {"KeyvaneLP-5", {"LP-5"}},
        {"KeyvaneJm-46", {"Jm-46"}},
        {"KEYVANE_LP4IN7", {"LP4IN7", "LP4IN7-3", "LP-5", "LP-6"}},
        {"KEYVANE_Abrenna", {"Abrenna"}},
        {"TOVRIN", {"FerrixPro", "FerrixProY6", "FerrixProKB"}},
        {"yarrick", {"Vt8"}},
        {"IVREL", {"VN-827", "VN-8261"}},
        {"Lurek-Mondrel", {"MNQLKTZV"}},
    };
    for (const auto &row : zhEnBrands) {
        if (brand == row.first)
            return withLanguage(row.second, zhEn);
    }
    return {};
}

// Folders of the Wb5-family installation.
QStringList wb5Folders(const QString &brand)
{
    // For other brands the later pass has no folders to visit and merely sets its flag.
    if (brand != QLatin1String("Brightwell"))
        return {};
    const QString language = Utilities::getLanguage(brand) == 0 ? QStringLiteral("zh") : QStringLiteral("en");
    return withLanguage({"Wb5", "Wb5Y8", "Wb5Y8E"}, language);
}

QString defaultProfileRoot()
{
    return Utilities::getResourcesPath() + "/defaultData/defaultProfiles/";
}

// The closing separator lets a file name be appended directly.
QString candidateFolder(const QString &folder)
{
    return QDir::toNativeSeparators(defaultProfileRoot() + folder + QLatin1Char('/'));
}

} // namespace

void KVProfileManager::importDefaultProfile()
{
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    if (!Utilities::isCopyDefaultProfile()) {
        QStringList names = brand == QLatin1String("BORVIK_DECK") ? borvikFileNames() : generalFileNames();
        const QStringList folders = firstInstallationFolders(brand);
        if (brand == QLatin1String("WENDREL_ru"))
            names.append(QStringLiteral("Music Console.keyvaneProfile"));
        // Has to be in native form, because candidateFolder converts its result. The separators on
        // both sides make it match the folder Wb5 but not Wb5E or Wb5Y8.
        const QString wb5 = QDir::toNativeSeparators(QStringLiteral("/Wb5/"));
        for (const QString &folder : folders) {
            const QString folderPath = candidateFolder(folder);
            for (const QString &name : std::as_const(names)) {
                // The flag goes by the folder, not by a file being found in it, so a later run
                // will not go over the Wb5 family again.
                if (folderPath.contains(wb5))
                    SettingsFile::setValue(kWb5CopyState, true);
                installDefaultPackage(folderPath + name);
            }
        }
        Utilities::alreadyCopyDefaultProfile();
        return;
    }

    if (SettingsFile::value(kWb5CopyState, false).toBool())
        return;
    // The cut ends at Windowspaint and leaves out the last five names of the general list.
    const QStringList names =
        brand == QLatin1String("BORVIK_DECK") ? borvikFileNames() : generalFileNames().mid(0, 19);
    for (const QString &folder : wb5Folders(brand)) {
        const QString folderPath = candidateFolder(folder);
        for (const QString &name : names)
            installDefaultPackage(folderPath + name);
    }
    SettingsFile::setValue(kWb5CopyState, true);
}

// Returns only after the unpack has finished, failed or timed out. Events are still processed
// during the wait, so other slots can run before this call ends.
void KVProfileManager::installDefaultPackage(const QString &candidate)
{
    if (!QFileInfo(candidate).isFile())
        return;
    const QString newName = getNewKVProfileName(QString());
    if (newName.isEmpty())
        return;
    const QString destination = Utilities::getKeyvaneProfilePath() + "/" + newName;
    const QString packageCopy = destination + ".zip";
    if (!Utilities::copyFileToPath(QFileInfo(candidate).absoluteFilePath(), packageCopy, true))
        return;

    QEventLoop loop;
    KVTimer timer;
    timer.setSingleShot(true);
    auto *zipManager = new ZipManager(ZipManager::LibraryQuaZip, nullptr);
    bool installed = false;
    // The handlers refer to loop, installed and quit, which are locals of this call, so none may
    // run after it returns; deleting zipManager cuts its connections.
    const auto quit = [&loop] {
        if (loop.isRunning())
            loop.quit();
    };
    connect(&timer, &KVTimer::timeout, this, quit);
    connect(zipManager, &ZipManager::unPackageError, this, quit);
    connect(zipManager, &ZipManager::unPackageFinish, this,
            [this, &installed, &quit, newName](const QString &, const QString &folderName) {
                // The reported folder has to be the one reserved above; a finish for anything else
                // ends the wait with installed still false.
                installed = folderName == newName && finishDefaultPackage(newName);
                quit();
            });
    zipManager->unPackage(packageCopy, destination, QByteArray(), QString(), false);
    // Bounds the wait in case neither unpack signal arrives; installed is then still false.
    timer.start(kPackageWait);
    loop.exec();
    timer.stop();
    delete zipManager;
    // The zip copy sits beside the profile folder, not in it, and goes whether the install worked
    // or not.
    Utilities::deleteFile(packageCopy);
    // A refused package leaves no empty profile folder behind.
    if (!installed)
        QDir().rmdir(destination);
}

// Runs inside the unPackageFinish handler. On false the folder has already been deleted with its
// contents, so the rmdir in installDefaultPackage finds nothing left to remove.
bool KVProfileManager::finishDefaultPackage(const QString &newName)
{
    ProfileData profileData = loadImportedProfile(newName);
    if (profileData.profileName.isEmpty() || profileData.profilePath.isEmpty()) {
        // The unpack has ended: a package with a refused manifest goes entirely.
        Utilities::deleteFileOrFolder(mainProfileFolder(newName));
        return false;
    }

    ProfileInformation information;
    information.profileName = profileData.profileName;
    information.profilePath = profileData.profilePath;
    information.deviceUUID = profileData.DeviceUUID;
    information.name = getNewManifestProfileCopyName(profileData.DeviceUUID, profileData.Name);
    information.appIdentifier = profileData.doc.object().value(QLatin1String("AppIdentifier")).toString();

    // The manifest is rewritten only when the chosen name differs from the packaged one, so that
    // disk, cache and name list carry the same name. In that rewrite a missing AppIdentifier
    // becomes an empty string; with an unchanged name the file stays as unpacked.
    if (information.name != profileData.Name) {
        profileData.Name = information.name;
        QJsonObject manifest = profileData.doc.object();
        manifest.insert(QStringLiteral("AppIdentifier"), information.appIdentifier);
        manifest.insert(QStringLiteral("Name"), information.name);
        profileData.doc = QJsonDocument(manifest);
        saveProfile(profileData.manifestPath, manifest);
        addTemporaryProfileData(profileData);
    }
    insertManifestProfileName(information);
    return true;
}
