/*
 * Checks which device models KVActionAvailability offers for an action UUID or a category index.
 * Most tests are table-driven: Qt Test calls a "_data" function first, then runs the test of the
 * same name once for each row. The rows go in pairs where they can, one model that is offered and
 * one that is not, so that a list grown too wide fails as surely as one grown too narrow. Model
 * identifiers are compared exactly, with case, hyphens and trailing blanks counting. The tests
 * share no state and can run in any order.
 */
#include "catalogue-ui/KVActionAvailability.h"
#include "KVTest.h"

// The models a built-in action or category is offered on.
class TestCatalogueAvailability : public QObject
{
    Q_OBJECT

private slots:
    // The total is the sum of the groups, 37 + 9 + 5 + 32 = 83, repeated entries included. Adding
    // a model to a group therefore means changing two numbers here.
    void groups()
    {
        QCOMPARE(KVActionAvailability::modelGroupA().size(), 37);
        QCOMPARE(KVActionAvailability::modelGroupB().size(), 9);
        QCOMPARE(KVActionAvailability::modelGroupC().size(), 5);
        QCOMPARE(KVActionAvailability::modelGroupD().size(), 32);
        QCOMPARE(KVActionAvailability::allModels().size(), 83);
        // The rows below that refuse this model to the website action and the toolbox category fit
        // with its absence here.
        QVERIFY(!KVActionAvailability::allModels().contains("Keyvane[Q75]"));
        // The repeat is counted in the 37 above, so removing duplicates would break the sizes as
        // well.
        QCOMPARE(KVActionAvailability::modelGroupA().count("E749B"), 2);
        // The empty identifier is a real entry, so a device without an identifier is still offered
        // this group's actions.
        QVERIFY(KVActionAvailability::modelGroupD().contains(""));
        // The trailing blank belongs to the identifier; trimming the lists or the looked-up model
        // would lose the match.
        QVERIFY(KVActionAvailability::modelGroupD().contains("Vorsk-Wb5 "));
    }

