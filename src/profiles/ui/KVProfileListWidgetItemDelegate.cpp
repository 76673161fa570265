/*
 * Draws the rows of a profile list and renames a profile in place. Painting takes the icon path,
 * name and application identifier from the index's roles and sets them at fixed pixel offsets
 * around the row's vertical centre. A rename fills a line edit from ProfileNameRole and writes the
 * text back to that role, after which the owning list widget is told.
 */
#include "profiles/ui/KVProfileListWidgetItemDelegate.h"

#include "KVCommon/src/Utilities.h"
#include "profiles/ui/KVProfileListWidget.h"

#include <QLineEdit>
#include <QPainter>

KVProfileListWidgetItemDelegate::KVProfileListWidgetItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void KVProfileListWidgetItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    const QRect row = option.rect;
    const int centre = (row.top() + row.bottom()) / 2;
    // The view lends its painter, so the pen and hints set here are undone by restore at the end.
    painter->save();
    painter->setPen(QColor(230, 230, 230));
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(row, QColor(0, 120, 255));

    // In a row from 0 to 39 the centre is 19, so the 28-pixel icon covers 6 to 33 and leaves 6
    // pixels above and below.
    painter->drawPixmap(QRect(row.left() + 7, centre - 13, 28, 28),
                        QPixmap(index.data(IconPathRole).toString()));
    painter->drawText(QRect(QPoint(row.left() + 40, row.top()), QPoint(row.right() - 40, row.bottom())),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, index.data(ProfileNameRole).toString());

    const QString identifier = index.data(AppIdentifierRole).toString();
    QPixmap marker;
    // An asterisk gets the default image, another identifier its application's icon; an empty one
    // leaves the marker null, so nothing is drawn.
    if (identifier == QLatin1String("*"))
        marker = QPixmap(QStringLiteral(":/images/default.png"));
    else if (!identifier.isEmpty())
        marker = Utilities::getApplicationIcon(identifier);
    if (!marker.isNull())
        painter->drawPixmap(QRect(row.right() - 33, centre - 13, 28, 28),
                            marker.scaled(28, 28, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter->restore();
}

QWidget *KVProfileListWidgetItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                       const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setStyleSheet(QStringLiteral("QLineEdit{color:rgb(230,230,230);background-color:rgb(45,45,45);"
                                         "border:1px solid rgb(230,230,230);}"));
    return editor;
}

void KVProfileListWidgetItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    const QString name = index.data(ProfileNameRole).toString();
    // setText would move the cursor and drop the selection, so an unchanged name is left alone.
    if (line && line->text() != name)
        line->setText(name);
}

void KVProfileListWidgetItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                                   const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    const QString name = line->text();
    // An empty text is dropped and the old name stays.
    if (name.isEmpty())
        return;
    model->setData(index, name, ProfileNameRole);
    // With another kind of parent the model is still updated, but no list is notified.
    if (auto *list = qobject_cast<KVProfileListWidget *>(parent()))
        list->editorTextChanged(list->item(index.row()), name);
}

void KVProfileListWidgetItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                           const QModelIndex &) const
{
    const QRect row = option.rect;
    // In a row 240 wide the editor spans 39 to 198, close to the 40 to 199 that paint gives the
    // name.
    editor->setGeometry(row.left() + 39, row.top(), row.width() - 80, row.height());
}
