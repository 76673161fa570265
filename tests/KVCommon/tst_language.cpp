/*
 * Checks how a stored language index turns into a language code for a given brand uuid, and how
 * LanguageUtilities loads its JSON tables and answers text lookups. The first tests go through
 * Utilities alone: an index is saved to the settings and read back as a code or a name. The later
 * ones build a new LanguageUtilities, fill its tables with initLanguage, then choose a language
 * and look texts up. Settings and singleton both outlive a single test function, so stored data is
 * wiped before each one and the table tests start from a new instance.
 */
#include "Fixtures.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QRegularExpression>
#include <QResource>

class TestLanguage : public QObject
{
    Q_OBJECT

    static LanguageUtilities *fresh()
    {
        // Tables and current language set by an earlier test would otherwise still be in the
        // singleton. After the delete, instance() has to build a new object, which startUpOrder
        // confirms by finding "en" and no codes. A pointer kept from before this call is dangling.
        delete LanguageUtilities::instance();
        return LanguageUtilities::instance();
    }

    // A QVERIFY that fails inside a helper records the failure but leaves only the helper, so the
    // calling test still runs its next line.
    static void storeIndex(int index) { QVERIFY(Utilities::saveLanguage(index)); }

    // Reads the setting directly, because getLanguage stores a default when it finds none and
    // would hide an empty store. Here an empty store shows as -1.
    static int storedIndex() { return KVTest::storedSetting("KeyvaneLanguage/language", -1).toInt(); }

    // Expects one "Unable to open file" line for each code the folder lacks.
    static void expectMissing(const QString &folder, const QStringList &codes)
    {
        // The messages have to be announced before the initLanguage call that logs them. QTest
        // also fails a test when an announced message never arrives, so a file that is present
        // although listed as missing is caught too.
        for (const QString &code : codes)
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral("^Unable to open file :/JsonLanguage/%1/%2\\.json, "
                                                                   "error info: .*$")
                                                        .arg(QRegularExpression::escape(folder), code)));
    }

