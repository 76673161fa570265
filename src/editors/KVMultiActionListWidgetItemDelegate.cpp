/*
 * Draws one step row from four item data roles: an icon at the left, two lines of text beside it
 * and a mark at the right. The roles are read and both pictures loaded again on each paint, and
 * nothing is kept between calls, so a changed role shows at the next repaint.
 */
#include "editors/KVMultiActionListWidgetItemDelegate.h"

#include "editors/KVMultiActionListWidget.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

// The picture file; a plugin icon named without suffix is its ".png".
QImage picture(const QString &path)
{
    if (path.isEmpty())
        return QImage();
    QImage image(path);
    // "a/b" is tried again as "a/b.png"; a path that has a suffix and fails to load stays a null
    // image, which paint() skips.
    if (image.isNull() && QFileInfo(path).suffix().isEmpty())
        image.load(path + QStringLiteral(".png"));
    return image;
}

} // namespace

KVMultiActionListWidgetItemDelegate::KVMultiActionListWidgetItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void KVMultiActionListWidgetItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    const QString iconPath = index.data(KVMultiActionListWidget::ItemIconPathRole).toString();
    const QString text = index.data(KVMultiActionListWidget::ItemTextRole).toString();
    const QString title = index.data(KVMultiActionListWidget::ItemTitleRole).toString();
    const QString menuIcon = index.data(KVMultiActionListWidget::ItemMenuIconRole).toString();
    const QRect r = option.rect;
    const int centre = r.center().y();

    painter->save();
    painter->setPen(QColor(230, 230, 230));
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (option.state.testFlag(QStyle::State_Selected))
        painter->fillRect(r, QColor(0, 120, 255));
    const QImage icon = picture(iconPath);
    // In a row 40 high starting at 0 the centre is 19, so the icon covers 10 to 29 with ten pixels
    // free above and below.
    if (!icon.isNull())
        painter->drawImage(QRect(r.left() + 11, centre - 9, 20, 20), icon);
    const Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Both corners belong to a QRect built from two points, so the two text areas share the pixel
    // line at top + 20.
    painter->drawText(QRect(QPoint(r.left() + 40, r.top()), QPoint(r.right(), r.top() + 20)), alignment, text);
    painter->drawText(QRect(QPoint(r.left() + 40, r.top() + 20), QPoint(r.right(), r.bottom())), alignment, title);
    const QImage mark = picture(menuIcon);
    if (!mark.isNull())
        painter->drawImage(QRect(r.right() - 31, centre - 11, 24, 24), mark);
    painter->restore();
}
