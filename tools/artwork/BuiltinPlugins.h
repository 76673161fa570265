#pragma once

#include <QString>

// Writes the built-in plugin folders (manifest.json, en.json and the pictures
// of every action, state and category) below root, normally data/builtinPlugins.
class BuiltinPlugins
{
public:
    static bool write(const QString &root);
};
