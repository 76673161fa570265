// Showing the property panel's page of a newly selected key: three keys of
// different built-in actions are selected in turn, so every selection
// changes the page. No widget may be created by a selection.
#include "BenchApplication.h"
#include "KVBench.h"

#include "inspector/KVPropertyInspectorWidget.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVLibrary/KVDevice.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"


#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kModel = QStringLiteral("Keyvane[Q48]");
const int kRepetitions = 301;
const int kWarmUp = 9;

} // namespace

int main(int argc, char *argv[])
{
    BenchApplication app(argc, argv);
    BenchApplication::setCurrentDevice(kModel);
    LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
    KVPluginManager::instance()->loadPrivatePlugins();

    KVProfileManager *store = KVProfileManager::instance();
    const ProfileData profile = store->createProfile(kModel, QString());
    // An empty name is taken as the sign that no profile was made.
    if (profile.profileName.isEmpty()) {
        std::fprintf(stderr, "bench_inspectorpage: the profile cannot be made\n");
        return 1;
    }

    // Declared before the keys and the panel, and so destroyed after them: the panel goes first,
    // then the keys it was shown, then the device the keys point to.
    KVDevice device;
    device.setCurrentDeviceUUID(kModel);
    const QList<QPair<QString, QJsonObject>> actions{
        {QStringLiteral("com.brightwell.keyvane.system.text"), QJsonObject{{"pastedText", "hello"}}},
        {QStringLiteral("com.brightwell.keyvane.system.website"), QJsonObject{{"path", "example.org"}}},
        {QStringLiteral("com.brightwell.keyvane.network.udp"),
         QJsonObject{{"networkIP", "10.0.0.1"}, {"networkPort", "9000"}}},
    };
    std::vector<std::unique_ptr<KVActionCanvasLabel>> keys;
    for (int i = 0; i < actions.size(); ++i) {
        auto key = std::make_unique<KVActionCanvasLabel>(&device);
        // Keys are numbered from 1, the list from 0.
        key->setLocation(i + 1);
        key->setCurrentProfileName(profile.profileName);
        key->setCurrentProfilePath(profile.profilePath);
        key->resetActionData(false);
        ActionData data;
        data.UUID = actions.at(i).first;
        // The index fills the last digit and gives each key an id of its own; the id keeps its
        // usual length up to index 9.
        data.ActionID = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-00000000000%1").arg(i);
        data.States = QJsonArray{QJsonObject{{"Title", "T"}}};
        data.Settings = actions.at(i).second;
        key->setActionData(data);
        keys.push_back(std::move(key));
    }

    KVPropertyInspectorWidget panel;
    panel.resize(900, 300);
    panel.show();
    // Every page once, so that all lazily made parts exist.
    for (auto &key : keys)
        panel.showActionPropertyInspectorWidget(key.get());
    // The baseline is taken only now, since the first showing of a page may still create widgets.
    const int widgets = int(panel.findChildren<QWidget *>().size());

    size_t next = 0;
    // Goes round the keys 0, 1, 2, 0 and so on. The loop above ended on key 2, so even the first
    // call changes the page, and the nine warm-up calls make three full rounds.
    const QList<double> samples = KVBench::timeMs(kRepetitions, kWarmUp, [&] {
        panel.showActionPropertyInspectorWidget(keys.at(next).get());
        next = (next + 1) % keys.size();
    });
    // findChildren() searches all levels, so a widget added deep inside a page is noticed too.
    // Counting before and after keeps the search out of the measured time.
    if (int(panel.findChildren<QWidget *>().size()) != widgets) {
        std::fprintf(stderr, "bench_inspectorpage: showing a page created widgets\n");
        return 1;
    }
    return KVBench::report(QStringLiteral("inspector.page_of_new_key_shown"), samples, QStringLiteral("ms"),
                           KVBench::Goal::AtMost, 5.0)
               ? 0
               : 1;
}
