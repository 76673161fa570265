#pragma once

#include <QString>

// Paints the GIF upload window's browse button picture into <resources>/images.
bool writeGifWindowIcons(const QString &resourcesRoot);
