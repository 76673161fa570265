// Manifest reading and migration on the import path: the input is a main
// profile's manifest, optionally followed by the manifests of two
// sub-profiles, separated by a line "%%". The imported profile is read
// (with its sub-profiles) and then loaded as at the next start.
#include "KVFuzz.h"

#include "KVCommon/src/Utilities.h"
#include "profiles/KVProfileManager.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstddef>
#include <cstdint>

namespace {

const QString kMain = QStringLiteral("FUZZMAIN-0000-0000-0000-000000000000.kvProfile");
const QString kSubProfiles[] = {QStringLiteral("FUZZSUB1-0000-0000-0000-000000000001.kvProfile"),
                                QStringLiteral("FUZZSUB2-0000-0000-0000-000000000002.kvProfile")};

// The sandbox but the main profile's folder, as it is between inputs.
QMap<QString, QString> outside;

QString mainFolderPath()
{
    return Utilities::getKeyvaneProfilePath() + QLatin1Char('/') + kMain;
}

bool isJson(const QByteArray &content)
{
    QJsonParseError error;
    QJsonDocument::fromJson(content, &error);
    return error.error == QJsonParseError::NoError;
}

// A manifest the store rewrote holds a JSON object; one that was no JSON
// at all is left as it was.
void checkManifest(const QString &path, const QByteArray &original)
{
    const QByteArray now = KVFuzz::readFile(path);
    if (now == original)
        return;
    if (!isJson(original))
        KVFuzz::fail(QStringLiteral("a manifest that is no JSON was replaced: %1").arg(path));
    if (!QJsonDocument::fromJson(now).isObject())
        KVFuzz::fail(QStringLiteral("a manifest was rewritten without a JSON object: %1").arg(path));
}

// At most three manifests, split at the lines "%%".
QList<QByteArray> splitManifests(const QByteArray &input)
{
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (qsizetype at = input.indexOf("\n%%\n"); at >= 0 && pieces.size() < 2; at = input.indexOf("\n%%\n", from)) {
        pieces.append(input.mid(from, at - from));
        from = at + 4;
    }
    pieces.append(input.mid(from));
    return pieces;
}

// Leaves the store as it was before the input: no cached record, no list entry.
void forgetProfiles(KVProfileManager *store, const QString &mainFolder)
{
    const auto lists = store->getManifestProfileNameList();
    for (const QList<ProfileInformation> &list : lists) {
        for (const ProfileInformation &information : list)
            store->removeTemporaryProfileData(information.profileName, information.profilePath);
        for (const ProfileInformation &information : list)
            store->removeManifestProfileName(information);
    }
    store->removeTemporaryProfileData(kMain, mainFolder);
    for (const QString &sub : kSubProfiles)
        store->removeTemporaryProfileData(sub, mainFolder + QStringLiteral("/profiles/") + sub);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KVFuzz::start(argc, argv);
    QDir().mkpath(Utilities::getKeyvaneProfilePath());
    KVProfileManager::instance();
    outside = KVFuzz::snapshot(KVFuzz::sandbox(), {mainFolderPath()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVProfileManager *store = KVProfileManager::instance();
    const QString mainFolder = mainFolderPath();

    const QList<QByteArray> parts =
        splitManifests(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));

    QStringList manifests{mainFolder + QStringLiteral("/manifest.json")};
    for (qsizetype i = 1; i < parts.size(); ++i)
        manifests << mainFolder + QStringLiteral("/profiles/") + kSubProfiles[i - 1]
                         + QStringLiteral("/manifest.json");
    for (qsizetype i = 0; i < parts.size(); ++i)
        KVFuzz::writeFile(manifests.at(i), parts.at(i));

    store->loadImportedProfile(kMain);
    for (qsizetype i = 0; i < parts.size(); ++i)
        checkManifest(manifests.at(i), parts.at(i));
    store->loadProfile(kMain);

    KVFuzz::expectUnchanged(outside, KVFuzz::snapshot(KVFuzz::sandbox(), {mainFolder}), "reading a manifest");

    forgetProfiles(store, mainFolder);
    KVFuzz::remove(mainFolder);
    return 0;
}