    void action_data()
    {
        // The values of each row below follow the order of these columns, and action() fetches
        // them by these names and types.
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("inToolbox");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("offered");

        const QString p = "com.brightwell.keyvane.";
        QTest::newRow("website everywhere") << p + "system.website" << true << "GW79" << true;
        QTest::newRow("website: empty model id") << p + "system.website" << true << "" << true;
        QTest::newRow("website: not Q75") << p + "system.website" << true << "Keyvane[Q75]" << false;
        // The two super hotkey UUIDs have different lists: Zt297 gets this one but not the
        // "system." one below.
        QTest::newRow("super hotkey everywhere") << p + "super.hotkey" << false << "Zt297" << true;
        QTest::newRow("system super hotkey: empty id") << p + "system.super.hotkey" << true << "" << true;
        QTest::newRow("system super hotkey: blank-ended id") << p + "system.super.hotkey" << true << "Vorsk-Wb5 "
                                                               << true;
        QTest::newRow("system super hotkey: not Zt297") << p + "system.super.hotkey" << true << "Zt297" << false;
        QTest::newRow("rotate: not Jm46") << p + "profile.rotate" << false << "Jm46" << false;
        QTest::newRow("rotate: Q48") << p + "profile.rotate" << false << "Keyvane[Q48]" << true;
        QTest::newRow("delay: not PNX74") << p + "multiactions.delay" << false << "PNX74" << false;
        QTest::newRow("sound: not GW79") << p + "soundboard.playaudio" << false << "GW79" << false;
        QTest::newRow("obs: not Q275H") << p + "obsstudio.record" << false << "Keyvane[Q275H]" << false;
        QTest::newRow("obs: Wb5") << p + "obsstudio.shortcutdn" << false << "Vorsk-Wb5" << true;
        QTest::newRow("vmix: not DTX-ONE") << p + "vmix.shortcut" << false << "DTX-ONE" << false;
        QTest::newRow("youtube: not E749B") << p + "youtube.viewers" << false << "E749B" << false;
        QTest::newRow("youtube: Wb5") << p + "youtube.chatmessage" << false << "Vorsk-Wb5" << true;
        QTest::newRow("udp only Q67") << p + "network.udp" << false << "Keyvane[Q67]" << true;
        QTest::newRow("udp not Q48") << p + "network.udp" << false << "Keyvane[Q48]" << false;
        QTest::newRow("plain text Q75") << p + "plain.text" << false << "CAVOLO_HOME" << true;
        QTest::newRow("plain text not Wb5") << p + "plain.text" << false << "Vorsk-Wb5" << false;
        QTest::newRow("quick control: Q46H") << p + "quickcontrol.sleep" << false << "Keyvane[Q46H]" << true;
        QTest::newRow("quick control: not Gm8") << p + "hotkey.quicktool.emoticons" << false << "Gm8" << false;
        // The same UUID has two lists, chosen by inToolbox: Q64 is offered outside the toolbox and
        // refused inside it, and Wb8 the other way round. These four rows keep the two lists from
        // being merged or swapped.
        QTest::newRow("microphone elsewhere: Q64") << p + "quickcontrol.microphone" << false << "Keyvane[Q64]"
                                                   << true;
        QTest::newRow("microphone elsewhere: not Wb8") << p + "quickcontrol.microphone" << false << "Vorsk-Wb8"
                                                       << false;
        QTest::newRow("microphone in toolbox: Wb8") << p + "quickcontrol.microphone" << true << "Vorsk-Wb8" << true;
        QTest::newRow("microphone in toolbox: not Q64") << p + "quickcontrol.microphone" << true << "Keyvane[Q64]"
                                                        << false;
        QTest::newRow("volume: Wb8E") << p + "system.volume" << true << "Vorsk-Wb8E" << true;
        QTest::newRow("volume: not Wb5") << p + "system.volume" << true << "Vorsk-Wb5" << false;
        QTest::newRow("browser: group B") << p + "hotkey.browser.back" << false << "PIRO" << true;
        QTest::newRow("browser: not Q275H") << p + "hotkey.browser.collect" << false << "Keyvane[Q275H]" << false;
        // PIRO is offered "back" above, so this refusal comes from the suffix: sharing the
        // "hotkey.browser." prefix is not enough.
        QTest::newRow("browser: unknown suffix") << p + "hotkey.browser.home" << false << "PIRO" << false;
        QTest::newRow("knob group: group D") << p + "system.KnobOperatingGroup" << true << "Vorsk-Wb7" << true;
        QTest::newRow("knob group: not Q48") << p + "system.KnobOperatingGroup" << true << "Keyvane[Q48]" << false;
        QTest::newRow("page change everywhere") << p + "page.change" << false << "Zt16" << true;
        // Offered nowhere is still not skipped: action() requires skipped to be false for this row
        // too.
        QTest::newRow("toggle offered nowhere") << p + "multiactions.toggle" << false << "Vorsk-Wb5" << false;
        QTest::newRow("no uuid offered nowhere") << QString() << false << "" << false;
        // The UUID differs from the website action's by its capital S alone.
        QTest::newRow("case matters") << p + "System.website" << false << "Vorsk-Wb5" << false;
    }

