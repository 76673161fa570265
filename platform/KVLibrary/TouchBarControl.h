#pragma once

#include <QObject>

// System controls of the original desktop. On X11 the ones with a standard
// key (media, brightness, lock, sleep, screenshot, search) are pressed
// through XTest; the others are logged and ignored.
class TouchBarControl : public QObject
{
    Q_OBJECT
public:
    explicit TouchBarControl(QObject *parent = nullptr);

    void dispatchCenter();
    void focusOnSearch();
    void siri();
    void notificationCenter();
    void doNotDisturbMode();
    void screenshot();
    void dictation();
    void inputMethod();
    void launchpad();
    void showDesktop();
    void desktopSaver();
    void screenLock();
    void sleep();
    void increaseScreenBrightness();
    void decreaseScreenBrightness();
    void previousTrack();
    void fastRewind();
    void playpause();
    void fastForward();
    void nextTrack();
    void volumeUp();
    void volumeDown();
    void mute();

private:
    void press(const char *name, quint32 keysym);
};
