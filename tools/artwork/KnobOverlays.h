#pragma once

#include <QString>

// Paints the knob overlays into <resources>/images:
//   knob_press2.png, knob_dextro2.png, knob_levo2.png   48 x 48, white on
//       transparent: a pressed knob, a turn clockwise and counter-clockwise
//   Wb8_btn_media_off.png                 72 x 72, a red slash on transparent
//   Wb8_micUnmuteDefaultAction-off.png    72 x 72, a red slash on black
// False when a file cannot be written.
bool writeKnobOverlays(const QString &resourcesRoot);
