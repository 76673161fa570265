#include "FontFamilySelectButton.h"
#include "KVTest.h"

#include <QFontDatabase>

class TestFontFamilySelectButton : public QObject
{
    Q_OBJECT

private slots:
    void registersResourceFonts()
    {
        FontFamilySelectButton::initExternalFont();
        QStringList families;
        for (const auto &entry : FontFamilySelectButton::externalFonts) {
            QVERIFY(entry.first >= 0);
            QCOMPARE(QFontDatabase::applicationFontFamilies(entry.first).value(0), entry.second);
            families << entry.second;
        }
        // Most recently registered first.
        QCOMPARE(families, QStringList({"DejaVu Serif", "DejaVu Sans Mono", "DejaVu Sans"}));
        QVERIFY(FontFamilySelectButton::defaultFontID >= 0);
        QCOMPARE(FontFamilySelectButton::getDefaultFontFamilyName(), QString("DejaVu Sans"));
    }

    void secondCallStartsAfresh()
    {
        FontFamilySelectButton::initExternalFont();
        FontFamilySelectButton::initExternalFont();
        QCOMPARE(FontFamilySelectButton::externalFonts.size(), 3);
        QCOMPARE(FontFamilySelectButton::getDefaultFontFamilyName(), QString("DejaVu Sans"));
    }

    void defaultFontMissingFallsBackToApplicationFont()
    {
        const int saved = FontFamilySelectButton::defaultFontID;
        QFont font = QApplication::font();
        font.setFamily("DejaVu Serif");
        QApplication::setFont(font);
        FontFamilySelectButton::defaultFontID = -1;
        QCOMPARE(FontFamilySelectButton::getDefaultFontFamilyName(), QApplication::font().family());
        FontFamilySelectButton::defaultFontID = saved;
    }
};

KV_TEST_MAIN(TestFontFamilySelectButton)
#include "tst_fontfamilyselectbutton.moc"
