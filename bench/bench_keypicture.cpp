// Key picture of one key: composing it from the key's data (a plugin
// picture file with a title) and composing plus queueing it to an open
// virtual keypad, the way every key refresh does. The key is a 72 x 72
// touch strip item of the Wb8 family (twice its 36 x 36 widget).
#include "BenchPlugin.h"
#include "KVBench.h"

#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyData.h"
#include "keys/KVKeyPictureComposer.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>

#include <cstdio>

namespace {

const QString kModel = QStringLiteral("Vorsk-Wb8");
const QString kAction = QStringLiteral("com.example.bench.key");
const int kRepetitions = 201;
const int kWarmUp = 20;

QString writePlugin()
{
    // The circle is 96 pixels wide at an offset of 24, and 24 + 96 + 24 = 144, so it sits centred
    // on the picture with a clear border for its 6 pixel pen.
    QImage picture(144, 144, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 144, 144);
    gradient.setColorAt(0, QColor(40, 120, 220));
    gradient.setColorAt(1, QColor(10, 30, 90));
    painter.setBrush(gradient);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(QRectF(24, 24, 96, 96));
    // Drawing is finished before the picture is handed on to be written into the plugin folder.
    painter.end();
    const QJsonObject state{{"Image", "Images/key"}};
    return writeBenchPlugin(QStringLiteral("bench.kvPlugin"),
                            QJsonArray{QJsonObject{{"UUID", kAction}, {"States", QJsonArray{state}}}}, picture);
}

ActionData benchAction()
{
    // The key widget and the bare key data both take this action, so the compose figure and the
    // compose-and-queue figure describe the same picture and title.
    ActionData action;
    action.UUID = kAction;
    action.ActionID = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    action.States = QJsonArray{QJsonObject{{"Title", "Mute"}, {"TitleAlignment", "bottom"}}};
    return action;
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);
    KVPluginManager::instance()->loadPlugin(writePlugin());

    VirtualDeviceRegistry::instance()->detachAll();
    VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, QStringLiteral("BENCH"));
    KVDevice device;
    device.setCurrentDeviceUUID(kModel);
    if (!device.openHidDevice(0x1200, 0x2005, QStringLiteral("BENCH"))) {
        std::fprintf(stderr, "bench_keypicture: the virtual keypad does not open\n");
        return 1;
    }

    // The scratch location only copies the action: no plugin events, no saving.
    KVActionCanvasLabel key(&device);
    key.setController(QStringLiteral("TouchbarItem"));
    // The widget has half the side of the picture sent to the device: 36 x 36 here becomes 72 x 72
    // there.
    key.resize(36, 36);
    key.setActionData(benchAction());
    key.setLocation(1);

    // This holds the same controller, location and action as the key above, but without a widget,
    // so composing can be timed apart from queueing.
    KVKeyData data(&device);
    data.setController(QStringLiteral("TouchbarItem"));
    data.setLocation(1);
    data.setActionData(benchAction());

    // One untimed compose checks the size first. The reported names say 72x72, so any other size
    // has to stop the run before it is measured.
    const QImage first = KVKeyPictureComposer(data, QSize(36, 36)).getThisImage(true);
    if (first.size() != QSize(72, 72)) {
        std::fprintf(stderr, "bench_keypicture: composed %dx%d, not 72x72\n", first.width(), first.height());
        return 1;
    }

    // The key queues a picture record and the finish command.
    key.sendThisPixmap();
    // The wait sleeps without processing events, at most 500 times 2 ms, so about a second. It
    // ends early once two records are there; the check below decides whether they are the right
    // ones.
    for (int i = 0; i < 500 && keypad->records().size() < 2; ++i)
        QThread::msleep(2);
    const QList<ImageStruct> queued = keypad->records();
    // Exactly two records are accepted, and the first must be a picture (type 5) with data in it.
    // An empty picture would make the queueing figure look better than it is.
    if (queued.size() != 2 || queued.first().type != 5 || queued.first().imageData.isEmpty()) {
        std::fprintf(stderr, "bench_keypicture: the key queued no picture\n");
        return 1;
    }
    keypad->clearRecords();

    // Adding up the widths (72 for each compose) gives the composed pictures a visible use, and
    // the exit status depends on the sum being above zero.
    qint64 sink = 0;
    const QList<double> compose = KVBench::timeMs(kRepetitions, kWarmUp, [&] {
        sink += KVKeyPictureComposer(data, QSize(36, 36)).getThisImage(true).width();
    });
    // A sample covers the send call itself and the clearing of the records; the loop does not wait
    // for the keypad to hold the picture. Clearing each round keeps the record list from growing
    // over the run.
    const QList<double> queue = KVBench::timeMs(kRepetitions, kWarmUp, [&] {
        key.sendThisPixmap();
        keypad->clearRecords();
    });

    bool met = KVBench::report(QStringLiteral("keypicture.72x72.compose"), compose, QStringLiteral("ms"));
    // The report call stands left of the && so that it runs and prints whatever the earlier result
    // was. The compose figure has no goal of its own; this one must stay within 5 ms.
    met = KVBench::report(QStringLiteral("keypicture.72x72.compose_and_queue"), queue, QStringLiteral("ms"),
                          KVBench::Goal::AtMost, 5.0)
          && met;
    return sink > 0 && met ? 0 : 1;
}
