#pragma once

#include <QImage>
#include <QString>

// Paints the pictures of the built-in actions: a white glyph on a dark rounded
// tile. A glyph is named by a word ("mic", "globe", "text:Aa", ...) followed by
// optional marks: "+" or "-" adds a badge, "/" strikes the glyph through, a
// leading "!" lights the tile in the active colour and a trailing "~" turns
// the whole picture grey.
class BuiltinIcons
{
public:
    static QImage paint(const QString &glyph, int size);
    // Whether paint() knows the glyph word (text glyphs always count).
    static bool knows(const QString &glyph);
};
