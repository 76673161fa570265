#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Decides whether a profile manifest can be used. It accepts every manifest
// the program writes itself and refuses only what the readers could not
// use: no JSON object, an empty object, or a member of the wrong type.
// Members that are missing are not checked.
class KVManifestValidator
{
public:
    // Checks a manifest object; `problem` (when given) says why it was refused.
    static bool check(const QJsonObject &manifest, QString *problem = nullptr);

    // Parses the bytes of a plain "manifest.json" and checks them; the
    // object goes to `manifest` when accepted.
    static bool checkJson(const QByteArray &json, QJsonObject *manifest = nullptr, QString *problem = nullptr);

    // Reads and checks the manifest of a profile folder the way the store
    // reads it: the enciphered "manifest.loadingPackage" when present, else
    // "manifest.json". False when there is none or it was refused.
    static bool readFolder(const QString &profileFolder, QJsonObject *manifest = nullptr,
                           QString *problem = nullptr);
};
