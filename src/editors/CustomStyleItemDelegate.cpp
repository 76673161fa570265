/*
 * Draws an item through the base delegate, first clearing the focus bit on a copy of the option
 * because the original is const.
 */
#include "editors/CustomStyleItemDelegate.h"

void CustomStyleItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}
