#pragma once

#include <QStyledItemDelegate>

// Paints a step row of the multi-action list: icon, category and name,
// state title and the menu mark; selected rows on the highlight colour.
class KVMultiActionListWidgetItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KVMultiActionListWidgetItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
