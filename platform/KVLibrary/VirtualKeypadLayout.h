#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// One key, knob or strip segment on the face of a virtual keypad.
struct VirtualKeypadControl
{
    // Place and size on the face; the face's origin is the top-left corner
    // of the controls taken together.
    QRect rect;
    // Key code the control reports.
    int code = 0;
    // The program's location of the key drawn at this place.
    int location = 0;
    // The key's coordinates as plugins know them.
    QPoint coordinates;
    // "Keypad", "Knob", "Information" ...
    QString kind;

    bool operator==(const VirtualKeypadControl &other) const
    {
        return rect == other.rect && code == other.code && location == other.location
            && coordinates == other.coordinates && kind == other.kind;
    }
};

// The face of a virtual keypad in its window. Without a program it is a grid
// of equal keys and the key code each one reports; the program gives the
// controls its device view draws instead, and tells how it turns pictures
// before they are uploaded, so that the window can show them upright.
struct VirtualKeypadLayout
{
    int columns = 2;
    int rows = 3;
    QSize keySize = QSize(72, 72);
    // Key code of each cell, row after row; missing entries count on from
    // the last one (from 0 when empty).
    QList<int> codes;

    // The program's face; when set (or when `model` is set) it replaces the grid.
    QList<VirtualKeypadControl> controls;
    // The name the program shows for the keypad's model.
    QString model;
    // Why the program does not drive this keypad (shown in its window).
    QString refusal;
    // The turn (degrees) and flips applied to pictures before upload.
    bool rotate = false;
    double angle = 0;
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;

    bool hasGrid() const { return columns > 0 && rows > 0 && keySize.width() > 0 && keySize.height() > 0; }
    bool isProgramFace() const { return !controls.isEmpty() || !model.isEmpty() || !refusal.isEmpty(); }
    bool isValid() const { return isProgramFace() || hasGrid(); }
};
