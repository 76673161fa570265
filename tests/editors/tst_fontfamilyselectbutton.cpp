#include "catalogue/KVCoreConfiguration.h"
#include "editors/FontFamilySelectButton.h"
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

    void japaneseFaceForItsBrandOnly_data()
    {
        QTest::addColumn<QString>("brandKey");
        QTest::addColumn<bool>("japanese");
        QTest::newRow("this build") << QString() << false;
        QTest::newRow("PELTRIX") << "PELTRIX" << true;
        QTest::newRow("other brand") << "KEYVANE_WENDREL" << false;
    }

    void japaneseFaceForItsBrandOnly()
    {
        QFETCH(QString, brandKey);
        QFETCH(bool, japanese);
        KVCoreConfiguration::setBrandKeyForTesting(brandKey);
        FontFamilySelectButton::initExternalFont();
        KVCoreConfiguration::setBrandKeyForTesting(QString());

        const auto &fonts = FontFamilySelectButton::externalFonts;
        QCOMPARE(fonts.size(), japanese ? 4 : 3);
        const QString family = FontFamilySelectButton::getDefaultFontFamilyName();
        if (japanese) {
            QCOMPARE(fonts.first().first, FontFamilySelectButton::defaultFontID);
            QCOMPARE(family, fonts.first().second);
            QVERIFY(family != "DejaVu Sans");
            QVERIFY(QFontDatabase::families(QFontDatabase::Japanese).contains(family));
        } else {
            QCOMPARE(family, QString("DejaVu Sans"));
        }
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
