/*
 * Builds the real windows in each translated language and compares the texts on their widgets with
 * the English table, reporting those that should have been translated. The tables are loaded once,
 * before the first test; each test then only switches the current language and creates new
 * windows. One test sets the language directly, another goes through the settings window's chooser
 * and a simulated restart, and a third compares the built-in plugins' text files without opening a
 * window. Stored settings, brand key and simulated platform are shared by all of them, so they are
 * reset before each data row.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "KVTest.h"
#include "mainwindow/Keyvane.h"
#include "plugins/KVPluginManager.h"
#include "settings/KVSetting.h"
#include "TranslatedLanguages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

// Opens the main window, its property inspector and the settings window in
// each translated language and looks for texts of the English table left on
// them, hidden pages included. A picture of each window is written next to
// the test program.
class TestLanguageScreens : public QObject
{
    Q_OBJECT

    // Texts a widget shows to the user, buttons' mnemonics removed; with
    // hidden parts too when asked (panels filled before they appear).
    static QStringList shownTexts(QWidget *root, bool withHidden)
    {
        QStringList texts;
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        // findChildren leaves out the root itself, whose own tooltip or text has to be looked at
        // too.
        widgets.prepend(root);
        for (QWidget *widget : std::as_const(widgets)) {
            // isVisibleTo(root) asks whether the widget would show if the root did, so this works
            // for a root that has not been shown yet.
            if (!withHidden && !widget->isVisibleTo(root) && widget != root)
                continue;
            if (auto *label = qobject_cast<QLabel *>(widget))
                texts << label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                texts << button->text().remove('&');
            if (auto *edit = qobject_cast<QLineEdit *>(widget))
                texts << edit->placeholderText();
            if (auto *box = qobject_cast<QComboBox *>(widget)) {
                for (int i = 0; i < box->count(); ++i)
                    texts << box->itemText(i);
            }
            texts << widget->toolTip();
        }
        // Widgets without a text or tooltip add empty strings, which say nothing about
        // translation.
        texts.removeAll(QString());
        return texts;
    }

    // Shown texts that are the English text of a key the language translates.
    static QStringList englishLeft(QWidget *root, const QString &code, bool withHidden = false)
    {
        const LanguageUtilities *language = LanguageUtilities::instance();
        const QHash<QString, QString> english = language->translations.value("en");
        const QHash<QString, QString> translated = language->translations.value(code);
        // Maps an English text back to its key. When two keys share the same English text, one
        // replaces the other, so a report may name either of them.
        QHash<QString, QString> keyOfEnglish;
        for (auto it = english.begin(); it != english.end(); ++it) {
            // Texts that are rightly the same in both languages are left out, or they would be
            // reported forever. A key the language lacks reads as empty, differs from English and
            // so stays in.
            if (translated.value(it.key()) != it.value())
                keyOfEnglish.insert(it.value(), it.key());
        }
        QStringList left;
        for (const QString &text : shownTexts(root, withHidden)) {
            // Only a whole text counts as a match. With "fr" current, a button still reading
            // "Cancel" gives the entry Cancel "Cancel", while a text joined from several parts is
            // not recognised.
            if (keyOfEnglish.contains(text))
                left << keyOfEnglish.value(text) + " \"" + text + "\"";
        }
        left.removeDuplicates();
        return left;
    }

    static void keepPicture(QWidget *widget, const QString &name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + "/languagescreens";
        // mkpath also succeeds when the folder exists already, so each row can call it.
        QDir().mkpath(folder);
        QVERIFY(widget->grab().save(folder + "/" + name + ".png"));
    }

private slots:
    // Loads the tables of the brand in force at start. Rows that set another brand key later do
    // not load again; they rely on these tables holding their language.
    void initTestCase() { LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID()); }

    void init()
    {
        KVPluginManager::resetReleasedForTesting();
        KVTest::wipeAppData();
        KVCoreConfiguration::setBrandKeyForTesting(QString());
        PlatformSimulation::instance()->reset();
    }

    // Runs even when a check has left the test early, so a brand set by a failed row does not stay
    // in force.
    void cleanup() { KVCoreConfiguration::setBrandKeyForTesting(QString()); }

    // The language belongs to the singleton, so it is put back to English once the last test is
    // done.
    void cleanupTestCase() { LanguageUtilities::instance()->setLanguageString("en"); }

    void windows_data()
    {
        QTest::addColumn<QString>("code");
        for (const QString &code : translatedLanguages())
            QTest::newRow(qPrintable(code)) << code;
    }

    void windows()
    {
        QFETCH(QString, code);
        LanguageUtilities::instance()->setLanguageString(code);
        // A code that is not accepted would leave the previous language current, and the windows
        // would then be checked against the wrong table.
        QCOMPARE(LanguageUtilities::instance()->currentLanguage, code);

        // Created only after the language is set, so texts filled in while the window is being
        // built are in that language as well.
        Keyvane window;
        window.resize(1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        keepPicture(&window, "main_" + code);
        // The last argument includes hidden widgets, so pages that have not been opened are
        // checked too.
        QStringList left = englishLeft(&window, code, true);
        QVERIFY2(left.isEmpty(), qPrintable("main window: " + left.join(", ")));

        QWidget *inspector = window.getPropertyInspectorWidget();
        QVERIFY(inspector);
        left = englishLeft(inspector, code, true);
        QVERIFY2(left.isEmpty(), qPrintable("property inspector: " + left.join(", ")));

        KVSetting *settings = window.getSettingWindow();
        QVERIFY(settings);
        settings->show();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        keepPicture(settings, "settings_" + code);
        left = englishLeft(settings, code, true);
        QVERIFY2(left.isEmpty(), qPrintable("settings window: " + left.join(", ")));
    }

    // The user picks a row of the settings window's language chooser; after
    // the restart the windows come up in that row's language.
    static QJsonObject readObject(const QString &path)
    {
        QFile file(path);
        // A file that can't be opened, is not valid JSON or does not hold an object comes back as
        // an empty object.
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    void chosenInSettings_data() { languageRows(); }

    static void languageRows()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("code");
        // The position is both the chooser row and the index that gets stored. English is skipped
        // when rows are added but keeps its place, so "pt" is row 3.
        const QStringList codes = {"ru", "zh_CN", "en", "pt", "es", "it", "de", "fr", "ja"};
        for (int row = 0; row < codes.size(); ++row) {
            if (codes[row] != "en")
                QTest::addRow("%s", qPrintable(codes[row])) << QString() << row << codes[row];
        }
        // These three languages are not in the list above, so each comes from a brand that has it
        // at row 0. A null brand, as in the other rows, keeps the default one.
        QTest::newRow("ar") << "KEYVANE_Fonvar" << 0 << "ar";
        QTest::newRow("ko") << "BORVIK_DECK" << 0 << "ko";
        QTest::newRow("zh_HK") << "VorskQ64TC" << 0 << "zh_HK";
    }

    // Each built-in plugin folder has the texts file the program picks for
    // the language, with the keys of en.json and its descriptions and
    // tooltips translated.
    void builtinPluginTexts_data() { languageRows(); }

    void builtinPluginTexts()
    {
        QFETCH(QString, brand);
        QFETCH(int, row);
        QFETCH(QString, code);
        // Must come before getSoftwareUUID, whose result depends on the brand key.
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        const QString uuid = KVCoreConfiguration::getSoftwareUUID();
        QVERIFY(Utilities::saveLanguage(row));
        const QDir root(QStringLiteral(KEYVANE_SOURCE_DIR "/data/builtinPlugins"));
        const QStringList folders = root.entryList({"*.kvPlugin"}, QDir::Dirs);
        // A wrong path would give an empty list and the loop below would pass without checking
        // anything.
        QVERIFY(folders.size() > 20);
        for (const QString &name : folders) {
            const QString folder = root.filePath(name);
            const QString path = Utilities::getTranslatedFilePath(uuid, folder);
            // Makes sure the language's own file is picked, not another one such as en.json, which
            // would satisfy the key comparison by itself.
            QCOMPARE(QFileInfo(path).fileName(), code + ".json");
            const QJsonObject english = readObject(folder + "/en.json");
            const QJsonObject texts = readObject(path);
            // QJsonObject returns its keys sorted, so the order of entries in the files does not
            // matter.
            QCOMPARE(texts.keys(), english.keys());
            for (auto it = english.begin(); it != english.end(); ++it) {
                const QString where = name + " " + it.key();
                // Plain entries must not be empty, but only the description has to differ from
                // English; other values, such as names, may stay the same.
                if (!it->isObject()) {
                    QVERIFY2(!texts.value(it.key()).toString().isEmpty(), qPrintable(where));
                    if (it.key() == QLatin1String("Description"))
                        QVERIFY2(texts.value(it.key()) != *it, qPrintable(where + " left in English"));
                    continue;
                }
                const QJsonObject action = texts.value(it.key()).toObject();
                QCOMPARE(action.keys(), it->toObject().keys());
                QVERIFY2(!action.value("Name").toString().isEmpty(), qPrintable(where));
                // An action's name may equal the English one, its tooltip may not. If both files
                // lacked the tooltip, the two undefined values would be equal and this would fail
                // too.
                QVERIFY2(action.value("Tooltip") != it->toObject().value("Tooltip"),
                         qPrintable(where + " tooltip left in English"));
            }
        }
    }

    void chosenInSettings()
    {
        QFETCH(QString, brand);
        QFETCH(int, row);
        QFETCH(QString, code);
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        const QString uuid = KVCoreConfiguration::getSoftwareUUID();
        LanguageUtilities *language = LanguageUtilities::instance();
        language->setLanguageString("en");
        // Setting a combo box to the row it already shows emits no change signal, so the start row
        // has to differ: row 1 starts from 0, any other row from 1.
        const int other = row == 1 ? 0 : 1;
        QVERIFY(Utilities::saveLanguage(other));
        {
            Keyvane window;
            KVSetting *settings = window.getSettingWindow();
            QVERIFY(settings);
            // The test stands in for the restart itself.
            disconnect(settings, &KVSetting::sigRestartApplication, &window, nullptr);
            // The spy has its own connection and still counts the signal after the window has been
            // disconnected from it.
            QSignalSpy restart(settings, &KVSetting::sigRestartApplication);
            settings->show();
            QVERIFY(QTest::qWaitForWindowExposed(settings));
            QCOMPARE(settings->languageComboBox->currentIndex(), other);
            // The answer has to be waiting beforehand: the question is asked within
            // setCurrentIndex, and the restart signal is expected as soon as that returns.
            PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
            settings->languageComboBox->setCurrentIndex(row);
            QCOMPARE(restart.size(), 1);
        }

        // Start-up again, as the program does it.
        KVPluginManager::resetReleasedForTesting();
        // The code now comes from the index the settings window has saved. Had it saved nothing,
        // the old row would give another code and the next check would fail.
        language->setLanguageString(Utilities::getLanguageString(uuid));
        QCOMPARE(language->currentLanguage, code);
        Keyvane window;
        window.resize(1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList left = englishLeft(&window, code, true);
        QVERIFY2(left.isEmpty(), qPrintable("main window: " + left.join(", ")));
        left = englishLeft(window.getPropertyInspectorWidget(), code, true);
        QVERIFY2(left.isEmpty(), qPrintable("property inspector: " + left.join(", ")));
        KVSetting *settings = window.getSettingWindow();
        settings->show();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        // The chooser of the new window has to show the picked row, so the same stored index
        // drives both the texts and the box.
        QCOMPARE(settings->languageComboBox->currentIndex(), row);
        left = englishLeft(settings, code, true);
        QVERIFY2(left.isEmpty(), qPrintable("settings window: " + left.join(", ")));
    }
};

KV_TEST_MAIN(TestLanguageScreens)
#include "tst_languagescreens.moc"
