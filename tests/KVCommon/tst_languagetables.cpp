/*
 * Reads the compiled-in JSON tables straight from the resources, without LanguageUtilities, and
 * checks them in two directions. Against each other, each table is compared with the English one
 * of its folder for keys, placeholders, line breaks and untranslated texts. Against the program,
 * regular expressions collect the keys and Chinese default texts from the source tree, which must
 * then agree with the tables. Lists of folders, of texts allowed to equal English and of keys
 * without an entry state the expected exceptions and need updating along with the tables.
 */
#include "KVTest.h"
#include "TranslatedLanguages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

// Checks the compiled-in language tables of every brand folder against the
// English table of the same folder, and against the keys the sources look up.
class TestLanguageTables : public QObject
{
    Q_OBJECT

    using Table = QHash<QString, QString>;

    // Language files each brand folder holds.
    static const QList<QPair<QString, QStringList>> &folders()
    {
        // A file added to or removed from a brand folder has to be entered here too, because
        // foldersHoldTheirFiles compares the names exactly.
        static const QStringList all = {"ar", "de", "en", "es", "fr", "it", "ja",
                                        "ko", "pl", "pt", "ru", "zh_CN", "zh_HK"};
        static const QStringList noHk = {"ar", "de", "en", "es", "fr", "it", "ja", "ko", "pl", "pt", "ru", "zh_CN"};
        static const QStringList noArHk = {"de", "en", "es", "fr", "it", "ja", "ko", "pl", "pt", "ru", "zh_CN"};
        static const QList<QPair<QString, QStringList>> list = {
            {"Xalith", noHk},
            {"DTX-ONE", noHk},
            {"TOVRIN", {"en", "ja"}},
            {"PELTRIX", {"en", "ja"}},
            {"yarrick", noArHk},
            {"Quillon", {"en", "ko"}},
            {"Common--", all},
        };
        return list;
    }

    // Keys whose text is a name and stays as in English in every language.
    static const QStringList &names()
    {
        // Applies to every language, so a key listed here is never reported as untranslated.
        static const QStringList list = {"LiveOBSControlScene", "OBSStudio", "Touchbar", "TouchbarScene",
                                         "vMixMultiCorder"};
        return list;
    }

    // Keys whose text a language writes the same as English.
    static QStringList sameAsEnglish(const QString &language)
    {
        // The lists only excuse a text equal to English; they do not demand it. "Volume" may stay
        // "Volume" in French, and a different word would pass as well.
        static const QHash<QString, QStringList> list = {
            {"de",
             {"App", "Audio", "Community", "Forum", "MultiactionActionLunBo", "SUPPORT", "SUPPORT_D3", "Store",
              "TopTopHelp_Title_4", "vMixStream"}},
            {"es", {"Audio", "Color", "Error", "General", "No"}},
            {"fr", {"15Minute", "1Minute", "30Minute", "5Minute", "Audio", "Forum", "Image", "Volume"}},
            {"it", {"Account", "App", "Audio", "Community", "Forum", "No", "Popup", "SUPPORT", "Volume"}},
            {"ja", {"Url_"}},
            {"pl", {"Forum"}},
            {"pt", {"Volume"}},
        };
        // A language without an entry of its own gets just the common names.
        return names() + list.value(language);
    }

    // Keys looked up on purpose without a table entry: their default text
    // shows in every language.
    static const QStringList &defaultOnlyKeys()
    {
        // Two tests keep this list honest: the sources must still look each key up, and no table
        // may hold it.
        static const QStringList list = {"DefaultTheme", "Theme"};
        return list;
    }

    static QString path(const QString &folder, const QString &code)
    {
        return QStringLiteral(":/JsonLanguage/%1/%2.json").arg(folder, code);
    }

