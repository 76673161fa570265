#include "settings/KVSpinBox.h"

#include <QLineEdit>

KVSpinBox::KVSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    lineEdit = QAbstractSpinBox::lineEdit();
}

void KVSpinBox::enableDeselect(bool enable)
{
    disconnect(deselectConnection);
    deselectConnection = {};
    if (enable)
        deselectConnection = connect(lineEdit, &QLineEdit::selectionChanged, this, &KVSpinBox::onSelectionChanged);
}

void KVSpinBox::setValidator(const QValidator *validator)
{
    lineEdit->setValidator(validator);
}

const QValidator *KVSpinBox::validator() const
{
    return lineEdit->validator();
}

void KVSpinBox::onSelectionChanged()
{
    if (lineEdit->hasSelectedText())
        lineEdit->deselect();
}
