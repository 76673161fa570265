/*
 * Flips its state on a mouse release and, skipping the base handler, emits `clicked` itself for
 * listeners.
 */
#include "editors/MyCheckBox.h"

#include <QMouseEvent>

MyCheckBox::MyCheckBox(QString text, QWidget *parent)
    : QCheckBox(text, parent)
{
}

MyCheckBox::MyCheckBox(QWidget *parent)
    : QCheckBox(parent)
{
}

void MyCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    setChecked(!isChecked());
    emit clicked(isChecked());
    event->accept();
}
