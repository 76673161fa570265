#pragma once

#include <Qt>

// Item data roles of the catalogue rows (column 0). One value carries two
// meanings, chosen by IsCategoryRole: a category's expansion state or an
// action row's manifest entry.
enum ActionTreeItemRole {
    IsCategoryRole = Qt::UserRole,
    IconPathRole = Qt::UserRole + 1,
    DisplayNameRole = Qt::UserRole + 2,
    CategoryExpandedRole = Qt::UserRole + 3,
    ActionObjectRole = Qt::UserRole + 3,
    PluginManifestRole = Qt::UserRole + 4,
    PluginsDirRole = Qt::UserRole + 5,
    PluginFolderRole = Qt::UserRole + 6,
    DeviceModelsRole = Qt::UserRole + 7,
    NewMarkRole = Qt::UserRole + 8,
    FilteredOutRole = Qt::UserRole + 9,
    GatedCategoryRole = Qt::UserRole + 20,
};
