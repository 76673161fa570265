#pragma once

#include <QList>
#include <QSize>

// The face of a virtual keypad in its window: a grid of equal keys and the
// key code each one reports.
struct VirtualKeypadLayout
{
    int columns = 2;
    int rows = 3;
    QSize keySize = QSize(72, 72);
    // Key code of each cell, row after row; missing entries count on from
    // the last one (from 0 when empty).
    QList<int> codes;

    bool isValid() const { return columns > 0 && rows > 0 && keySize.width() > 0 && keySize.height() > 0; }
};
