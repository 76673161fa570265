#pragma once

#include <QString>

// Paints the device view's pictures: the function-key icons, the check
// marks of the function list and the scene tiles into <resources>/images,
// and the keyboard-panel pictures into <artwork>/CoreConfiguration.
bool writeDeviceViewArtwork(const QString &resourcesRoot, const QString &artworkRoot);
