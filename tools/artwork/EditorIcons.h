#pragma once

#include <QString>

// Paints the editor widgets' small pictures into <resources>/images: the
// menu check mark, the drop-down arrows, the hotkey placeholder, the title
// position and font style glyphs and the device chooser's keypad picture.
bool writeEditorIcons(const QString &resourcesRoot);
