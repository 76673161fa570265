/*
 * Turns the roles stored on a row into its picture. One paint call lays down background, arrow,
 * icon, name and then marks; categories and action rows differ in background, font, icon size and
 * kind of mark. The marks object is set after construction, and while it is null the last step is
 * left out. Painting has a side effect, as hovering changes what the marks hold as seen.
 */
#include "catalogue-ui/KVActionTreeWidgetItemDelegate.h"

#include "catalogue-ui/ActionTreeItemRole.h"
#include "catalogue-ui/KVPluginMarks.h"

#include <QHash>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace {

const QColor kCategoryText(230, 230, 230);
const QColor kActionText(150, 150, 150);

// Pixmaps by path, loaded once: row icons are painted on every repaint.
QPixmap cachedPixmap(const QString &path)
{
    // The cache is shared by the whole application, so the prefix keeps these keys apart from
    // others. A file replaced under the same path keeps its old picture until the entry is
    // evicted.
    QPixmap pixmap;
    const QString key = QStringLiteral("kvcatalogue:") + path;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap.load(path);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QString actionUUID(const QModelIndex &index)
{
    return index.data(ActionObjectRole).toJsonObject().value(QLatin1String("UUID")).toString();
}

} // namespace

KVActionTreeWidgetItemDelegate::KVActionTreeWidgetItemDelegate(const QColor &categoryColor, const QColor &rowColor,
                                                               QObject *parent)
    : QStyledItemDelegate(parent), category(categoryColor), row(rowColor)
{
}

void KVActionTreeWidgetItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // Paired with restore() at the end, or font and pen would carry over to the next row.
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const bool isCategory = index.data(IsCategoryRole).toBool();
    const QString iconPath = index.data(IconPathRole).toString();
    const QString name = index.data(DisplayNameRole).toString();
    const QRect rect = option.rect;
    const int centreY = rect.center().y();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);

    QFont font = painter->font();
    int iconSize = 0;
    if (isCategory) {
        font.setWeight(QFont::Bold);
        painter->setFont(font);
        painter->fillRect(rect, category);
        painter->setPen(QPen(row, 2));
        // The shifted frame leaves just its top line inside the row: for 260 by 50 at the origin
        // the sides lie at x = -1 and 261 and the bottom at y = 51.
        painter->drawRect(rect.adjusted(-1, 1, 1, 1));
        painter->setPen(QPen(kCategoryText, 1));
        const bool expanded = index.data(CategoryExpandedRole).toBool();
        QString arrow = expanded ? QStringLiteral(":/images/arrow_down_icon") : QStringLiteral(":/images/arrow_right_icon");
        arrow += hovered ? QStringLiteral(".png") : QStringLiteral("_dark.png");
        painter->drawPixmap(QRect(rect.left() + 7, centreY - 7, 16, 16), cachedPixmap(arrow));
        iconSize = 23;
    } else {
        font.setWeight(QFont::Normal);
        painter->setFont(font);
        painter->setPen(QPen(kActionText, 1));
        painter->fillRect(rect, row);
        iconSize = 19;
    }

    QPixmap icon = cachedPixmap(iconPath);
    // Only action rows fall back to a common picture; a category whose icon does not load is drawn
    // without one.
    if (icon.isNull() && !isCategory)
        icon = cachedPixmap(QStringLiteral(":/images/CategoryIcon/customplugin.png"));
    // Both sizes centre on x = 43 from the row's left edge: 23 spans 31 to 55 and 19 spans 33 to
    // 53.
    if (!icon.isNull())
        painter->drawPixmap(QRect(rect.left() + 42 - iconSize / 2, centreY - iconSize / 2, iconSize + 1, iconSize + 1),
                            icon);

    QRect textRect = rect;
    textRect.setLeft(rect.left() + 66);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, name);

    if (marks) {
        const QString group = index.data(PluginFolderRole).toString();
        // Runs before isNew is asked, so that this same repaint can already leave the dot out.
        if (hovered && !isCategory)
            marks->markSeen(group, actionUUID(index));
        if (index.parent().isValid()) {
            if (marks->isNew(group, actionUUID(index))) {
                const QPixmap dot = cachedPixmap(QStringLiteral(":/images/blue_.png"))
                                        .scaled(8, 8, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                painter->drawPixmap(QPoint(rect.right() - 16, centreY - 4), dot);
            }
        } else if (index.data(NewMarkRole).toBool()) {
            const QAbstractItemModel *model = index.model();
            const int children = model->rowCount(index);
            for (int i = 0; i < children; ++i) {
                const QModelIndex child = model->index(i, 0, index);
                // The hidden state belongs to the view and is not in the model, so the filter's
                // role is read instead. One new action that is not filtered out is enough for the
                // badge.
                if (child.data(FilteredOutRole).toBool() || !marks->isNew(group, actionUUID(child)))
                    continue;
                painter->drawPixmap(QRect(rect.right() - 46, centreY - 9, 36, 18),
                                    cachedPixmap(QStringLiteral(":/images/NEW.png")));
                break;
            }
        }
    }
    painter->restore();
}
