/*
 * Pins what Utilities answers about the features of models: the three model lists, the yes/no
 * queries and the update-tool name. Some tests compare totals over whole lists, while a data table
 * checks seven answers for chosen models, so a changed entry shows up as a wrong count or at a
 * known model. The animation answer also depends on the shared map Utilities::Dev_firmware_Ver, so
 * the tests expect to start with it empty.
 */
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QSet>

namespace {

QSet<QString> asSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

class TestModelCapabilities : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row, even when a failed check has returned early. Flags
    // left by firmwareFlag() would otherwise change the animation answers in later tests.
    void cleanup() { Utilities::Dev_firmware_Ver.clear(); }

    void listSizes()
    {
        const QStringList brightness = Utilities::getSupportAdjustBrightnessDevices();
        const QStringList version = Utilities::getSupportGetDeviceVersionDevices();
        const QStringList pages = Utilities::getSupportPagesDevices();
        QCOMPARE(brightness.size(), 116);
        QCOMPARE(asSet(brightness).size(), 116);
        QCOMPARE(version.size(), 129);
        QCOMPARE(asSet(version).size(), 129);
        QCOMPARE(pages.size(), 121);
        // E749B stands in the pages list twice, so 121 entries make 120 distinct models; the other
        // two lists hold no duplicates.
        QCOMPARE(asSet(pages).size(), 120);
        QCOMPARE(pages.count("E749B"), 2);
    }

    void setSizes()
    {
        int logo = 0;
        int animated = 0;
        int updateTool = 0;
        // The three lists together miss the family added by hand below, which is in none of them.
        // A set keeps a model that is in several lists from being counted more than once.
        QSet<QString> models = asSet(Utilities::getSupportGetDeviceVersionDevices());
        models += asSet(Utilities::getSupportPagesDevices());
        models += asSet(Utilities::getSupportAdjustBrightnessDevices());
        models += {"Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9"};
        for (const QString &model : models) {
            // Each bool adds 0 or 1, so the totals are the numbers of models that answer yes.
            logo += Utilities::isSupportDisplayLogoAfterUpload(model);
            animated += Utilities::isSupportMotionGraphDevices(model);
            updateTool += Utilities::GetDevUpdateToolCanUpdate_dev(model);
        }
        QCOMPARE(logo, 117);
        QCOMPARE(animated, 44);
        QCOMPARE(updateTool, 9);
        // The queries must not add entries to the map; a lookup that created a missing key would
        // be caught here.
        QVERIFY(Utilities::Dev_firmware_Ver.isEmpty());
    }

