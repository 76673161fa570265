/*
 * Maps named system controls to single key presses on X11. Each public method hands press its own
 * name and an X keysym, or 0 where there is no key for it. press does the rest: it asks
 * PlatformSimulation whether to act, sends the key down and up through X11Input, or logs that the
 * control is ignored.
 */
#include "KVLibrary/TouchBarControl.h"

#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/X11Input.h"

#include <QDebug>

TouchBarControl::TouchBarControl(QObject *parent)
    : QObject(parent)
{
}

// The name is only used in the text given to actOnX11 and in the log; the keysym alone decides
// which key is sent.
void TouchBarControl::press(const char *name, quint32 keysym)
{
    if (!PlatformSimulation::actOnX11(QStringLiteral("TouchBarControl::%1").arg(QLatin1String(name))))
        return;
    // The key-down attempt doubles as the test for support: if it returns false, the control is
    // logged as ignored and no release is sent. A keysym of 0 never reaches X11Input.
    if (!keysym || !X11Input::instance().key(keysym, true)) {
        qInfo() << "System control" << name << "has no equivalent on this desktop; ignored";
        return;
    }
    X11Input::instance().key(keysym, false);
}

void TouchBarControl::dispatchCenter() { press("dispatchCenter", 0); }
void TouchBarControl::focusOnSearch() { press("focusOnSearch", 0x1008ff1b); }
void TouchBarControl::siri() { press("siri", 0); }
void TouchBarControl::notificationCenter() { press("notificationCenter", 0); }
void TouchBarControl::doNotDisturbMode() { press("doNotDisturbMode", 0); }
void TouchBarControl::screenshot() { press("screenshot", 0xff61); }
void TouchBarControl::dictation() { press("dictation", 0); }
void TouchBarControl::inputMethod() { press("inputMethod", 0); }
void TouchBarControl::launchpad() { press("launchpad", 0); }
void TouchBarControl::showDesktop() { press("showDesktop", 0); }
// Sends the same keysym as screenLock, so the desktop cannot tell the two controls apart.
void TouchBarControl::desktopSaver() { press("desktopSaver", 0x1008ff2d); }
void TouchBarControl::screenLock() { press("screenLock", 0x1008ff2d); }
void TouchBarControl::sleep() { press("sleep", 0x1008ff2f); }
void TouchBarControl::increaseScreenBrightness() { press("increaseScreenBrightness", 0x1008ff02); }
void TouchBarControl::decreaseScreenBrightness() { press("decreaseScreenBrightness", 0x1008ff03); }
void TouchBarControl::previousTrack() { press("previousTrack", 0x1008ff16); }
void TouchBarControl::fastRewind() { press("fastRewind", 0x1008ff3e); }
void TouchBarControl::playpause() { press("playpause", 0x1008ff14); }
void TouchBarControl::fastForward() { press("fastForward", 0x1008ff97); }
void TouchBarControl::nextTrack() { press("nextTrack", 0x1008ff17); }
void TouchBarControl::volumeUp() { press("volumeUp", 0x1008ff13); }
void TouchBarControl::volumeDown() { press("volumeDown", 0x1008ff11); }
void TouchBarControl::mute() { press("mute", 0x1008ff12); }
