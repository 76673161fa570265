#pragma once

#include <QString>

// Paints the address page's check marks into <resources>/images.
bool writeSettingsIcons(const QString &resourcesRoot);
