#pragma once

#include <QString>

// Writes the built-in plugin folders below root, normally data/builtinPlugins:
// manifest.json, en.json and a texts file per other language
// (BuiltinPluginTexts.h), and the pictures of every action, state and category.
class BuiltinPlugins
{
public:
    static bool write(const QString &root);
};
