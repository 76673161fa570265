#pragma once

#include <QList>
#include <QPair>
#include <QPushButton>
#include <QString>

// Button for choosing a key title's font family. Also registers the fonts
// compiled into the resources and names the application's default family.
class FontFamilySelectButton : public QPushButton
{
    Q_OBJECT
public:
    explicit FontFamilySelectButton(QWidget *parent = nullptr);

    // Registers every font file under ":/fonts" (the Japanese face only for
    // the brand that uses it, last, as its default); a file that does not
    // load is skipped.
    static void initExternalFont();
    // First family of the default font; the application font's family when
    // the default font did not register.
    static QString getDefaultFontFamilyName();

    // (font id, family) of every registered font, most recently registered first.
    static QList<QPair<int, QString>> externalFonts;
    static int defaultFontID;
};