    static Table load(const QString &fileName)
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            // qFail records the failure but does not leave the test function, so the caller
            // carries on with an empty table.
            QTest::qFail(qPrintable("cannot open " + fileName), __FILE__, __LINE__);
            return {};
        }
        QByteArray data = file.readAll();
        // Drops the three bytes of a UTF-8 byte-order mark, so parsing starts at the JSON text
        // itself.
        if (data.startsWith("\xEF\xBB\xBF"))
            data.remove(0, 3);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        // Valid JSON that is an array instead of an object is refused too, since it has no keys to
        // compare.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            QTest::qFail(qPrintable(fileName + ": " + error.errorString()), __FILE__, __LINE__);
            return {};
        }
        Table table;
        const QJsonObject object = doc.object();
        // A value that is not text is kept under its key as an empty text, so table() lists it
        // among the empty ones instead of losing it.
        for (auto it = object.begin(); it != object.end(); ++it)
            table.insert(it.key(), it.value().isString() ? it.value().toString() : QString());
        return table;
    }

    static QStringList placeholders(const QString &text)
    {
        static const QRegularExpression marker(QStringLiteral("%\\d{1,2}"));
        QStringList found;
        // There is no step expression because next() moves the iterator on.
        for (auto it = marker.globalMatch(text); it.hasNext();)
            found.append(it.next().captured());
        // Sorting lets a translation change the order: "%1 of %2" and "%2: %1" both give %1 and
        // %2. A marker used twice is listed twice, so dropping one of them still shows as a
        // difference.
        found.sort();
        return found;
    }

    static QString listed(QStringList keys)
    {
        // The list is passed by value, so sorting leaves the caller's own list alone. Two keys b
        // and a come out as "2: a, b".
        keys.sort();
        return QString::number(keys.size()) + ": " + keys.join(", ");
    }

    // Keys given to the text lookup in the sources: the first argument of
    // getTranslation(QStringLiteral("…")), of the helpers a file defines around
    // getTranslation, and any "Key" followed by a Chinese default text.
    static QSet<QString> sourceKeys()
    {
        // Ends with a comma, so a quoted text counts as a key only when another argument follows
        // it.
        static const QString key = QStringLiteral("\\s*(?:QStringLiteral\\(|QLatin1String\\()?\"([^\"\\n]+)\"\\)?\\s*,");
        static const QRegularExpression direct(QStringLiteral("getTranslation\\(\\s*QStringLiteral\\(\"([^\"]+)\"\\)"));
        // Matches a pair in round or curly brackets, so keys held in initialiser lists are found
        // as well as call arguments. The second text must contain a character from the CJK or
        // full-width ranges, which keeps ordinary pairs of strings out.
        static const QRegularExpression withDefault(
            QStringLiteral("[({]\\s*(?:QStringLiteral\\(|QLatin1String\\()?\"([A-Za-z0-9_]+(?:\\.\\.\\.)?)\"\\)?\\s*,\\s*"
                           "(?:QStringLiteral\\(|QString::fromUtf8\\(|u8)?\"[^\"\\n]*[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"
                           "[^\"\\n]*\"\\)?\\s*[)}]"));
        // A function or lambda whose body goes straight to getTranslation.
        static const QRegularExpression helper(
            QStringLiteral("\\b(\\w+)\\s*(?:=\\s*\\[[^\\]]*\\]\\s*)?\\([^()]*\\)\\s*(?:const\\s*)?(?:->\\s*[\\w:]+\\s*)?"
                           "\\{[^{}]*getTranslation\\("));
        QSet<QString> keys;
        QDirIterator it(QStringLiteral(KEYVANE_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = QString::fromUtf8(KVTest::readFile(it.next()));
            // Collected anew for each file, so a helper's name has a meaning only in the file that
            // defines it.
            QStringList helpers;
            for (auto match = helper.globalMatch(source); match.hasNext();)
                helpers.append(match.next().captured(1));
            helpers.removeDuplicates();
            QList<QRegularExpression> patterns{direct, withDefault};
            // With no helpers the alternation would be empty and would match after any word,
            // taking the first string argument of unrelated calls for a key.
            if (!helpers.isEmpty())
                patterns.append(QRegularExpression("\\b(?:" + helpers.join('|') + ")\\(" + key));
            for (const QRegularExpression &pattern : std::as_const(patterns)) {
                // Each pattern has the key as its first group, so one loop serves them all; the
                // set drops keys found by more than one.
                for (auto match = pattern.globalMatch(source); match.hasNext();)
                    keys.insert(match.next().captured(1));
            }
        }
        return keys;
    }

    // Chinese default texts given with a key at the call sites (a text made of
    // several literals is left out); a key may come with more than one.
    static QHash<QString, QSet<QString>> chineseDefaults()
    {
        // Unlike the pattern in sourceKeys, this one also captures the default text. The text may
        // contain escapes such as \" and needs at least one character from 4e00 to 9fff.
        static const QRegularExpression pair(
            QStringLiteral("[({]\\s*(?:QStringLiteral\\(|QLatin1String\\()?\"([A-Za-z0-9_]+)\"\\)?\\s*,\\s*"
                           "(?:QStringLiteral\\(|QString::fromUtf8\\(|u8)?\"((?:[^\"\\\\\\n]|\\\\.)*"
                           "[\\x{4e00}-\\x{9fff}](?:[^\"\\\\\\n]|\\\\.)*)\"\\)?\\s*[)}]"));
        QHash<QString, QSet<QString>> defaults;
        QDirIterator it(QStringLiteral(KEYVANE_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = QString::fromUtf8(KVTest::readFile(it.next()));
            for (auto match = pair.globalMatch(source); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                QString text = found.captured(2);
                // The source shows a line break as backslash and n, while a loaded table has the
                // real character, so escapes are converted before the two are compared.
                text.replace("\\r", "\r").replace("\\n", "\n").replace("\\\"", "\"").replace("\\\\", "\\");
                // Collects the different defaults of one key in a set, since call sites may word
                // the same key differently.
                defaults[found.captured(1)].insert(text);
            }
        }
        return defaults;
    }

private slots:
    void foldersHoldTheirFiles()
    {
        QStringList present = QDir(":/JsonLanguage").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QStringList expected;
        QSet<QString> allKeys;
        for (const auto &[folder, codes] : folders()) {
            expected.append(folder);
            QStringList files;
            for (const QString &code : codes)
                files.append(code + ".json");
            files.sort();
            // Compares whole lists, so a surplus file fails just like a missing one.
            QCOMPARE(QDir(":/JsonLanguage/" + folder).entryList(QDir::Files, QDir::Name), files);
            // Only the English tables are counted; table() separately reports keys of other
            // languages that English lacks. Brands may differ in their keys, so the total is that
            // of the union.
            const Table english = load(path(folder, "en"));
            for (auto it = english.begin(); it != english.end(); ++it)
                allKeys.insert(it.key());
        }
        present.sort();
        expected.sort();
        // Both lists are sorted first, so the order of entries in folders() has no effect here.
        QCOMPARE(present, expected);
        // Every text of the program: 624 keys, and the three store questions.
        QCOMPARE(allKeys.size(), 627);
    }

    void table_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("code");
        for (const auto &[folder, codes] : folders()) {
            for (const QString &code : codes)
                QTest::addRow("%s/%s", qPrintable(folder), qPrintable(code)) << folder << code;
        }
    }

    void table()
    {
        QFETCH(QString, folder);
        QFETCH(QString, code);
        const Table english = load(path(folder, "en"));
        const Table texts = load(path(folder, code));
        QVERIFY(!english.isEmpty());
        QVERIFY(!texts.isEmpty());

        // Problems are collected over the whole table and checked afterwards, so one failure
        // message names all the keys concerned instead of only the first.
        QStringList unknown, empty, lostPlaceholders, lostBreaks, untranslated;
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            if (!english.contains(it.key())) {
                unknown.append(it.key());
                // Without an English text there is nothing to compare the entry with.
                continue;
            }
            const QString &source = english[it.key()];
            // A text of nothing but spaces counts as empty too. This also covers the English
            // table, which goes through the same loop.
            if (it.value().trimmed().isEmpty())
                empty.append(it.key());
            if (placeholders(it.value()) != placeholders(source))
                lostPlaceholders.append(it.key());
            // The two characters are counted separately, so "\r\n" turned into a lone "\n" is
            // noticed even though the number of lines is the same.
            if (it.value().count('\n') != source.count('\n') || it.value().count('\r') != source.count('\r'))
                lostBreaks.append(it.key());
            if (it.value() == source)
                untranslated.append(it.key());
        }
        QVERIFY2(unknown.isEmpty(), qPrintable("keys missing from en: " + listed(unknown)));
        QVERIFY2(empty.isEmpty(), qPrintable("empty texts: " + listed(empty)));
        QVERIFY2(lostPlaceholders.isEmpty(), qPrintable("placeholders differ: " + listed(lostPlaceholders)));
        QVERIFY2(lostBreaks.isEmpty(), qPrintable("line breaks differ: " + listed(lostBreaks)));

        // A language not counted as translated may lack keys or repeat English texts; the checks
        // above still apply to it.
        if (!translatedLanguages().contains(code))
            return;
        QStringList missing;
        for (auto it = english.begin(); it != english.end(); ++it) {
            if (!texts.contains(it.key()))
                missing.append(it.key());
        }
        QVERIFY2(missing.isEmpty(), qPrintable("missing keys: " + listed(missing)));
        const QStringList allowed = sameAsEnglish(code);
        // remove_if only moves the remaining keys to the front; erase then cuts off the tail. What
        // is left has no permission to equal English.
        untranslated.erase(std::remove_if(untranslated.begin(), untranslated.end(),
                                          [&](const QString &key) { return allowed.contains(key); }),
                           untranslated.end());
        QVERIFY2(untranslated.isEmpty(), qPrintable("texts equal to English: " + listed(untranslated)));
    }

    void sourceKeysAreInEveryTable()
    {
        QSet<QString> keys = sourceKeys();
        // The scan must see the wrappers as well, not just a handful of direct calls.
        QVERIFY2(keys.size() > 290, qPrintable(QString::number(keys.size())));
        for (const QString &key : defaultOnlyKeys()) {
            // remove() is true only if the key was found, so this both takes it out of the check
            // below and reports an entry that has gone stale.
            QVERIFY2(keys.remove(key), qPrintable(key + " is no longer looked up"));
        }

        for (const auto &[folder, codes] : folders()) {
            for (const QString &code : codes) {
                // English is checked in each folder; other languages only once they count as
                // translated.
                if (code != "en" && !translatedLanguages().contains(code))
                    continue;
                const Table texts = load(path(folder, code));
                QStringList missing;
                for (const QString &key : std::as_const(keys)) {
                    if (!texts.contains(key))
                        missing.append(key);
                }
                QVERIFY2(missing.isEmpty(), qPrintable(path(folder, code) + " lacks " + listed(missing)));
            }
        }
    }

    void chineseTablesFollowCallSites()
    {
        const QHash<QString, QSet<QString>> defaults = chineseDefaults();
        // Guards against a scan that finds next to nothing, in which case there would be no text
        // to compare.
        QVERIFY2(defaults.size() > 150, qPrintable(QString::number(defaults.size())));
        for (const auto &[folder, codes] : folders()) {
            // Skips brands that ship no zh_CN table, such as TOVRIN with just "en" and "ja".
            if (!codes.contains("zh_CN"))
                continue;
            const Table texts = load(path(folder, "zh_CN"));
            QStringList differing;
            for (auto it = defaults.begin(); it != defaults.end(); ++it) {
                // The table text has to equal one of the defaults given for its key. A key absent
                // from the table is passed over here, because sourceKeysAreInEveryTable deals with
                // missing keys.
                if (texts.contains(it.key()) && !it.value().contains(texts[it.key()]))
                    differing.append(it.key() + " \"" + texts[it.key()] + "\"");
            }
            QVERIFY2(differing.isEmpty(), qPrintable(path(folder, "zh_CN") + " differs from the call sites in "
                                                     + listed(differing)));
        }
    }

    void defaultOnlyKeysAreInNoTable()
    {
        // Goes through all tables, including languages not yet counted as translated. An entry in
        // just one of them would replace the default text there and make that language differ from
        // the others.
        for (const auto &[folder, codes] : folders()) {
            for (const QString &code : codes) {
                const Table texts = load(path(folder, code));
                for (const QString &key : defaultOnlyKeys())
                    QVERIFY2(!texts.contains(key), qPrintable(path(folder, code) + " holds " + key));
            }
        }
    }
};

KV_TEST_MAIN(TestLanguageTables)
#include "tst_languagetables.moc"
