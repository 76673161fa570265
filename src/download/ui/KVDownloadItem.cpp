/*
 * Builds one row of the download list and keeps its figures in the progress bar itself, with no
 * copy beside it. The size and progress setters write to the bar and the getters read it back.
 * Cancelling only emits a signal with the row's id and file; taking the row away is up to the
 * receiver.
 */
#include "download/ui/KVDownloadItem.h"

#include <QFont>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

KVDownloadItem::KVDownloadItem(const QString &id, const QString &file, QWidget *parent)
    : QLabel(parent)
    , productID(id)
    , downloadFile(file)
{
    nameLabel = new QLabel(this);
    nameLabel->setWordWrap(true);
    nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font;
    font.setWeight(QFont::Bold);
    font.setPointSize(8);
    nameLabel->setFont(font);
    nameLabel->setFixedSize(100, 36);
    // The row is a QLabel too, so its own style sheet below reaches this child; the label's own
    // sheet wins and keeps it free of the border.
    nameLabel->setStyleSheet(
        QStringLiteral("QLabel { background-color: rgb(60, 60, 60); color: rgb(255, 255, 255); border: none; }"));

    progressBar = new QProgressBar(this);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setMinimum(0);
    progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar { background-color: rgb(255, 255, 255); color: rgb(0, 0, 0); text-align: center; }"));

    cancelButton = new QPushButton(this);
    cancelButton->setFixedSize(18, 18);
    // A click here must not take the focus from the surrounding list, which hides itself when it
    // loses it.
    cancelButton->setFocusPolicy(Qt::NoFocus);
    cancelButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(60, 60, 60); background-image: "
        "url(:/images/cancel_close_delete_icon_969696.png); background-position: center; background-repeat: "
        "no-repeat; border: none; }QPushButton:hover { background-color: rgb(60, 60, 60); background-image: "
        "url(:/images/cancel_close_delete_icon_255255255.png); background-position: center; background-repeat: "
        "no-repeat; border: none; }"));
    connect(cancelButton, &QPushButton::clicked, this, [this]() { emit sigCancelDownload(productID, downloadFile); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->setSpacing(10);
    layout->addWidget(nameLabel, 0);
    layout->addWidget(progressBar, 1);
    layout->addWidget(cancelButton, 0);
    setStyleSheet(QStringLiteral(
        "QLabel { background-color: rgb(60, 60, 60); color: rgb(255, 255, 255); border: 1px solid; }"));
}

void KVDownloadItem::setDownloadItemName(const QString &name)
{
    // Measures with the bold 8 point font and fixed width of 100 set in the constructor, so both
    // must be in place first.
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, nameLabel->width()));
    nameLabel->setToolTip(name);
}

void KVDownloadItem::setDownloadSize(int size)
{
    // QProgressBar ignores values above its maximum, so the size has to be set before the
    // progress: 500 is dropped while the maximum is still the default 100.
    if (progressBar->maximum() != size)
        progressBar->setMaximum(size);
}

void KVDownloadItem::setCurrentDownloadProgress(int progress)
{
    progressBar->setValue(progress);
}

int KVDownloadItem::downloadSize() const
{
    // Reads 100, the bar's default, until a size has been set.
    return progressBar->maximum();
}

int KVDownloadItem::currentDownloadProgress() const
{
    return progressBar->value();
}
