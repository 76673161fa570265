/*
 * Lays out one notification as a row: unread dot, picture, title above message, and a status icon.
 * The constructor builds the labels and styles them; updateDisplay then fills the texts and the
 * status icon, while updateNotificationItemState redraws the dot. Neither touches what the other
 * sets, so they may be called in either order and repeatedly.
 */
#include "mainwindow/KVNotificationItem.h"

#include "KVCommon/src/Utilities.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The object name is what the # rules in the style sheet match; the parent owns the label and
// deletes it.
QLabel *namedLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Sets one text line with its font and colour, cut to the width the label has at this moment. A
// label widened later keeps the shortened text until the next call; the tool tip holds all of it.
void fillLine(QLabel *label, const QString &text, const QString &family, int size, int weight, const QColor &color)
{
    QFont font(family);
    font.setPointSize(size);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, color);
    label->setPalette(palette);
    // Measured with the same font the label was just given, otherwise the cut would not fit what
    // is drawn.
    label->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, label->width()));
    label->setToolTip(text);
}

} // namespace

KVNotificationItem::KVNotificationItem(QWidget *parent)
    : QLabel(parent)
    , titleFamily(Utilities::getSoftwareDefaultFontFamily())
    , messageFamily(Utilities::getSoftwareDefaultFontFamily())
{
    isReadLabel = namedLabel("isReadLabel", this);
    isReadLabel->setFixedSize(8, 8);
    tipsIconLabel = namedLabel("tipsIconLabel", this);
    tipsIconLabel->setFixedSize(36, 36);
    tipsIconLabel->setAlignment(Qt::AlignCenter);
    // The picture is stretched to the fixed 36 by 36, whatever its own size.
    tipsIconLabel->setScaledContents(true);
    tipsIconLabel->setPixmap(QPixmap(QStringLiteral(":/images/default.png")));
    titleLabel = namedLabel("titleLabel", this);
    titleLabel->setWordWrap(true);
    // Also widens the new label at once, so a text set before the first layout is cut at 280
    // pixels or more.
    titleLabel->setMinimumWidth(280);
    messageLabel = namedLabel("messageLabel", this);
    messageLabel->setWordWrap(true);
    messageLabel->setMinimumWidth(280);
    tipsInfoIconLabel = namedLabel("tipsInfoIconLabel", this);
    tipsInfoIconLabel->setMaximumSize(24, 24);
    tipsInfoIconLabel->setAlignment(Qt::AlignCenter);
    tipsInfoIconLabel->setScaledContents(true);

    auto *textLayout = new QVBoxLayout;
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(2);
    textLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    textLayout->addWidget(titleLabel);
    textLayout->addWidget(messageLabel);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->setSpacing(5);
    layout->addWidget(isReadLabel);
    layout->addWidget(tipsIconLabel);
    layout->addSpacing(5);
    // The stretch factor gives the spare width to the texts; the dot and the picture have fixed
    // sizes.
    layout->addLayout(textLayout, 1);
    layout->addSpacing(5);
    layout->addWidget(tipsInfoIconLabel);

    // Rules with a label's name outrank the plain QLabel rule, so the message gets its own grey
    // instead of white.
    setStyleSheet(QStringLiteral("KVNotificationItem { background-color: rgb(60, 60, 60); color: white;"
                                 " border: 1px solid; }"
                                 "QLabel { border: none; background-color: rgb(60, 60, 60); color: white; }"
                                 "QLabel#isReadLabel { border-radius: 4px; }"
                                 "QLabel#messageLabel { color: rgb(230, 230, 230); }"));
}

void KVNotificationItem::updateDisplay(const QString &title, const QString &message, const QPixmap &statusIcon)
{
    // On Qt's weight scale 700 is bold and 400, used for the message, is normal.
    fillLine(titleLabel, title, titleFamily, titleSize, 700, titleColor);
    fillLine(messageLabel, message, messageFamily, messageSize, 400, messageColor);
    tipsInfoIconLabel->setPixmap(statusIcon);
}

void KVNotificationItem::updateNotificationItemState(bool isUnread)
{
    unread = isUnread;
    const int w = isReadLabel->width();
    const int h = isReadLabel->height();
    QPixmap dot(w, h);
    dot.fill(Qt::transparent);
    if (isUnread) {
        QPainter painter(&dot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 120, 255));
        // With the 8 by 8 label the corners are (1, 1) and (6, 6), both included: a dot 6 pixels
        // wide with a one-pixel margin all round.
        painter.drawEllipse(QRect(QPoint(w / 2 - 3, h / 2 - 3), QPoint(w / 2 + 2, h / 2 + 2)));
    }
    // Set in the read state too: the transparent pixmap replaces an earlier dot.
    isReadLabel->setPixmap(dot);
}

void KVNotificationItem::enterEvent(QEnterEvent *event)
{
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(event);
}

void KVNotificationItem::leaveEvent(QEvent *event)
{
    setCursor(Qt::ArrowCursor);
    QLabel::leaveEvent(event);
}
