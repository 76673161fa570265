#pragma once

#include <QString>

// Paints the device canvas's keyboard pictures into <resources>/images: the
// keyboard badge (84 x 84) and the keyboard drawn behind the keyboard
// family's view (1048 x 322).
bool writeCanvasArtwork(const QString &resourcesRoot);
