#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class KVPluginMarks;

// Paints every catalogue row: category rows with arrow, icon, bold title and
// the NEW badge of store plugins; action rows with icon, name and the blue
// dot of a new action. Hovering an action row marks it seen. The marks come
// from memory; painting opens no file.
class KVActionTreeWidgetItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    KVActionTreeWidgetItemDelegate(const QColor &categoryColor, const QColor &rowColor, QObject *parent = nullptr);

    void setPluginMarks(KVPluginMarks *marks) { this->marks = marks; }
    QColor categoryColor() const { return category; }
    QColor rowColor() const { return row; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QColor category;
    QColor row;
    KVPluginMarks *marks = nullptr;
};
