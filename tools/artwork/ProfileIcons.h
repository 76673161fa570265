#pragma once

#include <QString>

// Paints the profile widgets' pictures into <resources>/images: the large
// panel buttons' settings, initialise and account glyphs, the profile row
// icon, the default-profile application tile and the editor bar's icons.
bool writeProfileIcons(const QString &resourcesRoot);
