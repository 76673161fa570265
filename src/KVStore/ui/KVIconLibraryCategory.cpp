/*
 * Builds a clickable header row whose arrow follows two flags, hovered and expanded. The enter and
 * leave events set the first; the second changes when the owner calls onChlicked. Both routes end
 * in updateArrowStyle, which picks one of four pictures. Nothing here reacts to the click itself,
 * so the arrow turns only after the owner has reported the new state.
 */
#include "KVStore/ui/KVIconLibraryCategory.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>

KVIconLibraryCategory::KVIconLibraryCategory(QWidget *parent)
    : QPushButton(parent)
{
    arrowLabel = new QLabel(this);
    arrowLabel->setObjectName(QStringLiteral("arrowLabel"));
    iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLabel->setWordWrap(true);

    auto *row = new QHBoxLayout(this);
    row->addWidget(arrowLabel);
    row->addWidget(iconLabel);
    row->addSpacing(5);
    row->addWidget(nameLabel);
    row->addStretch();

    // Matches both flags at their starting value of false, so no call to updateArrowStyle is
    // needed here.
    arrowLabel->setPixmap(QPixmap(QStringLiteral(":/images/arrow_right_icon_dark.png")));
    setStyleSheet(QStringLiteral("QLabel { color: white; }"
                                 "QPushButton { background-color: rgb(45, 45, 45); border: none;"
                                 " border-left: 1px solid rgb(34, 34, 34); border-right: 1px solid rgb(34, 34, 34);"
                                 " border-bottom: 1px solid rgb(34, 34, 34); }"));
}

void KVIconLibraryCategory::setIcon(const QPixmap &picture)
{
    // A null picture clears the icon instead of being scaled. The aspect ratio is dropped: a 48 x
    // 24 picture is squeezed to 24 x 24.
    iconLabel->setPixmap(picture.isNull() ? QPixmap()
                                          : picture.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void KVIconLibraryCategory::setCategory(const QString &category)
{
    nameLabel->setText(category);
}

QString KVIconLibraryCategory::getCategory() const
{
    // The label is the only place the category is kept, so this returns the full displayed text.
    return nameLabel->text();
}

void KVIconLibraryCategory::onChlicked(bool isExpanded)
{
    expanded = isExpanded;
    updateArrowStyle();
}

void KVIconLibraryCategory::updateArrowStyle()
{
    QString picture;
    // Example: expanded and not hovered gives arrow_down_icon_dark.png.
    if (expanded)
        picture = hovered ? QStringLiteral(":/images/arrow_down_icon.png")
                          : QStringLiteral(":/images/arrow_down_icon_dark.png");
    else
        picture = hovered ? QStringLiteral(":/images/arrow_right_icon.png")
                          : QStringLiteral(":/images/arrow_right_icon_dark.png");
    arrowLabel->setPixmap(QPixmap(picture));
}

void KVIconLibraryCategory::enterEvent(QEnterEvent *event)
{
    hovered = true;
    updateArrowStyle();
    QPushButton::enterEvent(event);
}

void KVIconLibraryCategory::leaveEvent(QEvent *event)
{
    hovered = false;
    updateArrowStyle();
    QPushButton::leaveEvent(event);
}
