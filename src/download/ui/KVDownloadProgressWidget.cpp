/*
 * Shows the running downloads as rows in a pop-up with an arrow on top, or a text when there are
 * none. Rows are found by product id, and each change of the row table goes through
 * updateDisplay(), which swaps list and text. A row's cancel click is passed on as this widget's
 * signal and then removes the row. The pop-up takes the focus when shown, because losing it is
 * what closes the pop-up and, with no rows left, hides the download button as well.
 */
#include "download/ui/KVDownloadProgressWidget.h"

#include "download/ui/KVDownloadButton.h"
#include "download/ui/KVDownloadItem.h"

#include "KVCommon/src/language/LanguageUtilities.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QVBoxLayout>

namespace {

// Used both for each row and for the pop-up's height, so the two stay in step when it changes.
const int kRowHeight = 40;

} // namespace

KVDownloadProgressWidget::KVDownloadProgressWidget(QWidget *parent) : QWidget(parent)
{
    hide();
    LanguageUtilities *language = LanguageUtilities::instance();
    titleLabel = new QLabel(language->getTranslation(QStringLiteral("DownloadItems"), QStringLiteral("下载项")), this);
    titleLabel->setMaximumHeight(30);
    titleLabel->setAlignment(Qt::AlignCenter);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    listWidget = new QWidget(this);
    listLayout = new QVBoxLayout(listWidget);
    listWidget->setStyleSheet(QStringLiteral("QWidget { background-color: rgb(60, 60, 60); color: rgb(255, 255, "
                                             "255); border: none; border-radius: 0px; } ;"));

    emptyLabel = new QLabel(language->getTranslation(QStringLiteral("NoDownload"),
                                                     QStringLiteral("无下载。有下载时您会看到下载进度。")),
                            this);
    emptyLabel->setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel { background-color: rgb(60, 60, 60); color: rgb(255, 255, 255); border: "
                                 "none; border-radius: 10px; }"));

    mainLayout = new QVBoxLayout(this);
    // The top margin of 30 keeps the content clear of the arrow, which paintEvent() draws in the
    // upper 20 pixels.
    mainLayout->setContentsMargins(10, 30, 10, 10);
    mainLayout->addWidget(titleLabel);
    mainLayout->addWidget(line);
    mainLayout->addWidget(listWidget);
    mainLayout->addStretch();
    mainLayout->addWidget(emptyLabel);
    mainLayout->addStretch();
    listWidget->hide();
}

bool KVDownloadProgressWidget::isEmptyTextShown() const
{
    // isHidden() asks about the child's own state, so the answer doesn't depend on the pop-up
    // being on screen, as isVisible() would.
    return !emptyLabel->isHidden() && listWidget->isHidden();
}

void KVDownloadProgressWidget::addDownloadItem(const QString &productID, const QString &name,
                                               const QString &downloadFile)
{
    auto *item = new KVDownloadItem(productID, downloadFile, listWidget);
    connect(item, &KVDownloadItem::sigCancelDownload, this, [this](QString id, QString file) {
        // Receivers hear of the cancel while the row is still listed; it goes afterwards.
        emit sigCancelDownload(id, file);
        removeDownloadItem(id);
    });
    item->setFixedHeight(kRowHeight);
    item->setDownloadItemName(name);
    item->setCurrentDownloadProgress(0);
    listLayout->addWidget(item);
    downloadRows.insert(productID, item);
    updateDisplay();
}

void KVDownloadProgressWidget::updateDisplay()
{
    const bool rows = !downloadRows.isEmpty();
    listWidget->setVisible(rows);
    emptyLabel->setVisible(!rows);
}

void KVDownloadProgressWidget::updateDownloadProgress(const QString &productID, int currentProgress, int maxValue)
{
    const QPointer<KVDownloadItem> item = downloadRows.value(productID);
    // A report that comes in after the row was removed or destroyed is dropped.
    if (!item)
        return;
    // Size first, as the bar refuses a progress above its current maximum.
    item->setDownloadSize(maxValue);
    item->setCurrentDownloadProgress(currentProgress);
}

void KVDownloadProgressWidget::removeDownloadItem(const QString &productID)
{
    const QPointer<KVDownloadItem> item = downloadRows.value(productID);
    if (item) {
        downloadRows.remove(productID);
        listLayout->removeWidget(item);
        item->hide();
        // Removal can run inside the row's own cancel signal, so the row may only be deleted once
        // control is back in the event loop.
        item->deleteLater();
        // Shrinks an open pop-up by the removed row; the next showDownloadProgressWidget() works
        // the height out anew.
        setFixedHeight(height() - kRowHeight);
    }
    updateDisplay();
}

void KVDownloadProgressWidget::showDownloadProgressWidget(int x, int y)
{
    // x is the centre: for x = 500 and a width of 300 the left edge lands at 350.
    if (x != -1 && y != -1)
        move(x - width() / 2, y);
    // Three rows give 3 * 40 + 120 = 240; the 120 remain for title, margins and the empty text.
    setFixedHeight(kRowHeight * int(downloadRows.size()) + 120);
    show();
    activateWindow();
    // Without the focus here focusOutEvent() would not come, and the pop-up would stay open.
    setFocus(Qt::OtherFocusReason);
    raise();
}

void KVDownloadProgressWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    hide();
    // The download button outlives the last download until the list is closed, then goes with it.
    if (downloadRows.isEmpty() && KVDownloadButton::interfaceDownloadButton)
        KVDownloadButton::interfaceDownloadButton->hideThisBtn();
}

void KVDownloadProgressWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const QColor colour(60, 60, 60);
    painter.setBrush(colour);
    painter.setPen(colour);
    const int half = width() / 2;
    QPainterPath arrow;
    arrow.setFillRule(Qt::OddEvenFill);
    // The arrow's tip is at the middle of the top edge and its base at y = 20, where the rounded
    // body begins.
    arrow.addPolygon(QPolygonF(QPolygon({QPoint(half, 1), QPoint(half - 10, 20), QPoint(half + 10, 20)})));
    painter.drawPath(arrow);
    painter.drawRoundedRect(QRect(0, 20, width(), height() - 20), 20, 20);
}
