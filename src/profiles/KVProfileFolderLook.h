#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What loading a profile needs of its folder, gathered with one listing and
// one read: whether the manifest is there and whether it is enciphered, the
// plain manifest itself, the leftovers of interrupted saves and whether the
// folder holds sub-profiles. Gathering only reads, so the looks of many
// folders are gathered on worker threads at once (readAll).
class KVProfileFolderLook
{
public:
    static KVProfileFolderLook of(const QString &folder);
    // The looks of the folders in their order; large lists are shared among
    // a few worker threads.
    static QList<KVProfileFolderLook> readAll(const QStringList &folders);

    // Whether a file name is what an interrupted QSaveFile leaves beside a
    // manifest: "manifest.json." or "manifest.loadingPackage." and six letters.
    static bool isLeftoverName(const QString &name);

    QString folder;
    // The folder could be listed; nothing below is known otherwise.
    bool listed = false;
    // "manifest.loadingPackage" and "manifest.json" exist (links followed).
    bool enciphered = false;
    bool plainManifest = false;
    // "manifest.json" could be read: manifest holds its object, empty when
    // it is not a JSON object.
    bool manifestRead = false;
    QJsonObject manifest;
    // Names of the leftover files of interrupted saves: regular files, not links.
    QStringList leftovers;
    // A "profiles" folder exists (links followed).
    bool subProfiles = false;
};
