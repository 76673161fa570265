/*
 * Draws a progress ring around a round inner button and sums the progress of several downloads
 * into it. Reports arrive per product id and are kept in a table; each report or removal adds the
 * table up afresh and repaints. The first report shows the button, and hiding it again is left to
 * callers of hideThisBtn(). Sizes derive from the ring width, so a new size means resizing and
 * restyling the inner button too.
 */
#include "download/ui/KVDownloadButton.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPen>

KVDownloadButton *KVDownloadButton::interfaceDownloadButton = nullptr;

KVDownloadButton::KVDownloadButton(QWidget *parent) : QPushButton(parent)
{
    innerButton = new QPushButton(this);
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(innerButton);
    setLayout(layout);
    setFixedSize(28, 28);
    sizeInnerButton();
    innerButton->setIcon(QIcon(QStringLiteral(":/images/down.png")));
    styleInnerButton();
    // The inner button covers the middle and takes the clicks there, so they are passed on as this
    // button's own.
    connect(innerButton, &QPushButton::clicked, this, &QPushButton::clicked);
    interfaceDownloadButton = this;
    // Keeps the button's place in its layout while hidden, so its neighbours don't shift when it
    // appears.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    hide();
}

KVDownloadButton::~KVDownloadButton()
{
    // A later button may have taken over the pointer, so only the current holder clears it.
    if (interfaceDownloadButton == this)
        interfaceDownloadButton = nullptr;
}

void KVDownloadButton::sizeInnerButton()
{
    const int w = width();
    const int h = height();
    const int p = penWidth;
    const QSize half(int(((w - 2 * p) / 2) * 1.4), int(((h - 2 * p) / 2) * 1.4));
    innerButton->setFixedSize(half);
    innerButton->setMaximumSize(half);
    // These limits decide the final size: a 28 pixel button with a ring of 4 holds a 20 pixel
    // inner button.
    const QSize inner(w - 2 * p, h - 2 * p);
    innerButton->setMaximumSize(inner);
    innerButton->setMinimumSize(inner);
}

void KVDownloadButton::styleInnerButton()
{
    // Half the width as radius makes a circle, 10px for a width of 20; hence this runs after
    // sizeInnerButton().
    innerButton->setStyleSheet(
        QStringLiteral(" QPushButton {color: rgb(255, 255, 255);background-color: #2D2D2D;border: 1px solid "
                       "rgb(71, 71, 71);border-radius: %1px;}QPushButton:hover {     background-color: rgb(60, 60, "
                       "60); }QPushButton:focus {     outline: none;}   ")
            .arg(innerButton->width() / 2));
}

void KVDownloadButton::setSize(int width, int height)
{
    // Clearing the lowest bit keeps the width even, so paintEvent() can halve it exactly: 40 / 8 =
    // 5 becomes 4.
    penWidth = (width / 8) & ~1;
    setFixedSize(width, height);
    sizeInnerButton();
    styleInnerButton();
    update();
}

void KVDownloadButton::hideThisBtn()
{
    hide();
}

int KVDownloadButton::progressAngle() const
{
    const qint64 range = maxValue - minValue;
    if (range == 0)
        return 0;
    return int(double(currentValue) / double(range) * 360.0);
}

void KVDownloadButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    painter.setViewport((width() - side) / 2, (height() - side) / 2, side, side);

    const int p = penWidth;
    const QRect ring(p / 2, p / 2, width() - p, width() - p);
    QPen pen(QColor(Qt::lightGray), p, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.drawArc(ring, 0, 5760);
    if (maxValue - minValue == 0)
        return;
    // Arcs count in sixteenths of a degree: 1440 is 90 degrees, the 12 o'clock start, and a
    // negative span runs clockwise.
    pen.setColor(QColor(0, 120, 215));
    painter.setPen(pen);
    painter.drawArc(ring, 1440, -progressAngle() * 16);
}

void KVDownloadButton::updateDownloadProgress(QString productID, int currentProgress, int max)
{
    show();
    // A repeated report replaces the product's earlier one. With 30 of 100 and 50 of 300 the ring
    // stands at 80 of 400, or 72 degrees.
    progressTable.insert(productID, qMakePair(currentProgress, max));
    qint64 current = 0;
    qint64 total = 0;
    for (const auto &entry : std::as_const(progressTable)) {
        current += entry.first;
        total += entry.second;
    }
    currentValue = current;
    maxValue = total;
    update();
}

void KVDownloadButton::removeDownloadItem(QString productID)
{
    progressTable.remove(productID);
    // Starting from 1 leaves an empty table at 1 of 1, a full ring, rather than a zero range.
    qint64 current = 1;
    qint64 total = 1;
    for (const auto &entry : std::as_const(progressTable)) {
        current += entry.first;
        total += entry.second;
    }
    currentValue = current;
    maxValue = total;
    update();
}
