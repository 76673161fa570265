#pragma once

#include <QPoint>
#include <QPushButton>

class QHBoxLayout;

// A page button that the left mouse button drags along its row; the page
// bar watching it swaps it with the buttons it covers.
class DraggableButton : public QPushButton
{
    Q_OBJECT
public:
    DraggableButton(QHBoxLayout *rowLayout, QWidget *parent = nullptr);

    bool isDragging() const { return dragging; }
    void setDragging(bool value) { dragging = value; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint dragOffset;
    bool dragging = false;
    QHBoxLayout *rowLayout = nullptr;
};
