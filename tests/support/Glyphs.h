#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

namespace KVTest {

// The characters of the text that the font, fallbacks included, would draw
// as the missing-glyph box (white space and controls left out).
QString missingGlyphs(const QString &text, const QFont &font);

// Every caption the window shows (its title, labels, buttons, check and
// radio boxes, combo box rows, tab titles) with a missing glyph, as
// "object: characters".
QStringList captionsWithMissingGlyphs(QWidget *window);

} // namespace KVTest
