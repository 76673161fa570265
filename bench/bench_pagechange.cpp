// Page change on a 15-key device view: from the page step until every key
// picture of the new page is queued to the device, and until the virtual
// keypad holds them all (a clear-all, 15 pictures and the finish command).
// Two pages of 15 plugin keys with a picture and a title each; the steps
// alternate between them.
#include "BenchPlugin.h"
#include "BenchApplication.h"
#include "KVBench.h"

#include "canvas/KVDeviceDisplayWidget.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QThread>

#include <cstdio>

namespace {

const QString kModel = QStringLiteral("Keyvane[Q48]");
const QString kAction = QStringLiteral("com.example.bench.page");
const int kKeys = 15;
const int kRepetitions = 101;
const int kWarmUp = 10;

QString writePlugin()
{
    // All keys of both pages share this one picture; what tells them apart is the title that
    // pageActions gives them.
    QImage picture(144, 144, QImage::Format_ARGB32);
    picture.fill(QColor(20, 60, 120));
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::white, 8));
    painter.drawRect(QRect(24, 24, 96, 96));
    painter.end();
    const QJsonObject state{{"Image", "Images/key"}};
    return writeBenchPlugin(QStringLiteral("benchpage.kvPlugin"),
                            QJsonArray{QJsonObject{{"UUID", kAction}, {"States", QJsonArray{state}}}}, picture);
}

// One action on every key of a 5 x 3 grid, titled with the page and key.
QJsonObject pageActions(int page)
{
    QJsonObject actions;
    int n = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column, ++n) {
            // The number n runs on across the rows, from 0 to 14, so the titles of one page are
            // all different, and the page number keeps the two pages apart.
            const QJsonObject state{{"Image", "Images/key"}, {"Title", QStringLiteral("P%1 K%2").arg(page).arg(n)}};
            // Actions are stored under "column,row", column first. For page 1 and n = 7 the place
            // is row 1, column 2, so the entry is "2,1" and its id ends in 0001-000000000007. The
            // padding keeps the ids at a fixed length.
            actions.insert(QStringLiteral("%1,%2").arg(column).arg(row),
                           QJsonObject{{"UUID", kAction},
                                       {"ActionID", QStringLiteral("BBBBBBBB-0000-0000-%1-%2")
                                                        .arg(page, 4, 10, QLatin1Char('0'))
                                                        .arg(n, 12, 10, QLatin1Char('0'))},
                                       {"Name", "Key"},
                                       {"State", 0},
                                       {"States", QJsonArray{state}},
                                       {"Settings", QJsonObject()}});
        }
    }
    return actions;
}

// A main profile of two full pages, the device's current one.
bool makeProfile()
{
    KVProfileManager *store = KVProfileManager::instance();
    Utilities::saveCurrentDevice(kModel);
    ProfileData main = store->createProfile(kModel, QString());
    if (main.profileName.isEmpty())
        return false;
    // object() returns a copy, so the changed manifest has to be put back with setObject before
    // the profile is saved, or the first page would stay without these actions.
    QJsonObject manifest = main.doc.object();
    manifest.insert(QStringLiteral("Actions"), pageActions(1));
    main.doc.setObject(manifest);
    if (!store->saveProfileData(main))
        return false;
    // The second page is created under the main profile's name, which is why the main profile is
    // made and saved first.
    const ProfileData second = store->createPageProfile(kModel, main.profileName, pageActions(2));
    if (second.profileName.isEmpty())
        return false;
    // The order of the list gives the page numbers: the main profile is page 1 and the second is
    // page 2. Current names the main profile, which matches the page number that main() starts
    // counting from.
    store->saveProfilePages(QJsonObject{{"Current", main.profileName},
                                        {"Pages", QJsonArray{main.profileName, second.profileName}}},
                            main.profileName, main.profilePath);
    Utilities::saveDeviceConfig(kModel, main.profileName, main.profilePath, QString(), QString());
    return true;
}

// Pictures after the last clear-all, and whether the finish command followed them.
bool allPicturesQueued(VirtualKeypad *keypad)
{
    // The scan works on a list fetched once per call, and starts over from its beginning each
    // time.
    const QList<ImageStruct> records = keypad->records();
    // The value -1 means that no clear-all has been seen yet, so pictures before it are not
    // counted. A clear-all sets the count to 0, 15 pictures raise it to 15, and only a finish
    // command met at exactly 15 gives true. A further clear-all starts the count again, and a
    // finish command after fewer pictures is passed over.
    int pictures = -1;
    for (const ImageStruct &record : records) {
        if (record.type == KVDevice::ClearAllCommand)
            pictures = 0;
        else if (pictures >= 0 && record.type == 5)
            ++pictures;
        else if (pictures == kKeys && record.type == KVDevice::FinishCommand)
            return true;
    }
    return false;
}

