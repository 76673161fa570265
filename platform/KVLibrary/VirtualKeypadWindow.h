#pragma once

#include "KVLibrary/VirtualKeypadLayout.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QWidget>

class VirtualKeypad;

// Shows a virtual keypad as a person would see it: its keys, knobs and strip
// segments with their pictures upright. Pressing and releasing the mouse on
// a control makes key reports. The face is the keypad's (VirtualKeypad::layout):
// the controls the program's device view draws, or without a program a grid
// (by default 2 columns by 3 rows of 72-pixel keys reporting codes 0 to 5).
// The window never takes the keyboard focus, so what a key types goes to the
// window the user works in.
class VirtualKeypadWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VirtualKeypadWindow(VirtualKeypad *keypad, QWidget *parent = nullptr);

    // A grid face. `locations` gives the key code of each cell, row after
    // row; missing entries count on from the last one (from 0 when empty).
    void setGrid(int columns, int rows, const QSize &keySize, const QList<int> &locations = {});
    // Any face: the program's controls, or its grid when it has none.
    void setFace(const VirtualKeypadLayout &layout);
    // The grid of a grid face (0 columns and rows for the program's face).
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    QSize keySize() const { return m_keySize; }
    int locationAt(int column, int row) const;
    // Centre of a grid key in window coordinates.
    QPoint keyCentre(int column, int row) const;

    // The controls shown, their rectangles in window coordinates.
    QList<VirtualKeypadControl> controls() const { return m_controls; }
    QPoint controlCentre(int index) const;
    // Index of the control at a point of the window; -1 between controls.
    int controlAt(const QPoint &point) const;
    // The line under the controls ("not open", "open · brightness ..." or
    // why the program does not drive the keypad).
    QString statusText() const;

    // Opens one window per attached virtual keypad.
    static void showForAllKeypads();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyFace(const QList<VirtualKeypadControl> &controls);
    void report(int code, int keyEvent);

    QPointer<VirtualKeypad> m_keypad;
    int m_columns = 2;
    int m_rows = 3;
    QSize m_keySize = QSize(72, 72);
    QList<VirtualKeypadControl> m_controls;
    VirtualKeypadLayout m_face;
    QString m_refusal;
    int m_statusHeight = 0;
    int m_pressedCode = -1;
    int m_pressedIndex = -1;
};
