#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QWidget>

class VirtualKeypad;

// Shows a virtual keypad as a person would see it: the key pictures in the
// model's grid. Pressing and releasing the mouse on a key makes key reports.
// The grid is the registry's layout for the keypad's USB ids (by default 2
// columns by 3 rows of 72-pixel keys reporting codes 0 to 5).
class VirtualKeypadWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VirtualKeypadWindow(VirtualKeypad *keypad, QWidget *parent = nullptr);

    // `locations` gives the key code of each cell, row after row; missing
    // entries count on from the last one (from 0 when empty).
    void setGrid(int columns, int rows, const QSize &keySize, const QList<int> &locations = {});
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    QSize keySize() const { return m_keySize; }
    int locationAt(int column, int row) const;
    // Centre of a key in window coordinates.
    QPoint keyCentre(int column, int row) const;

    // Opens one window per attached virtual keypad.
    static void showForAllKeypads();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect keyRect(int column, int row) const;
    int cellAt(const QPoint &point) const;
    void report(int cell, int keyEvent);

    QPointer<VirtualKeypad> m_keypad;
    int m_columns = 2;
    int m_rows = 3;
    QSize m_keySize = QSize(72, 72);
    QList<int> m_locations;
    int m_pressedCell = -1;
    int m_left = 0;
};
