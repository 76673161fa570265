#pragma once

#include <QString>

// Paints the property panel's pictures into <resources>/images: the delete
// button, the title style button, the password reveal eye, the contents
// arrow and the folder, file and sound chooser buttons (grey and lit).
bool writeInspectorIcons(const QString &resourcesRoot);