    void action()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, inToolbox);
        QFETCH(QString, model);
        QFETCH(bool, offered);
        const KVActionAvailability::Offer offer = KVActionAvailability::forAction(uuid, inToolbox);
        // Holds for the refused rows as well. A refusal shows as a model missing from the list,
        // while skipped is a separate answer, covered by specialActions().
        QVERIFY(!offer.skipped);
        QCOMPARE(offer.models.contains(model), offered);
        QVERIFY(!offer.gatesCategory);
    }

    // Three kinds of answer: skipped outright; a model list that also gates the category; and
    // neither, where hasModels is false although the action is not skipped.
    void specialActions_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<bool>("hasModels");
        QTest::addColumn<bool>("gates");
        QTest::newRow("mail") << "com.brightwell.keyvane.quicktool.mail" << true << false << false;
        QTest::newRow("music") << "com.brightwell.keyvane.quicktool.music" << true << false << false;
        QTest::newRow("home page") << "com.brightwell.keyvane.quicktool.homepage" << true << false << false;
        QTest::newRow("discord") << "com.brightwell.keyvane.discord.mute" << false << true << true;
        QTest::newRow("monitor") << "com.brightwell.stream.Gpu_Memory_Utility" << false << true << true;
        // Neither skipped nor limited to models, unlike the monitor action above it.
        QTest::newRow("clock of the monitor plugin") << "com.tollmark.keyvane.time.action1" << false << false << false;
        QTest::newRow("ActionWheel") << "com.brightwell.keyvane.multiactions.ActionWheel" << false << false << false;
    }

    void specialActions()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, skipped);
        QFETCH(bool, hasModels);
        QFETCH(bool, gates);
        const KVActionAvailability::Offer offer = KVActionAvailability::forAction(uuid, false);
        QCOMPARE(offer.skipped, skipped);
        QCOMPARE(offer.hasModels, hasModels);
        QCOMPARE(offer.gatesCategory, gates);
        // The list is compared whole for gating actions, so order and repeated entries must equal
        // those of allModels(). The other rows make no claim about their models.
        if (gates)
            QCOMPARE(offer.models, KVActionAvailability::allModels());
    }

    // The index is the category's position as forCategory() takes it, so reordering the categories
    // means renumbering these rows.
    void category_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("obsEnabled");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("offered");
        // Spelled with a hyphen, unlike the "Jm46" of the action rows; the two are different
        // identifiers.
        QTest::newRow("brand: Jm-46") << 0 << false << "Jm-46" << true;
        QTest::newRow("toolbox: Wb7 inserted") << 1 << false << "Vorsk-Wb7" << true;
        QTest::newRow("toolbox: not Q75") << 1 << false << "Keyvane[Q75]" << false;
        QTest::newRow("sound: not group B") << 2 << false << "Keyvane[Q64]" << false;
        QTest::newRow("multi: not Q46H") << 6 << false << "Keyvane[Q46H]" << false;
        QTest::newRow("multi: Gm8") << 6 << false << "Gm8" << true;
        // UX39Gd4 depends on obsEnabled, refused here and offered in the next row, while Wb5 is
        // offered even with the flag off.
        QTest::newRow("obs disabled: not UX39Gd4") << 7 << false << "UX39Gd4" << false;
        QTest::newRow("obs enabled: UX39Gd4") << 7 << true << "UX39Gd4" << true;
        QTest::newRow("obs disabled: Wb5") << 7 << false << "Vorsk-Wb5" << true;
        QTest::newRow("network: only Q67") << 8 << false << "Keyvane[Q48]" << false;
        // A category can offer a model that allModels() lacks: Q75 is refused at index 1 but
        // offered here.
        QTest::newRow("plain text: Q75") << 9 << false << "Keyvane[Q75]" << true;
    }

    void category()
    {
        QFETCH(int, index);
        QFETCH(bool, obsEnabled);
        QFETCH(QString, model);
        QFETCH(bool, offered);
        QCOMPARE(KVActionAvailability::forCategory(index, obsEnabled).contains(model), offered);
    }

    // Here the order of the list matters, not just its contents: Wb7 must stand directly between
    // the two Q64 spellings.
    void toolboxOrder()
    {
        const QStringList models = KVActionAvailability::forCategory(1, false);
        // If this model were missing, b would be -1 and the checks below would read entries 0 and
        // 1.
        const int b = models.indexOf("Keyvane[Q64]");
        QCOMPARE(models.at(b + 1), QString("Vorsk-Wb7"));
        QCOMPARE(models.at(b + 2), QString("keyvaneQ64"));
    }
};

KV_TEST_MAIN(TestCatalogueAvailability)
#include "tst_catalogue_availability.moc"
