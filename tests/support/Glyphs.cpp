/*
 * Finds characters that would be drawn as a missing-glyph box, by laying each one out and looking
 * at the glyph numbers Qt chose. captionsWithMissingGlyphs() walks a window's widgets and passes
 * each caption through check(), which strips markup, asks missingGlyphs() and adds a line only
 * when something is missing.
 */
#include "Glyphs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

namespace {

// Laying the text out, instead of asking the font alone, brings in the fallback fonts. No glyph
// run at all, or a run without a valid font, counts as a box too.
bool drawsBox(const QString &character, const QFont &font)
{
    QTextLayout layout(character, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that the line does not have to wrap.
    line.setLineWidth(10000);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return true;
    for (const QGlyphRun &run : runs) {
        if (!run.rawFont().isValid())
            return true;
        for (quint32 index : run.glyphIndexes()) {
            // Glyph 0 of every font is its missing-glyph box.
            if (index == 0)
                return true;
        }
    }
    return false;
}

// For example, "<b>Open</b>" becomes "Open". Entities such as &amp; are left as written, so their
// letters are what gets checked.
QString plainText(const QString &text)
{
    // Rich text captions: the tags are not drawn.
    if (!Qt::mightBeRichText(text))
        return text;
    QString plain = text;
    plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return plain;
}

void check(QStringList &found, const QString &where, const QString &text, const QFont &font)
{
    const QString missing = KVTest::missingGlyphs(plainText(text), font);
    if (!missing.isEmpty())
        found << where + QStringLiteral(": ") + missing;
}

QString nameOf(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') + object->objectName();
}

} // namespace

QString KVTest::missingGlyphs(const QString &text, const QFont &font)
{
    QString missing;
    // Works on whole code points, so a character stored as a surrogate pair is tested as one and
    // not as two halves.
    const QList<uint> characters = text.toUcs4();
    for (uint character : characters) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&character), 1);
        const QChar::Category category = QChar::category(character);
        // Unassigned and private-use characters are passed over as well as spaces and controls.
        if (QChar::isSpace(character) || category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Other_NotAssigned || category == QChar::Other_PrivateUse)
            continue;
        // Each character is reported once, in order of first appearance; testing for that first
        // also saves a second layout.
        if (!missing.contains(one) && drawsBox(one, font))
            missing += one;
    }
    return missing;
}

QStringList KVTest::captionsWithMissingGlyphs(QWidget *window)
{
    QStringList found;
    // Polishing applies style sheets, which can change the font, so it must come before font() is
    // read.
    window->ensurePolished();
    check(found, QStringLiteral("window title"), window->windowTitle(), window->font());
    // The search covers all descendants and does not ask whether they are visible, so captions on
    // hidden pages are checked too.
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        widget->ensurePolished();
        if (auto *label = qobject_cast<QLabel *>(widget))
            check(found, nameOf(label), label->text(), label->font());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            check(found, nameOf(button), button->text(), button->font());
        else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                check(found, nameOf(combo), combo->itemText(i), combo->font());
        } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                check(found, nameOf(tabs), tabs->tabText(i), tabs->font());
        }
    }
    return found;
}
