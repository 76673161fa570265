#pragma once

#include <QString>

// Paints the property panel's pictures into <resources>/images: the delete
// button, the title style button, the password reveal eye, the contents
// arrow, the folder, file and sound chooser buttons (grey and lit) and the
// key preview's icon menu corner.
bool writeInspectorIcons(const QString &resourcesRoot);
