/*
 * Clears new selections in a spin box's line edit while deselecting is enabled, and routes the
 * validator to that same line edit.
 */
#include "settings/KVSpinBox.h"

#include <QLineEdit>

KVSpinBox::KVSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    // The member hides the inherited function of the same name, hence the qualified call.
    lineEdit = QAbstractSpinBox::lineEdit();
}

void KVSpinBox::enableDeselect(bool enable)
{
    if (enable)
        connect(lineEdit, &QLineEdit::selectionChanged, this, &KVSpinBox::onSelectionChanged, Qt::UniqueConnection);
    else
        disconnect(lineEdit, &QLineEdit::selectionChanged, this, &KVSpinBox::onSelectionChanged);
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
    lineEdit->deselect();
}
