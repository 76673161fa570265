#pragma once

#include <QString>

// Writes the key pictures of the program's resources into folder and the
// placeholder's Base64 text into textFolder; false when a file cannot be written.
bool writeKeyOverlays(const QString &folder, const QString &textFolder);
