/*
 * Intersects a fixed preference list with the families Qt reports as installed, then appends the
 * result to the caller's family.
 */
#include "CaptionFont.h"

#include <QFontDatabase>

QStringList CaptionFont::fallbackFamilies()
{
    // Debian's compact CJK font first, then the larger ones if present.
    static const QStringList candidates{QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                        QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const QString &family : candidates) {
        // With none of the candidates installed the list stays empty, and make() names the
        // requested family alone.
        if (installed.contains(family))
            families << family;
    }
    return families;
}

QFont CaptionFont::make(const QString &family)
{
    QFont font;
    font.setFamilies(QStringList{family} + fallbackFamilies());
    font.setPixelSize(12);
    return font;
}
