/*
 * Turns mouse actions into X11 button and pointer events. Each public method takes one
 * process-wide lock, describes its action to PlatformSimulation::actOnX11 and goes on only if that
 * returns true, then drives the shared X11Input. Buttons are translated by xButton, except for the
 * wheel, which picks its own X button numbers.
 */
#include "KVLibrary/SimulatedMouseEvent.h"

#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/X11Input.h"

#include <QDebug>
#include <QMutex>
#include <QThread>

namespace {

// Clicks and wheel turns from several threads do not interleave.
QMutex &sequenceMutex()
{
    static QMutex mutex;
    return mutex;
}

// X numbers the middle button 2 and the right button 3, so editor button 1 becomes 3, and both
// wheel buttons click as the middle one. The result 0 means an unknown button, and callers then
// send nothing.
int xButton(int button)
{
    switch (button) {
    case 0: return 1;
    case 1: return 3;
    case 2:
    case 3: return 2;
    case 4: return 8;
    case 5: return 9;
    default: return 0;
    }
}
} // namespace

SimulatedMouseEvent::SimulatedMouseEvent(QObject *parent)
    : QObject(parent)
{
}

void SimulatedMouseEvent::simulateMouseClick(int button, int x, int y, bool down, bool up, bool wait)
{
    // Held until the method returns, so the 10 ms wait also holds back other threads' mouse
    // actions.
    QMutexLocker lock(&sequenceMutex());
    if (!PlatformSimulation::actOnX11(QStringLiteral("SimulatedMouseEvent::simulateMouseClick %1 %2 %3 %4 %5")
                    .arg(button).arg(x).arg(y).arg(down).arg(up)))
        return;
    const int b = xButton(button);
    if (!b)
        return;
    X11Input &input = X11Input::instance();
    // One negative coordinate is enough to leave the pointer where it is: (-1, 200) does not move
    // it.
    if (x >= 0 && y >= 0)
        input.move(x, y);
    if (wait)
        QThread::msleep(10);
    // Press comes before release, so passing both flags gives a complete click.
    if (down)
        input.button(b, true);
    if (up)
        input.button(b, false);
}

void SimulatedMouseEvent::simulateMouseDoubleClick(int button, int x, int y, bool wait)
{
    QMutexLocker lock(&sequenceMutex());
    if (!PlatformSimulation::actOnX11(QStringLiteral("SimulatedMouseEvent::simulateMouseDoubleClick %1 %2 %3").arg(button).arg(x).arg(y)))
        return;
    const int b = xButton(button);
    if (!b)
        return;
    X11Input &input = X11Input::instance();
    if (x >= 0 && y >= 0)
        input.move(x, y);
    if (wait)
        QThread::msleep(10);
    for (int i = 0; i < 2; ++i) {
        input.button(b, true);
        input.button(b, false);
    }
}

void SimulatedMouseEvent::simulateMouseMove(int x, int y, bool wait)
{
    QMutexLocker lock(&sequenceMutex());
    if (!PlatformSimulation::actOnX11(QStringLiteral("SimulatedMouseEvent::simulateMouseMove %1 %2").arg(x).arg(y)))
        return;
    X11Input::instance().move(x, y);
    if (wait)
        QThread::msleep(10);
}

void SimulatedMouseEvent::simulateMouseWheelMovement(int button, int amount)
{
    QMutexLocker lock(&sequenceMutex());
    if (!PlatformSimulation::actOnX11(QStringLiteral("SimulatedMouseEvent::simulateMouseWheelMovement %1 %2").arg(button).arg(amount)))
        return;
    if ((button != 2 && button != 3) || amount == 0)
        return;
    // X11 reports scrolling as button clicks: 4 up, 5 down, 6 left, 7 right.
    int b;
    if (button == 2)
        b = amount > 0 ? 4 : 5;
    else
        b = amount > 0 ? 7 : 6;
    // Each step is one press and release, so button 3 with amount -2 clicks X button 6 twice. The
    // cap keeps a huge amount from holding the lock for long.
    const int steps = qMin(qAbs(amount), 1000);
    for (int i = 0; i < steps; ++i) {
        X11Input::instance().button(b, true);
        X11Input::instance().button(b, false);
    }
}