private slots:
    // QTest calls this before each data row as well, so an index or device saved by one row of
    // indexToCode cannot reach the next row.
    void init() { KVTest::wipeAppData(); }

    void cleanupTestCase() { delete LanguageUtilities::instance(); }

    void defaultIndexIsStored()
    {
        // With nothing stored, getLanguage picks the brand's default and also writes it to the
        // settings. For HULMAR that is 8, which its list maps to "ko".
        QCOMPARE(Utilities::getLanguage("HULMAR"), 8);
        QCOMPARE(storedIndex(), 8);
        QCOMPARE(Utilities::getLanguageString("HULMAR"), QString("ko"));

        // Without this wipe the 8 stored above would be read back for PELTRIX instead of its own
        // default 0.
        KVTest::wipeAppData();
        QCOMPARE(Utilities::getLanguage("PELTRIX"), 0);
        QCOMPARE(Utilities::getLanguageString("PELTRIX"), QString("ja"));

        KVTest::wipeAppData();
        const int index = Utilities::getLanguage("Brightwell");
        // The exact default of this brand is not fixed by the test, only that it falls in 0 to 8,
        // the nine positions of the default list in indexToCode_data.
        QVERIFY(index >= 0 && index <= 8);
        QCOMPARE(storedIndex(), index);
        QVERIFY(!Utilities::getLanguageString("Brightwell").isEmpty());
    }

    void storedIndexWins()
    {
        // An index already stored beats the brand's default of 8. The list depends on the brand: 3
        // is "es" for HULMAR but "pt" for Brightwell.
        storeIndex(3);
        QCOMPARE(Utilities::getLanguage("HULMAR"), 3);
        QCOMPARE(Utilities::getLanguageString("HULMAR"), QString("es"));
    }

    void indexToCode_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("code");
        // The order matters, since the position in this list is the stored index: 0 gives "ru", 2
        // gives "en", 8 gives "ja".
        const QStringList defaults = {"ru", "zh_CN", "en", "pt", "es", "it", "de", "fr", "ja"};
        for (int i = 0; i < defaults.size(); ++i)
            QTest::addRow("default %d", i) << "Brightwell" << i << "" << defaults.at(i);
        // For this brand an index past the end or below zero falls back to "en".
        QTest::newRow("default 9") << "Brightwell" << 9 << "" << "en";
        QTest::newRow("default -5") << "Brightwell" << -5 << "" << "en";
        // This brand gives "ru" whatever index is stored, whether in range, too large or negative.
        QTest::newRow("WENDREL_ru 0") << "WENDREL_ru" << 0 << "" << "ru";
        QTest::newRow("WENDREL_ru 2") << "WENDREL_ru" << 2 << "" << "ru";
        QTest::newRow("WENDREL_ru 77") << "WENDREL_ru" << 77 << "" << "ru";
        QTest::newRow("WENDREL_ru -3") << "WENDREL_ru" << -3 << "" << "ru";
        // Here an index outside the brand's list gives an empty code rather than "en", so callers
        // can't count on a fallback. PELTRIX 2, VorskQ64TC 3 and WENDREL_zh_CN 2 below behave the
        // same way.
        QTest::newRow("Kavrel 2") << "Kavrel" << 2 << "" << "";
        QTest::newRow("Kavrel 0") << "Kavrel" << 0 << "" << "ru";
        QTest::newRow("PELTRIX 1") << "PELTRIX" << 1 << "" << "en";
        QTest::newRow("PELTRIX 2") << "PELTRIX" << 2 << "" << "";
        QTest::newRow("HARNOX 0") << "HARNOX" << 0 << "" << "pl";
        QTest::newRow("HARNOX 1") << "HARNOX" << 1 << "" << "en";
        QTest::newRow("HULMAR 7") << "HULMAR" << 7 << "" << "ja";
        QTest::newRow("DTX-ONE 0") << "DTX-ONE" << 0 << "" << "en";
        QTest::newRow("DTX-ONE 5") << "DTX-ONE" << 5 << "" << "de";
        QTest::newRow("Fonvar 0") << "Fonvar" << 0 << "" << "ar";
        QTest::newRow("VorskQ64TC 0") << "VorskQ64TC" << 0 << "" << "zh_HK";
        QTest::newRow("VorskQ64TC 3") << "VorskQ64TC" << 3 << "" << "";
        // For Quillon the saved device decides too: index 0 is "en" with the KV70 device but "ko"
        // with the Vorsk one, and index 1 is empty with the KV69 device but "en" with the Vorsk
        // one.
        QTest::newRow("Quillon 0 KV70") << "Quillon" << 0 << "KV70Wb8Y8" << "en";
        QTest::newRow("Quillon 1 KV69") << "Quillon" << 1 << "KV69Wb5Y8" << "";
        QTest::newRow("Quillon 0 other") << "Quillon" << 0 << "Vorsk-Wb8" << "ko";
        QTest::newRow("Quillon 1 other") << "Quillon" << 1 << "Vorsk-Wb8" << "en";
        QTest::newRow("WENDREL_zh_CN 1") << "WENDREL_zh_CN" << 1 << "" << "zh_HK";
        QTest::newRow("WENDREL_zh_CN 2") << "WENDREL_zh_CN" << 2 << "" << "";
        QTest::newRow("BORVIK_DECK 0") << "BORVIK_DECK" << 0 << "" << "ko";
        QTest::newRow("BORVIK_DECK 1") << "BORVIK_DECK" << 1 << "" << "en";
    }

    void indexToCode()
    {
        QFETCH(QString, uuid);
        QFETCH(int, index);
        QFETCH(QString, device);
        QFETCH(QString, code);
        storeIndex(index);
        // An empty device column means that no device is saved at all, which is not the same as
        // saving an empty name.
        if (!device.isEmpty())
            QVERIFY(Utilities::saveCurrentDevice(device));
        QCOMPARE(Utilities::getLanguageString(uuid), code);
    }

    void wendrelRuWithoutStoredIndex()
    {
        QCOMPARE(Utilities::getLanguageString("WENDREL_ru"), QString("ru"));
        // The code for this brand is fixed, yet the first request still stores an index, here 0.
        QCOMPARE(storedIndex(), 0);
    }

    void languageStringName()
    {
        storeIndex(7);
        // No name has been saved yet, so it comes from the stored index: 7 is "fr" in the default
        // list.
        QCOMPARE(Utilities::getLanguageStringName("Brightwell"), QString("fr"));
        QVERIFY(Utilities::saveLanguageStringName("de"));
        // A saved name wins from now on, although the stored index is still 7.
        QCOMPARE(Utilities::getLanguageStringName("Brightwell"), QString("de"));
    }

    void startUpOrder()
    {
        storeIndex(7);
        LanguageUtilities *texts = fresh();
        // A stored index has no effect on a new instance: it starts with "en" until
        // setLanguageString is called.
        QCOMPARE(texts->currentLanguage, QString("en"));
        QVERIFY(texts->languageCodes.isEmpty());
        texts->initLanguage("Brightwell");
        // The list comparison is order-sensitive, so the codes have to come out in exactly this
        // sequence.
        QCOMPARE(texts->languageCodes, (QStringList{"ar", "de", "en", "es", "fr", "it", "ja", "ko", "pl", "pt", "ru",
                                                    "zh_CN", "zh_HK"}));
        QCOMPARE(texts->translations.size(), 13);
        // The stored 7 reaches the tables only through this call, which turns it into "fr" and
        // makes it current.
        texts->setLanguageString(Utilities::getLanguageString("Brightwell"));
        QCOMPARE(texts->currentLanguage, QString("fr"));
        QCOMPARE(texts->getTranslation("Cancel", QString::fromUtf8("取消")), QString("Annuler"));
        QCOMPARE(LanguageUtilities::instance(), texts);
    }

    void commonTables()
    {
        LanguageUtilities *texts = fresh();
        texts->initLanguage("Brightwell");
        const QHash<QString, QString> english = texts->translations.value("en");
        // The same total is checked in tst_languagetables.cpp, so adding or removing a key means
        // changing both numbers.
        QCOMPARE(english.size(), 627);
        for (auto it = english.cbegin(); it != english.cend(); ++it)
            QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
        QCOMPARE(english.value("DefaultScene"), QString("Default Scene"));
        // The wide space U+3000 here and the leading space in the next text are part of the table
        // and must survive loading untrimmed.
        QCOMPARE(english.value("MacControlScene"), QString::fromUtf8("Mac\u3000Controller"));
        QCOMPARE(english.value("ACopyOf"), QString(" A Copy Of"));
        QCOMPARE(texts->translations.value("zh_CN").value("DefaultScene"), QString::fromUtf8("默认场景"));
        for (const QString &code : texts->languageCodes)
            QVERIFY2(texts->translations.value(code).contains("DefaultScene"), qPrintable(code));
    }

    void lookup()
    {
        LanguageUtilities *texts = fresh();
        const QString fallback = QString::fromUtf8("默认");
        // No tables yet.
        QCOMPARE(texts->getTranslation("Cancel", fallback), fallback);
        texts->initLanguage("Brightwell");
        texts->setLanguageString("en");
        QCOMPARE(texts->getTranslation("Cancel", fallback), QString("Cancel"));
        // An empty language argument means the current language.
        QCOMPARE(texts->getTranslation("Cancel", fallback, ""), QString("Cancel"));
        QCOMPARE(texts->getTranslation("NoSuchKey", fallback), fallback);
        // Keys are matched with case, so "cancel" does not find "Cancel".
        QCOMPARE(texts->getTranslation("cancel", fallback), fallback);
        // A language given in the call applies to that lookup only; the next line checks that the
        // current one stays "en".
        QCOMPARE(texts->getTranslation("Cancel", fallback, "fr"), QString("Annuler"));
        QCOMPARE(texts->currentLanguage, QString("en"));
        // An unknown code returns the caller's fallback, not the English text. Codes are
        // case-sensitive as well, so "EN" is unknown.
        QCOMPARE(texts->getTranslation("Cancel", fallback, "xx"), fallback);
        QCOMPARE(texts->getTranslation("Cancel", fallback, "EN"), fallback);
        // Indexing with [] changes the table inside the instance, while value() would hand out a
        // copy. An empty text then counts as missing and gives the fallback.
        texts->translations["en"].insert("EmptyText", QString());
        QCOMPARE(texts->getTranslation("EmptyText", fallback), fallback);
    }

    void setLanguageString_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("current");
        QTest::newRow("known") << "de" << "de";
        // Like the empty and upper-case rows, this code is not one of the loaded ones, and the
        // current language ends as "en", the value a new instance starts with.
        QTest::newRow("region") << "en_US" << "en";
        QTest::newRow("empty") << "" << "en";
        QTest::newRow("case") << "DE" << "en";
        QTest::newRow("zh_HK") << "zh_HK" << "zh_HK";
    }

    void setLanguageString()
    {
        QFETCH(QString, code);
        QFETCH(QString, current);
        LanguageUtilities *texts = fresh();
        texts->initLanguage("Brightwell");
        texts->setLanguageString(code);
        QCOMPARE(texts->currentLanguage, current);
    }

    void reverseCheck()
    {
        LanguageUtilities *texts = fresh();
        texts->initLanguage("Brightwell");
        texts->setLanguageString("en");
        const QString japanese = texts->translations.value("ja").value("DefaultScene");
        QVERIFY(!japanese.isEmpty());
        // The current language is "en", yet the Japanese text is found: the check goes through
        // other languages' tables as well.
        QVERIFY(texts->isTranslationExist("DefaultScene", japanese));
        QVERIFY(texts->isTranslationExist("DefaultScene", "Default Scene"));
        QVERIFY(!texts->isTranslationExist("DefaultScene", "default scene"));
        QVERIFY(!texts->isTranslationExist("DefaultScene", ""));
        QVERIFY(!texts->isTranslationExist("NoSuchKey", "Default Scene"));
        // An empty text never counts as existing, even when a table really holds an empty entry
        // for the key.
        texts->translations["de"].insert("OnlyEmpty", QString());
        QVERIFY(!texts->isTranslationExist("OnlyEmpty", ""));
    }

    void missingFilesAreLogged()
    {
        LanguageUtilities *texts = fresh();
        // Eleven codes are absent, leaving "en" and "ja", hence the two tables counted after
        // loading.
        expectMissing("PELTRIX", {"ar", "de", "es", "fr", "it", "ko", "pl", "pt", "ru", "zh_CN", "zh_HK"});
        texts->initLanguage("PELTRIX");
        QCOMPARE(texts->translations.keys().size(), 2);
        QVERIFY(texts->translations.contains("ja"));
        const QString fallback = QString::fromUtf8("取消");
        // A brand without a French file gets the caller's fallback; neither the common folder nor
        // the English table is consulted.
        QCOMPARE(texts->getTranslation("Cancel", fallback, "fr"), fallback);
        QCOMPARE(texts->getTranslation("Cancel", fallback, "ja"), QString::fromUtf8("キャンセル"));
        // A code without a file can still become current.
        texts->setLanguageString("zh_HK");
        QCOMPARE(texts->currentLanguage, QString("zh_HK"));
        QCOMPARE(texts->getTranslation("Cancel", fallback), fallback);
    }

    void brandFolders_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("Xalith") << "Xalith" << "Xalith" << QStringList{"zh_HK"};
        QTest::newRow("DTX-ONE") << "DTX-ONE" << "DTX-ONE" << QStringList{"zh_HK"};
        QTest::newRow("TOVRIN") << "TOVRIN" << "TOVRIN"
                                << QStringList{"ar", "de", "es", "fr", "it", "ko", "pl", "pt", "ru", "zh_CN", "zh_HK"};
        QTest::newRow("yarrick") << "yarrick" << "yarrick" << QStringList{"ar", "zh_HK"};
        QTest::newRow("Quillon") << "Quillon" << "Quillon"
                                 << QStringList{"ar", "de", "es", "fr", "it", "ja", "pl", "pt", "ru", "zh_CN", "zh_HK"};
        // A uuid without a folder of its own uses the common one, which has all 13 files. The
        // match is case-sensitive, so "xalith" lands there as well.
        QTest::newRow("other") << "HULMAR" << "Common--" << QStringList{};
        QTest::newRow("case") << "xalith" << "Common--" << QStringList{};
    }

    void brandFolders()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, folder);
        QFETCH(QStringList, missing);
        LanguageUtilities *texts = fresh();
        expectMissing(folder, missing);
        texts->initLanguage(uuid);
        // A code without a file gets no entry at all, not an empty one: yarrick lacks two files
        // and ends with 11 tables.
        QCOMPARE(texts->translations.size(), 13 - missing.size());
        for (const QString &code : missing)
            QVERIFY(!texts->translations.contains(code));
    }

    // Byte-order mark, repeated keys, non-text values and broken files.
    void fileForms()
    {
        // Mounts extra files over the TOVRIN folder. They supply "fr" and "es", so the list of
        // missing codes below has nine entries instead of the eleven in brandFolders_data.
        QVERIFY(QResource::registerResource(LANGUAGE_TABLES_RCC, "/JsonLanguage/TOVRIN"));
        LanguageUtilities *texts = fresh();
        expectMissing("TOVRIN", {"ar", "de", "it", "ko", "pl", "pt", "ru", "zh_CN", "zh_HK"});
        texts->initLanguage("TOVRIN");
        // Has to follow initLanguage, which reads the files. The loaded tables stay usable, and
        // later loads of this brand no longer see the extra files.
        QResource::unregisterResource(LANGUAGE_TABLES_RCC, "/JsonLanguage/TOVRIN");
        const QHash<QString, QString> french = texts->translations.value("fr");
        QCOMPARE(french.value("Greeting"), QString("Bonjour"));
        // When a key is repeated in a file, its last value is kept.
        QCOMPARE(french.value("Twice"), QString("second"));
        // A value that is not text keeps its key but gets an empty text, so a lookup ends in the
        // fallback.
        QVERIFY(french.contains("Number"));
        QCOMPARE(french.value("Number"), QString());
        QCOMPARE(texts->getTranslation("Number", "fallback", "fr"), QString("fallback"));
        // A file that opens but yields no entries still gives its language a table, an empty one,
        // unlike a file that can't be opened.
        QVERIFY(texts->translations.contains("es"));
        QVERIFY(texts->translations.value("es").isEmpty());
        QCOMPARE(texts->getTranslation("Greeting", "fallback", "es"), QString("fallback"));
    }
};

KV_TEST_MAIN(TestLanguage)
#include "tst_language.moc"
