/*
 * Lets a button follow the mouse sideways along its row. A press notes where the button was
 * grabbed, moves shift it within limits taken from the row, and a release ends the drag; its y
 * stays put. Events also go on to QPushButton, so ordinary clicks still work.
 */
#include "profiles/ui/DraggableButton.h"

#include <QHBoxLayout>
#include <QMouseEvent>

DraggableButton::DraggableButton(QHBoxLayout *rowLayout, QWidget *parent)
    : QPushButton(parent)
    , rowLayout(rowLayout)
{
}

void DraggableButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        // Pressed at global x 530 with the button at 100, the offset is 430; at 550 the button
        // goes to 120.
        dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
    }
    QPushButton::mousePressEvent(event);
}

void DraggableButton::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    QPushButton::mouseReleaseEvent(event);
}

void DraggableButton::mouseMoveEvent(QMouseEvent *event)
{
    // Testing the held buttons as well stops a drag whose flag is still set after the button was
    // let go.
    if (dragging && (event->buttons() & Qt::LeftButton) && rowLayout && parentWidget()) {
        int x = event->globalPosition().toPoint().x() - dragOffset.x();
        const int spacing = rowLayout->spacing();
        const int count = rowLayout->count();
        int others = (count - 1) * spacing;
        for (int i = 0; i < count; ++i) {
            // Spacers have no widget, so they add spacing but no width.
            QWidget *widget = rowLayout->itemAt(i)->widget();
            if (widget && widget != this)
                others += widget->width();
        }
        const int centre = (parentWidget()->width() - others) / 2;
        x = qMax(x, centre - spacing);
        // Applied second, so this limit wins if the two cross.
        x = qMin(x, others + centre - 2 * width());
        move(x, y());
        event->accept();
    }
    QPushButton::mouseMoveEvent(event);
}
