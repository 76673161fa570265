/*
 * Validates a manifest in layers: readFolder picks the file, checkJson parses plain bytes, check
 * tests the top-level members and checkAction tests each action. The first fault ends the check;
 * refuse records its reason and the false result passes straight up. The caller's manifest object
 * is assigned only after acceptance, so on refusal it keeps its earlier content.
 */
#include "profiles/KVManifestValidator.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// The result is false in every case, so a caller can record the reason and fail in one return
// statement. The text is written only on refusal; after an accepted manifest the caller's string
// still holds whatever it held before.
bool refuse(QString *problem, const QString &text)
{
    if (problem)
        *problem = text;
    return false;
}

// One action under "Actions": its states and, for multi-actions, its steps.
bool checkAction(const QString &position, const QJsonObject &action, QString *problem)
{
    // value() gives Undefined for a missing key, which is accepted. A key that is present with
    // null is not Undefined and not an array, so "States": null is refused.
    const QJsonValue states = action.value(QLatin1String("States"));
    if (!states.isUndefined() && !states.isArray())
        return refuse(problem, QStringLiteral("\"States\" of the action at \"%1\" is not an array").arg(position));

    const QJsonValue steps = action.value(QLatin1String("Actions"));
    if (steps.isUndefined())
        return true;
    if (!steps.isArray())
        return refuse(problem, QStringLiteral("\"Actions\" of the action at \"%1\" is not an array").arg(position));
    const QJsonArray list = steps.toArray();
    // Only the kind of each step is tested, not its members: [] and [{}] pass, while [{}, 3] is
    // refused because of the 3.
    for (const QJsonValue &step : list) {
        if (!step.isObject())
            return refuse(problem,
                          QStringLiteral("\"Actions\" of the action at \"%1\" holds a non-object").arg(position));
    }
    return true;
}

} // namespace

bool KVManifestValidator::check(const QJsonObject &manifest, QString *problem)
{
    // This is also where a failed decipher is caught, since readFolder then passes an empty
    // object.
    if (manifest.isEmpty())
        return refuse(problem, QStringLiteral("The manifest is empty"));

    const QJsonValue device = manifest.value(QLatin1String("DeviceUUID"));
    if (!device.isUndefined() && !device.isString())
        return refuse(problem, QStringLiteral("\"DeviceUUID\" is not a text"));

    // Actions are stored by key position, "column,row".
    const QJsonValue actions = manifest.value(QLatin1String("Actions"));
    // A manifest without "Actions" is complete as it stands, for example one that holds only a
    // "DeviceUUID" text.
    if (actions.isUndefined())
        return true;
    if (!actions.isObject())
        return refuse(problem, QStringLiteral("\"Actions\" is not an object"));
    const QJsonObject byPosition = actions.toObject();
    for (auto it = byPosition.constBegin(); it != byPosition.constEnd(); ++it) {
        if (!it.value().isObject())
            return refuse(problem, QStringLiteral("The action at \"%1\" is not an object").arg(it.key()));
        if (!checkAction(it.key(), it.value().toObject(), problem))
            return false;
    }
    return true;
}

bool KVManifestValidator::checkJson(const QByteArray &json, QJsonObject *manifest, QString *problem)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(problem, QStringLiteral("The manifest is not JSON: %1").arg(error.errorString()));
    // Valid JSON can still have an array at the top, such as [], which parses without error and is
    // refused here.
    if (!document.isObject())
        return refuse(problem, QStringLiteral("The manifest is not a JSON object"));
    const QJsonObject object = document.object();
    if (!check(object, problem))
        return false;
    if (manifest)
        *manifest = object;
    return true;
}

bool KVManifestValidator::readFolder(const QString &profileFolder, QJsonObject *manifest, QString *problem)
{
    const QString encrypted = QDir::toNativeSeparators(profileFolder + "/" + "manifest.loadingPackage");
    // The presence of the enciphered file alone decides. If it is refused, the plain manifest
    // beside it is not tried, so the reason reported belongs to the enciphered one.
    if (QFileInfo::exists(encrypted)) {
        // Anything that does not decipher to an object comes back empty.
        const QJsonObject object = Utilities::decryptAsManifestJson(encrypted);
        if (!check(object, problem))
            return false;
        if (manifest)
            *manifest = object;
        return true;
    }

    const QString plain = QDir::toNativeSeparators(profileFolder + "/" + "manifest.json");
    if (!QFileInfo::exists(plain))
        return refuse(problem, QStringLiteral("There is no manifest"));
    QFile file(plain);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(problem, QStringLiteral("The manifest can not be read: %1").arg(file.errorString()));
    // An empty file takes this path too: the parser reports an error for zero bytes, so it is
    // refused as not being JSON.
    return checkJson(file.readAll(), manifest, problem);
}
