#pragma once

#include <QString>

// Paints the download list's pictures into <resources>/images: the arrow of
// the download button and the row's cancel cross, grey and white.
bool writeDownloadIcons(const QString &resourcesRoot);