bool waitForPictures(VirtualKeypad *keypad)
{
    // The wait gives up after five seconds. It processes events so that work of this thread can go
    // on, and the 50 microsecond sleep keeps it from spinning; that sleep also limits how finely
    // the delivery time is resolved.
    QElapsedTimer timer;
    timer.start();
    while (!allPicturesQueued(keypad)) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(50);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    BenchApplication app(argc, argv);
    KVPluginManager::instance()->loadPlugin(writePlugin());
    if (!makeProfile()) {
        std::fprintf(stderr, "bench_pagechange: the profile cannot be made\n");
        return 1;
    }

    VirtualDeviceRegistry::instance()->detachAll();
    VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2006, QStringLiteral("BENCH"));
    KVDeviceDisplayWidget view(kModel, QString());
    view.initWidget(kModel, KVDeviceDisplayWidget::DirectionUp);
    // The completion test counts to exactly 15, so with any other number of keys it could not
    // recognise a full page.
    if (view.getKeySlots().size() != kKeys) {
        std::fprintf(stderr, "bench_pagechange: %d keys, not %d\n", int(view.getKeySlots().size()), kKeys);
        return 1;
    }
    // Opening returns the device, so its state can be asked directly. The keypad must be open
    // before the timed page steps, because their end is read from its records.
    if (!view.openDevice(keypad->vid(), keypad->pid(), QStringLiteral("BENCH"), 0, 0, 0)->isHidDeviceOpen()) {
        std::fprintf(stderr, "bench_pagechange: the virtual keypad does not open\n");
        return 1;
    }
    view.initPageWidget();

    // The view's own picture source, noting when the last key's picture is made;
    // the view queues it right away.
    QElapsedTimer clock;
    double lastPictureMs = 0;
    // The last key slot stands for the end of the page: the time at which its picture is ready is
    // taken as the moment the page is done on the view's side.
    KVActionCanvasLabel *lastKey = view.getKeySlots().last();
    view.setKeyPictureSource([&](KVActionCanvasLabel *key) {
        // A key without an action gives an empty record and composes nothing. The clock is read
        // only after this line, so the noted time includes the making of the last picture.
        const ImageStruct record = key->getActionData().UUID.isEmpty() ? ImageStruct() : key->getThisImageDataStruct();
        if (key == lastKey)
            lastPictureMs = clock.nsecsElapsed() / 1e6;
        return record;
    });

    int page = 1;
    bool complete = true;
    QList<double> queued;
    const QList<double> delivered = KVBench::timeMs(kRepetitions, kWarmUp, [&] {
        // The first step goes from 1 to 2, a real change since the profile opens on page 1. Later
        // steps alternate, so no round asks for the page already shown.
        page = page == 1 ? 2 : 1;
        // The old records must be gone before the page step. They already hold a clear-all, 15
        // pictures and a finish command, so the wait would otherwise end at once.
        keypad->clearRecords();
        lastPictureMs = 0;
        // The clock starts after the resets and just before the step, so the time noted by the
        // picture source counts from the page step itself.
        clock.start();
        view.gotoPage(page);
        // The wait stands left of the && so that it runs in every round, even after a failed one,
        // while a single failure still keeps the flag false.
        complete = waitForPictures(keypad) && complete;
        queued.append(lastPictureMs);
    });
    if (!complete) {
        std::fprintf(stderr, "bench_pagechange: a page change did not queue every key picture\n");
        return 1;
    }
    // The queue times are collected inside the timed function, which also runs for the warm-up
    // rounds. Dropping the first 10 leaves the figures that belong to the measured repetitions.
    queued = queued.mid(kWarmUp);
    // Only the time until the pictures are queued has a goal, 12 ms, and decides the exit status.
    // The time until the keypad holds them is reported for information.
    const bool met = KVBench::report(QStringLiteral("pagechange.15keys.all_pictures_queued"), queued,
                                     QStringLiteral("ms"), KVBench::Goal::AtMost, 12.0);
    KVBench::report(QStringLiteral("pagechange.15keys.all_pictures_at_keypad"), delivered, QStringLiteral("ms"));
    return met ? 0 : 1;
}
