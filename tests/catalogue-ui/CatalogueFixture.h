/*
 * Writes store plugin folders and a store cache file to disk, and reads back which rows and
 * categories a catalogue tree holds. Objects from action() go into the array that
 * writeStorePlugin() puts in the manifest; the same folder name, given to writeStoreCache(), ties
 * the cache entry to that plugin. The readers identify rows by item data in column 0. A failed
 * "en.json" or cache write gives a warning and does not fail the test by itself.
 */
#pragma once

#include "catalogue-ui/ActionTreeItemRole.h"
#include "catalogue-ui/KVActionTreeWidget.h"
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidgetItem>

// Store plugin folders without code in the installed-plugins folder, their
// store cache entries, and readers of what the catalogue shows.
namespace CatalogueFixture {

inline QJsonObject action(const QString &uuid, const QString &name, const QJsonObject &extra = {})
{
    // Starts from the extra keys and inserts the fixed ones over them, so extra can add keys but
    // cannot change "UUID", "Name", "Icon" or "Tooltip".
    QJsonObject object = extra;
    object.insert("UUID", uuid);
    object.insert("Name", name);
    object.insert("Icon", "Images/" + uuid);
    object.insert("Tooltip", name + " tip");
    return object;
}

// A store plugin folder with its manifest and, when given, its "en.json".
inline QString writeStorePlugin(const QString &folder, const QString &category, const QJsonArray &actions,
                                const QJsonObject &english = {})
{
    // The plugin's name is the third dot-separated part of the folder:
    // "com.maker.clock.quavenPlugin" gives "clock", and a folder with fewer parts gives an empty
    // name.
    QJsonObject manifest{{"Name", folder.section('.', 2, 2)}, {"Version", "1.2"}, {"Actions", actions}};
    // An empty category leaves both keys out of the manifest, which is not the same as writing
    // them empty.
    if (!category.isEmpty()) {
        manifest.insert("Category", category);
        manifest.insert("CategoryIcon", "category");
    }
    const QString path = KVTest::writePlugin(folder, manifest);
    // Comes after writePlugin(), whose returned path is where the translation goes.
    if (!english.isEmpty() && !KVTest::writeFile(path + "/en.json", QJsonDocument(english).toJson()))
        qWarning() << "cannot write en.json";
    return path;
}

// "StoreCache.json" listing, per plugin folder, the models it was installed for.
inline void writeStoreCache(const QList<QPair<QString, QStringList>> &plugins)
{
    // Built from this list alone; nothing is merged from an earlier cache, so pass all plugins in
    // one call.
    QJsonArray entries;
    for (const auto &plugin : plugins)
        entries.append(QJsonObject{{"title", plugin.first.section('.', 2, 2)},
                                   {"fileName", plugin.first},
                                   {"device", QJsonArray::fromStringList(plugin.second)}});
    QJsonObject root{{"plugins", entries}};
    if (!KVTest::writeFile(Utilities::getKeyvaneStoreCachePath() + "/StoreCache.json", QJsonDocument(root).toJson()))
        qWarning() << "cannot write the store cache";
}

// Empty for a row that carries no action object.
inline QString uuidOf(QTreeWidgetItem *row)
{
    return row->data(0, ActionObjectRole).toJsonObject().value("UUID").toString();
}

// "<plugin folder>/<UUID>" of every visible action row, in tree order; only
// rows of folders whose name ends with the suffix.
inline QStringList shownRows(KVActionTreeWidget *tree, const QString &suffix = ".quavenPlugin")
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        // A row's isHidden() tells nothing about its parent, so rows under a hidden category must
        // be left out here.
        if (category->isHidden())
            continue;
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            const QString folder = row->data(0, PluginFolderRole).toString();
            if (!row->isHidden() && folder.endsWith(suffix))
                rows << folder.section('.', 2, 2) + "/" + uuidOf(row);
        }
    }
    return rows;
}

// Finds hidden rows too, and returns the first match in tree order or null. The suffix tells apart
// plugins that share a UUID; left out, it matches every folder.
inline QTreeWidgetItem *findRow(KVActionTreeWidget *tree, const QString &uuid, const QString &folderSuffix = {})
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            if (uuidOf(row) == uuid && row->data(0, PluginFolderRole).toString().endsWith(folderSuffix))
                return row;
        }
    }
    return nullptr;
}

// Matches the whole title, case included, and finds hidden categories as well; null when there is
// none.
inline QTreeWidgetItem *findCategory(KVActionTreeWidget *tree, const QString &title)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, DisplayNameRole).toString() == title)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

} // namespace CatalogueFixture
