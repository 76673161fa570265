/*
 * Checks the registration of the resource fonts and the button that offers their families in a
 * menu. initExternalFont fills the static list externalFonts with pairs of font id and family, and
 * sets defaultFontID, from which the default family name is derived. Because this state is static
 * and outlives each test, tests that alter it put it back or register the fonts again. Menus are
 * answered through a MenuPicker.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "editors/FontFamilySelectButton.h"
#include "KVTest.h"
#include "MenuPicker.h"

#include <QFontDatabase>
#include <QSignalSpy>

namespace {

// Families of the resource fonts as the font database names them, most
// recently registered first (the paths without a file add nothing).
const QStringList kFamilies = {
    "Quicksand Medium", "Quicksand Light", "Open Sans", "Quicksand", "Comfortaa", "Open Sans", "Open Sans",
    "Open Sans", "Open Sans Condensed", "Comfortaa", "Open Sans", "Open Sans", "Open Sans", "Open Sans",
    "Open Sans", "DejaVu Sans", "DejaVu Sans Mono", "Quicksand", "DejaVu Serif",
};

QStringList registeredFamilies()
{
    // Keeps the order and the repeated families of the list, since both are part of what is
    // compared.
    QStringList families;
    for (const auto &entry : FontFamilySelectButton::externalFonts)
        families << entry.second;
    return families;
}

} // namespace

class TestFontFamilySelectButton : public QObject
{
    Q_OBJECT

private slots:
    void registersResourceFonts()
    {
        FontFamilySelectButton::initExternalFont();
        for (const auto &entry : FontFamilySelectButton::externalFonts) {
            // Qt returns -1 for a font it could not load, so such a font must not be in the list.
            // The stored name has to be the first family Qt reports for that id.
            QVERIFY(entry.first >= 0);
            QCOMPARE(QFontDatabase::applicationFontFamilies(entry.first).value(0), entry.second);
        }
        QCOMPARE(registeredFamilies(), kFamilies);
        QVERIFY(FontFamilySelectButton::getDefaultFontID() >= 0);
        QCOMPARE(FontFamilySelectButton::getDefaultFontFamilyName(), QString("DejaVu Sans"));
    }

    void secondCallStartsAfresh()
    {
        FontFamilySelectButton::initExternalFont();
        // The list must be rebuilt, not extended: after two calls it still holds 19 entries, not
        // 38.
        FontFamilySelectButton::initExternalFont();
        QCOMPARE(registeredFamilies(), kFamilies);
        QCOMPARE(FontFamilySelectButton::getDefaultFontFamilyName(), QString("DejaVu Sans"));
    }

    void japaneseFaceForItsBrandOnly_data()
    {
        QTest::addColumn<QString>("brandKey");
        QTest::addColumn<bool>("japanese");
        QTest::newRow("this build") << QString() << false;
        QTest::newRow("PELTRIX") << "PELTRIX" << true;
        QTest::newRow("letter case differs") << "Peltrix" << false;
        QTest::newRow("other brand") << "KEYVANE_WENDREL" << false;
    }

    void japaneseFaceForItsBrandOnly()
    {
        QFETCH(QString, brandKey);
        QFETCH(bool, japanese);
        KVCoreConfiguration::setBrandKeyForTesting(brandKey);
        FontFamilySelectButton::initExternalFont();
        // Reset before the first comparison, because a failing QCOMPARE returns at once and would
        // leave the brand set for later tests. The button below is thus built from the registered
        // list alone.
        KVCoreConfiguration::setBrandKeyForTesting(QString());

        const auto &fonts = FontFamilySelectButton::externalFonts;
        QCOMPARE(fonts.size(), kFamilies.size() + (japanese ? 1 : 0));
        const QString family = FontFamilySelectButton::getDefaultFontFamilyName();
        FontFamilySelectButton button;
        MenuPicker picker;
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(picker.opened, 1);
        if (japanese) {
            // The newest font stands first, so the Japanese face, when registered, heads the list
            // and is the default. The menu then has 20 rows instead of 19.
            QCOMPARE(fonts.first().first, FontFamilySelectButton::defaultFontID);
            QCOMPARE(family, QString("Sawarabi Gothic"));
            QCOMPARE(picker.rows, QStringList{family} + kFamilies);
        } else {
            QCOMPARE(family, QString("DejaVu Sans"));
            QCOMPARE(picker.rows, kFamilies);
        }
        QCOMPARE(button.text(), family);
        QCOMPARE(picker.marked, family);
        QVERIFY(picker.markedHasIcon);
    }

    void defaultFontMissingFallsBackToApplicationFont()
    {
        const int saved = FontFamilySelectButton::defaultFontID;
        QFont font = QApplication::font();
        // A family other than the usual default "DejaVu Sans", so that the fallback can be told
        // from the normal result.
        font.setFamily("DejaVu Serif");
        QApplication::setFont(font);
        FontFamilySelectButton::defaultFontID = -1;
        QCOMPARE(FontFamilySelectButton::getDefaultFontFamilyName(), QApplication::font().family());
        FontFamilySelectButton::defaultFontID = saved;
    }

    void pickingAFamily_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<bool>("emits");
        QTest::newRow("another") << "DejaVu Sans" << "Comfortaa" << "DejaVu Sans" << true;
        QTest::newRow("the current one") << "Comfortaa" << "Comfortaa" << "Comfortaa" << false;
        QTest::newRow("closed") << "Comfortaa" << QString() << "Comfortaa" << false;
        // A family that is not on offer stays as the button's text with no row marked, and picking
        // another one still emits.
        QTest::newRow("stored family not offered") << "Nonesuch Grotesk" << "Quicksand" << QString() << true;
    }

    void pickingAFamily()
    {
        QFETCH(QString, shown);
        QFETCH(QString, pick);
        QFETCH(QString, marked);
        QFETCH(bool, emits);
        // Registers the fonts afresh, so the list does not depend on the brand used by an earlier
        // test.
        FontFamilySelectButton::initExternalFont();
        FontFamilySelectButton button;
        button.setText(shown);
        QSignalSpy spy(&button, &FontFamilySelectButton::selectFontFamily);
        MenuPicker picker;
        picker.pick = pick;
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(picker.marked, marked);
        QCOMPARE(spy.count(), emits ? 1 : 0);
        if (emits)
            QCOMPARE(spy.at(0).at(0).toString(), pick);
        QCOMPARE(button.text(), emits ? pick : shown);
    }

    void rightClickOpensNothing()
    {
        FontFamilySelectButton button;
        MenuPicker picker;
        QTest::mouseClick(&button, Qt::RightButton);
        QCOMPARE(picker.opened, 0);
    }

    void withoutResourceFontsListsSystemChineseFamilies()
    {
        const auto saved = FontFamilySelectButton::externalFonts;
        FontFamilySelectButton::externalFonts.clear();
        FontFamilySelectButton button;
        // Restored before the click, so the rows expected below must have been settled while the
        // button was constructed with the list empty. Restoring it here also keeps a failed
        // comparison from leaving the list empty for later tests.
        FontFamilySelectButton::externalFonts = saved;
        MenuPicker picker;
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(picker.rows, QFontDatabase::families(QFontDatabase::SimplifiedChinese));
    }
};

KV_TEST_MAIN(TestFontFamilySelectButton)
#include "tst_fontfamilyselectbutton.moc"
