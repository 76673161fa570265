/*
 * Builds a canvas, its device view and a virtual keypad, and takes them down again. open() creates
 * them in that order, then opens the device and waits until it is ready; the key functions use the
 * view it leaves. release() is run by both open() and the destructor, so one instance can be
 * opened repeatedly.
 */
#include "SoundCanvas.h"

#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "Fixtures.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace KVTest {

namespace {

// Pads to twelve digits: entry 3 ends in 000000000103 as a sound key and 000000000303 as a stop
// key.
QString actionId(int number)
{
    return QString("00000000-0000-0000-0000-%1").arg(number, 12, 10, QChar('0'));
}

} // namespace

SoundCanvas::SoundCanvas() = default;

SoundCanvas::~SoundCanvas()
{
    // release() detaches every keypad in the shared registry, so without a canvas it is not run.
    if (canvas)
        release();
}

bool SoundCanvas::open(const QString &serialNumber)
{
    release();
    canvas = std::make_unique<KVActionCanvasWidget>();
    canvas->resize(1400, 800);
    canvas->show();
    view = canvas->createDeviceWidget("FerrixPro", QString());
    if (!view)
        return false;
    canvas->updateCurrentWidgetDisplay("FerrixPro", QString(), false);
    keypad = VirtualDeviceRegistry::instance()->attach(0x1400, 0x6000, serialNumber);
    if (!keypad)
        return false;
    // The keypad's reports count once its write thread has started.
    QSignalSpy started(view, &KVDeviceDisplayWidget::sigWriteThreadHasStarted);
    // The spy is in place before this call, so a start signalled during it is counted.
    view->openDevice(keypad->vid(), keypad->pid(), keypad->serialNumber(), 0, 0, 0);
    return QTest::qWaitFor([this] { return view->getCurrentDevice()->isHidDeviceOpen(); }, 5000)
        && QTest::qWaitFor([&] { return started.size() == 1 && keypad->isCaughtUp(); }, 10000)
        && QTest::qWaitForWindowExposed(canvas.get());
}

KVActionCanvasLabel *SoundCanvas::soundKey(int entry, int mode, const QString &path, const QString &output)
{
    KVActionCanvasLabel *key = view->getKeySlots().at(entry);
    key->setActionData(soundKeyAction(actionId(100 + entry), path, mode, output), false);
    return key;
}

KVActionCanvasLabel *SoundCanvas::stopSoundKey(int entry)
{
    KVActionCanvasLabel *key = view->getKeySlots().at(entry);
    key->setActionData(stopSoundKeyAction(actionId(300 + entry)), false);
    return key;
}

void SoundCanvas::release()
{
    if (canvas)
        canvas->stopAudioPlay();
    canvas.reset();
    view = nullptr;
    keypad = nullptr;
    VirtualDeviceRegistry::instance()->detachAll();
    // Objects given to deleteLater() are destroyed now instead of lingering into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace KVTest
