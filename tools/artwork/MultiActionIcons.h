#pragma once

#include <QString>

// Paints the multi-action editor's pictures into <resources>/images: the
// back arrow, the move up and down arrows, the plus and minus of the step
// buttons, the row menu mark and the two delay pictures.
bool writeMultiActionIcons(const QString &resourcesRoot);
