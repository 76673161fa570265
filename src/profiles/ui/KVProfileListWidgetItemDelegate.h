/*
 * Declares the delegate a view calls for its rows: paint draws one, and a rename goes from
 * createEditor through setEditorData to setModelData.
 */
#pragma once

#include <QStyledItemDelegate>

// Paints a profile row (icon, name, binding marker) and edits its name in place.
class KVProfileListWidgetItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Pass the profile list as parent, since setModelData looks there for the widget to notify of
    // a new name.
    explicit KVProfileListWidgetItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};
