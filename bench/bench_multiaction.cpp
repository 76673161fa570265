// Multi-action list rebuild: a key holding 50 steps of a plugin's actions is
// edited in the multi-action list, and the list rebuilds every row (icon,
// texts, delay editor and step buttons) from the key's steps.
#include "BenchPlugin.h"
#include "KVBench.h"

#include "editors/KVMultiActionListWidget.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

const QString kModel = QStringLiteral("Vorsk-Wb5");
const QString kProfile = QStringLiteral("BENCHBEN-CHBE-NCHB-ENCH-BENCHBENCHBE.kvProfile");
const int kSteps = 50;
const int kRepetitions = 61;
const int kWarmUp = 5;

bool writeJson(const QString &path, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

QString writePlugin()
{
    const QJsonArray actions{QJsonObject{{"UUID", "com.example.bench.a"}, {"Name", "A"}, {"Icon", "Images/a"}},
                             QJsonObject{{"UUID", "com.example.bench.b"}, {"Name", "B"}, {"Icon", "Images/b"}}};
    return writeBenchPlugin(QStringLiteral("com.example.bench.kvPlugin"), actions);
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);
    KVPluginManager::instance()->loadPrivatePlugins();
    KVPluginManager::instance()->loadPlugin(writePlugin());

    const QString profileFolder = Utilities::getKeyvaneProfilePath() + QLatin1Char('/') + kProfile;
    if (!writeJson(profileFolder + QStringLiteral("/manifest.json"),
                   QJsonObject{{"Actions", QJsonObject()}, {"DeviceModel", kModel}, {"Name", "Bench"},
                               {"Version", "1.0"}})) {
        std::fprintf(stderr, "bench_multiaction: cannot write the profile\n");
        return 1;
    }
    ProfileData profile;
    profile.profileName = kProfile;
    profile.profilePath = profileFolder;
    profile.manifestPath = profileFolder + QStringLiteral("/manifest.json");
    profile.doc = QJsonDocument(QJsonObject{{"Actions", QJsonObject()}});
    KVProfileManager::instance()->addTemporaryProfileData(profile);

    KVDevice device;
    device.setCurrentDeviceUUID(kModel);
    KVActionCanvasLabel key(&device);
    key.setLocation(3);
    key.setCurrentProfileName(kProfile);
    key.setCurrentProfilePath(profileFolder);
    key.resetActionData(false);
    ActionData action;
    action.UUID = QStringLiteral("com.brightwell.keyvane.multiactions.routine");
    action.ActionID = QStringLiteral("BENCH-0000-0000-0000-000000000001");
    action.States = QJsonArray{QJsonObject()};
    for (int i = 0; i < kSteps; ++i) {
        action.Actions.append(QJsonObject{
            {"ActionID", QStringLiteral("STEP-%1").arg(i)},
            {"UUID", i % 2 ? QStringLiteral("com.example.bench.b") : QStringLiteral("com.example.bench.a")},
            {"Name", QStringLiteral("Step %1").arg(i)},
            {"Settings", QJsonObject{{"delay", 100 + i}}},
            {"State", 0},
            {"States", QJsonArray{QJsonObject{{"Title", QStringLiteral("T%1").arg(i)}}}},
            {"Controller", "Keypad"}});
    }
    key.setActionData(action);

    KVMultiActionListWidget list;
    list.resize(900, 630);
    list.show();
    list.setMultiActionPointer(&key);
    if (list.count() != kSteps) {
        std::fprintf(stderr, "bench_multiaction: the list shows %d rows, not %d\n", list.count(), kSteps);
        return 1;
    }

    const QList<double> samples = KVBench::timeMs(kRepetitions, kWarmUp, [&] {
        list.UpDateDelay();
        // The replaced editors and buttons go as the program's event loop would let them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    return KVBench::report(QStringLiteral("multi-action list rebuild, 50 steps"), samples, QStringLiteral("ms"),
                           KVBench::Goal::AtMost, 30)
               ? 0
               : 1;
}
