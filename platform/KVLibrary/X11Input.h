#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// Input and window queries on an X11 desktop through XTest. Used by the
// system services only when PlatformSimulation chose the X11 backend.
class X11Input
{
public:
    static X11Input &instance();

    bool available();
    // Presses or releases the key that produces `keysym`.
    bool key(quint32 keysym, bool down);
    bool typeText(const QString &text);
    // X button numbers: 1 left, 2 middle, 3 right, 4-7 wheel, 8-9 side.
    bool button(int xButton, bool down);
    bool move(int x, int y);
    // Names of the application whose window is active: WM_CLASS instance and
    // class, and the executable's name and path; empty when unknown.
    QStringList activeApplication();

private:
    X11Input() = default;
    ~X11Input();
    bool open();
    bool typeKeysym(quint32 keysym);

    QMutex m_mutex;
    void *m_display = nullptr;
    bool m_tried = false;
    bool m_xtest = false;
};
