// Building the device and profile panel's entries and the profile editor's
// list for a device with 100 profiles, each in its stored display order
// (read, repaired and written back to the data cache): once with an order
// the user changed, once with the store's own order.
#include "BenchApplication.h"
#include "KVBench.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/Utilities.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVDeviceProfileManageWidget.h"
#include "profiles/ui/KVProfileEditor.h"
#include "profiles/ui/KVProfileListWidget.h"


#include <algorithm>
#include <cstdio>

namespace {

// Profiles, stored order and both widgets are all keyed by this one model string, so it must stay
// the same throughout.
const QString kModel = QStringLiteral("Keyvane[Q48]");
const int kProfiles = 100;
const int kRepetitions = 51;
const int kWarmUp = 5;

} // namespace

int main(int argc, char *argv[])
{
    BenchApplication app(argc, argv);
    BenchApplication::setCurrentDevice(kModel);

    KVProfileManager *store = KVProfileManager::instance();
    QStringList order;
    for (int i = 0; i < kProfiles; ++i) {
        const ProfileData data = store->createProfile(kModel, QString());
        // An empty name is taken as a failed creation; going on would leave fewer than the 100
        // profiles that each pass expects.
        if (data.profileName.isEmpty()) {
            std::fprintf(stderr, "bench_profilepanel: profile %d cannot be made\n", i);
            return 1;
        }
        // Prepending puts the newest first: profiles made as A, B, C give the order C, B, A.
        order.prepend(data.profileName);
    }
    // Made once, outside the timing. Every pass fills the same two widgets again, so the count of
    // 100 also shows that a refill replaces the old entries instead of adding to them.
    KVDeviceProfileManageWidget panel;
    KVProfileEditor editor;
    bool complete = true;
    const auto build = [&] {
        panel.initProfileWidgetDisplay(kModel);
        editor.initProfileListWidget(kModel);
        // Once false this stays false, so a single short pass, warm-up included, fails the run.
        // The counting is part of the work being timed.
        complete = complete && panel.getProfileInformationList().size() == kProfiles
                   && editor.getList()->count() == kProfiles;
    };

    // The order is stored before the timing starts, so this write is not in the figure.
    Utilities::updateDisplayProfileList(KVCoreConfiguration::getSoftwareUUID(), kModel, order);
    const QList<double> reordered = KVBench::timeMs(kRepetitions, kWarmUp, build);
    // Reversing in place turns newest first into order of creation.
    std::reverse(order.begin(), order.end());
    Utilities::updateDisplayProfileList(KVCoreConfiguration::getSoftwareUUID(), kModel, order);
    const QList<double> storeOrder = KVBench::timeMs(kRepetitions, kWarmUp, build);
    // Checked ahead of the reports, so no figure is given for a list that came out short.
    if (!complete) {
        std::fprintf(stderr, "bench_profilepanel: not every profile was listed\n");
        return 1;
    }
    const bool first = KVBench::report(QStringLiteral("profilepanel.100profiles.reordered.panel_and_editor_built"),
                                       reordered, QStringLiteral("ms"), KVBench::Goal::AtMost, 50.0);
    // Kept in its own variable, so the second case is reported even if the first missed its 50 ms
    // goal.
    const bool second = KVBench::report(QStringLiteral("profilepanel.100profiles.store_order.panel_and_editor_built"),
                                        storeOrder, QStringLiteral("ms"), KVBench::Goal::AtMost, 50.0);
    return first && second ? 0 : 1;
}
