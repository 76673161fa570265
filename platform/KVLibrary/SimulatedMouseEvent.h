#pragma once

#include <QObject>

// Moves and clicks the computer's mouse. Buttons as the mouse editor numbers
// them: 0 left, 1 right, 2 vertical wheel, 3 horizontal wheel, 4 and 5 side.
class SimulatedMouseEvent : public QObject
{
    Q_OBJECT
public:
    explicit SimulatedMouseEvent(QObject *parent = nullptr);

    // (true, false) press only, (false, true) release only, (true, true) a click.
    // Negative coordinates click where the pointer is.
    void simulateMouseClick(int button, int x, int y, bool down, bool up, bool wait);
    void simulateMouseDoubleClick(int button, int x, int y, bool wait);
    void simulateMouseMove(int x, int y, bool wait);
    // Button 2 scrolls vertically, 3 horizontally; positive amounts up or right.
    void simulateMouseWheelMovement(int button, int amount);
};