    void capabilities_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<bool>("brightness");
        QTest::addColumn<bool>("version");
        QTest::addColumn<bool>("pages");
        QTest::addColumn<bool>("animation");
        QTest::addColumn<bool>("updateTool");
        QTest::addColumn<QString>("toolName");
        QTest::newRow("all six") << "Vorsk-Wb8" << true << true << true << true << true << true << "Vorsk-Wb8";
        QTest::newRow("Wb8E") << "Vorsk-Wb8E" << true << true << true << true << true << true << "Vorsk-Wb8 E";
        QTest::newRow("empty identifier") << "" << true << true << true << true << false << false << "UnKnow";
        // The trailing blank is part of the identifier: with it the tool name is Vorsk-Wb5Y8,
        // without it UnKnow.
        QTest::newRow("Wb5 blank") << "Vorsk-Wb5 " << true << true << true << true << false << false
                                   << "Vorsk-Wb5Y8";
        QTest::newRow("Wb5E blank") << "Vorsk-Wb5E " << true << true << true << true << false << false
                                    << "Vorsk-Wb5Y8E";
        QTest::newRow("Wb5 no blank") << "Vorsk-Wb5" << true << true << true << true << false << false << "UnKnow";
        QTest::newRow("Wb5E no blank") << "Vorsk-Wb5E" << true << true << true << true << false << false
                                       << "UnKnow";
        QTest::newRow("Q48 pages only") << "Keyvane[Q48]" << false << false << false << true << false << false
                                        << "UnKnow";
        QTest::newRow("Q67 none") << "Keyvane[Q67]" << false << false << false << false << false << false
                                  << "UnKnow";
        QTest::newRow("Q58 none") << "Keyvane-Q58" << false << false << false << false << false << false
                                  << "UnKnow";
        QTest::newRow("NV8796 none") << "NV8796" << false << false << false << false << false << false << "UnKnow";
        QTest::newRow("unknown") << "UnknownDevice" << false << false << false << false << false << false
                                 << "UnKnow";
        QTest::newRow("UX402 no brightness") << "UX402" << true << false << true << true << false << false
                                             << "UnKnow";
        QTest::newRow("Q48SY7 animated") << "Keyvane[Q48SY7]" << true << true << true << true << true << false
                                         << "UnKnow";
        // A tool name doesn't imply updateTool: this model has the name USB_Q48S but answers no.
        QTest::newRow("Q48S not animated") << "Keyvane[Q48S]" << true << true << true << true << false << false
                                           << "USB_Q48S";
        QTest::newRow("version only") << "Keyvane[Q75]" << false << false << true << false << false << false
                                      << "Q75";
        QTest::newRow("brightness no logo") << "KeyvaneQ750" << false << true << true << false << false << false
                                            << "Q750";
        // No animation is right here only while the firmware map has no true flag for this model;
        // firmwareFlag() covers the other case.
        QTest::newRow("Q275H") << "Keyvane[Q275H]" << false << false << false << false << false << false << "Q275H";
        QTest::newRow("E749B") << "E749B" << true << true << true << true << false << false << "UnKnow";
        QTest::newRow("RM7") << "RM7" << true << true << true << true << true << false << "RMKT";
        QTest::newRow("Fq7Y8") << "Fq7Y8" << true << true << true << true << false << false << "Fq7";
        QTest::newRow("J7Pro") << "J7Pro" << true << true << true << true << true << false << "J7Pro";
        QTest::newRow("J7ProUS") << "J7ProUS" << true << true << true << true << true << false << "UnKnow";
        // Identifiers are compared with their case, so this spelling of Vorsk-Wb8 loses all six
        // features and the name.
        QTest::newRow("other case") << "vorsk-wb8" << false << false << false << false << false << false
                                    << "UnKnow";
    }

    void capabilities()
    {
        QFETCH(QString, model);
        QFETCH(bool, logo);
        QFETCH(bool, brightness);
        QFETCH(bool, version);
        QFETCH(bool, pages);
        QFETCH(bool, animation);
        QFETCH(bool, updateTool);
        QFETCH(QString, toolName);
        QCOMPARE(Utilities::isSupportDisplayLogoAfterUpload(model), logo);
        QCOMPARE(Utilities::getSupportAdjustBrightnessDevices().contains(model), brightness);
        QCOMPARE(Utilities::getSupportGetDeviceVersionDevices().contains(model), version);
        QCOMPARE(Utilities::getSupportPagesDevices().contains(model), pages);
        QCOMPARE(Utilities::isSupportMotionGraphDevices(model), animation);
        QCOMPARE(Utilities::GetDevUpdateToolCanUpdate_dev(model), updateTool);
        QCOMPARE(Utilities::GetDevNameFromUpdateTool(model), toolName);
    }

    void firmwareFlag_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("Q275H") << "Keyvane[Q275H]";
        QTest::newRow("Q275H CH") << "KeyvaneQ275HCHDevice";
        QTest::newRow("Vt9") << "GalvennVt9";
    }

    // Takes each family member through the same steps: no flag, a flag under another key, then the
    // deciding key set to true and back to false. The answer must follow the map at every call, so
    // it can't be cached.
    void firmwareFlag()
    {
        QFETCH(QString, model);
        QVERIFY(!Utilities::isSupportMotionGraphDevices(model));
        QVERIFY(Utilities::Dev_firmware_Ver.isEmpty());

        // Only the family's first model's flag counts.
        Utilities::Dev_firmware_Ver.insert("GalvennVt9", true);
        // In the Vt9 row this is the model's own key, and it still has no effect.
        QVERIFY(!Utilities::isSupportMotionGraphDevices(model));

        Utilities::Dev_firmware_Ver.insert("Keyvane[Q275H]", true);
        QVERIFY(Utilities::isSupportMotionGraphDevices(model));
        // A true flag must not spill over to a model outside the family.
        QVERIFY(!Utilities::isSupportMotionGraphDevices("Keyvane[Q46H]"));

        // Inserting under the same key replaces true with false, so the stored value decides and
        // not the mere presence of the key.
        Utilities::Dev_firmware_Ver.insert("Keyvane[Q275H]", false);
        QVERIFY(!Utilities::isSupportMotionGraphDevices(model));
    }

    void updateToolNames()
    {
        // Every model with an update-tool name can report its version, but Q275H.
        const QStringList models = Utilities::getSupportGetDeviceVersionDevices() + QStringList{"Keyvane[Q275H]"};
        int named = 0;
        for (const QString &model : asSet(models)) {
            if (Utilities::GetDevNameFromUpdateTool(model) != QLatin1String("UnKnow"))
                ++named;
        }
        // 129 version models and the added one make 130 lookups; the 42 with a name match the rows
        // of updateToolNames in tst_modeltables.cpp.
        QCOMPARE(named, 42);
    }

    // A caller may change the list it gets: emptying this copy must leave the next answer at its
    // full 121 entries.
    void listsAreFresh()
    {
        QStringList first = Utilities::getSupportPagesDevices();
        first.clear();
        QCOMPARE(Utilities::getSupportPagesDevices().size(), 121);
    }
};

KV_TEST_MAIN(TestModelCapabilities)
#include "tst_modelcapabilities.moc"
