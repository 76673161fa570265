#pragma once

#include <QString>

// Paints the main window chrome's pictures into <resources>/images: the
// toolbar and title-strip glyphs, the notification status icons, the
// support panel buttons with their pop-up backgrounds and the account
// picture.
bool writeChromeIcons(const QString &resourcesRoot);
