#pragma once

#include <QString>

// Paints the action catalogue's pictures into <resources>/images: the
// category arrows, the NEW badge and the blue dot of new actions, the
// category icons (CategoryIcon/) and the search box's icons.
bool writeCatalogueArtwork(const QString &resourcesRoot);
