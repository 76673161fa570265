/*
 * Checks free functions that read a key's JSON settings, choose the press mode for a model,
 * validate a port and handle action identifiers. Each slot ending in _data builds a table, and Qt
 * Test runs the slot of the same name once per row. The rows share no state, so their order does
 * not matter. For the settings readers, a value of the wrong JSON type counts as absent: the
 * reader returns its default and converts nothing.
 */
#include "inspector/KVActionSettings.h"

#include <QJsonObject>
#include <QTest>

namespace S = KVActionSettings;

class TestActionSettings : public QObject
{
    Q_OBJECT
private slots:
    void readers_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("volume absent") << QJsonObject() << "volume" << QVariant(50);
        QTest::newRow("volume stored") << QJsonObject{{"volume", 70}} << "volume" << QVariant(70);
        // The text "70" is not parsed, so the reader falls back to its default of 50.
        QTest::newRow("volume as text") << QJsonObject{{"volume", "70"}} << "volume" << QVariant(50);
        QTest::newRow("mouse event absent") << QJsonObject() << "mouseEventIndex" << QVariant(-1);
        QTest::newRow("coordinates absent") << QJsonObject() << "xCoordinate" << QVariant(-1);
        QTest::newRow("wheel absent") << QJsonObject() << "amountOfWheelMovement" << QVariant(0);
        QTest::newRow("knob wheel lower-case") << QJsonObject{{"amountOfWheelMovementknob", 3}}
                                               << "amountOfWheelMovementknob" << QVariant(3);
        // JSON keys are matched by exact case. The stored key has a lower-case k although the C++
        // reader is spelled with a capital, so changing the key in the reader would lose saved
        // values.
        QTest::newRow("knob wheel wrong case") << QJsonObject{{"amountOfWheelMovementKnob", 3}}
                                               << "amountOfWheelMovementknob" << QVariant(0);
        QTest::newRow("open in browser absent") << QJsonObject() << "openInBrowser" << QVariant(true);
        // The number 0 is not read as false. The default for this setting is true, and that is
        // what a non-boolean value yields.
        QTest::newRow("open in browser as number") << QJsonObject{{"openInBrowser", 0}} << "openInBrowser"
                                                   << QVariant(true);
        QTest::newRow("enter absent") << QJsonObject() << "isSendingEnter" << QVariant(false);
        QTest::newRow("port is text") << QJsonObject{{"networkPort", "8080"}} << "networkPort" << QVariant("8080");
        // The port is kept as text, so the number 8080 under the same key is not turned into
        // "8080".
        QTest::newRow("port as number") << QJsonObject{{"networkPort", 8080}} << "networkPort" << QVariant("");
        QTest::newRow("press mode absent") << QJsonObject() << "hotkeyRadioButtonIndex" << QVariant(-1);
        QTest::newRow("open modifier absent") << QJsonObject() << "openModifier" << QVariant(-1);
        QTest::newRow("page absent") << QJsonObject() << "PageIndex" << QVariant(0);
    }

    void readers()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(QString, reader);
        QFETCH(QVariant, expected);
        // The readers return int, bool or QString. Wrapping each result in a QVariant gives them
        // one signature, so a row can pick its reader by name. A new reader needs an entry here as
        // well as its rows.
        const QHash<QString, std::function<QVariant(const QJsonObject &)>> readers{
            {"volume", [](const QJsonObject &s) { return QVariant(S::volume(s)); }},
            {"mouseEventIndex", [](const QJsonObject &s) { return QVariant(S::mouseEventIndex(s)); }},
            {"xCoordinate", [](const QJsonObject &s) { return QVariant(S::xCoordinate(s)); }},
            {"amountOfWheelMovement", [](const QJsonObject &s) { return QVariant(S::amountOfWheelMovement(s)); }},
            {"amountOfWheelMovementknob",
             [](const QJsonObject &s) { return QVariant(S::amountOfWheelMovementKnob(s)); }},
            {"openInBrowser", [](const QJsonObject &s) { return QVariant(S::openInBrowser(s)); }},
            {"isSendingEnter", [](const QJsonObject &s) { return QVariant(S::isSendingEnter(s)); }},
            {"networkPort", [](const QJsonObject &s) { return QVariant(S::networkPort(s)); }},
            {"hotkeyRadioButtonIndex", [](const QJsonObject &s) { return QVariant(S::hotkeyRadioButtonIndex(s)); }},
            {"openModifier", [](const QJsonObject &s) { return QVariant(S::openModifier(s)); }},
            {"PageIndex", [](const QJsonObject &s) { return QVariant(S::pageIndex(s)); }},
        };
        // An unknown name would make value() return an empty std::function, and calling that
        // throws. This check turns a mistyped row into an ordinary failure.
        QVERIFY(readers.contains(reader));
        QCOMPARE(readers.value(reader)(settings), expected);
    }

    void pressModeDefault_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("expected");
        QTest::newRow("Vorsk-Wb8") << "Vorsk-Wb8" << 1;
        // The blank is part of the model name: "Vorsk-Wb5 " gives 1 and "Vorsk-Wb5" gives 0.
        // Trimming names before the lookup would change the result.
        QTest::newRow("with trailing blank") << "Vorsk-Wb5 " << 1;
        QTest::newRow("without trailing blank") << "Vorsk-Wb5" << 0;
        QTest::newRow("Keyvane[Q48Y6]") << "Keyvane[Q48Y6]" << 1;
        QTest::newRow("Keyvane[Q48]") << "Keyvane[Q48]" << 0;
        QTest::newRow("other case") << "vorsk-wb8" << 0;
    }

    void pressModeDefault()
    {
        QFETCH(QString, model);
        QFETCH(int, expected);
        QCOMPARE(S::defaultHotkeyPressMode(model), expected);
    }

    // Both ends of the range 1 to 65535 are valid, and the rows sit directly on either side of
    // each end.
    void ports_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("lowest") << "1" << true;
        QTest::newRow("highest") << "65535" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("above") << "65536" << false;
        QTest::newRow("empty") << "" << false;
    }

    void ports()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(S::isPort(text), valid);
    }

    void uuids()
    {
        QCOMPARE(S::builtIn("system.website"), QString("com.brightwell.keyvane.system.website"));
        QCOMPARE(S::suffixOf("com.brightwell.keyvane.system.text"), QString("system.text"));
        // An identifier with a different prefix has no suffix to return. QCOMPARE treats null and
        // empty strings as equal, so this does not tell the two apart.
        QCOMPARE(S::suffixOf("com.tollmark.keyvane.knob.hotkey"), QString());
        QCOMPARE(S::cut(QString(600, 'a'), 500).size(), 500);
    }
};

// The guiless main creates only a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestActionSettings)
#include "tst_actionsettings.moc"
