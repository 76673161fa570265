#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFileInfo>

QStringList KVProfileManager::getAllMainKVProfileNames()
{
    QStringList names;
    const QDir root(Utilities::getKeyvaneProfilePath());
    if (!root.exists())
        return names;

    QFileInfoList folders = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // Oldest first; folders created at the same time keep their name order.
    for (qsizetype pass = 0; pass < folders.size(); ++pass) {
        bool swapped = false;
        for (qsizetype i = 0; i + 1 < folders.size() - pass; ++i) {
            if (folders.at(i + 1).birthTime() < folders.at(i).birthTime()) {
                folders.swapItemsAt(i, i + 1);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }

    for (const QFileInfo &folder : std::as_const(folders)) {
        if (folder.absoluteFilePath().endsWith(QLatin1String(".kvProfile")))
            names.append(folder.fileName());
    }
    return names;
}
