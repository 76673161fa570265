/*
 * Builds one download row and keeps its figures in the progress bar itself, so the getters read
 * back what the bar accepted. A click on the cancel button only emits a signal; the row stays as
 * it is.
 */
#include "mainwindow/KVDownloadItem.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

KVDownloadItem::KVDownloadItem(QString id, QString file, QWidget *parent)
    : QLabel(parent)
    , productID(std::move(id))
    , downloadFile(std::move(file))
{
    nameLabel = new QLabel(this);
    progressBar = new QProgressBar(this);
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    cancelButton = new QPushButton(this);
    cancelButton->setFixedSize(16, 16);
    connect(cancelButton, &QPushButton::clicked, this, [this]() { emit sigCancelDownload(productID, downloadFile); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->addWidget(nameLabel);
    layout->addWidget(progressBar, 1);
    layout->addWidget(cancelButton);
}

void KVDownloadItem::setDownloadItemName(QString name)
{
    // Cut to 120 pixels in the label's font; the tool tip keeps the whole name.
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 120));
    nameLabel->setToolTip(name);
}

void KVDownloadItem::setDownloadSize(int size)
{
    if (progressBar->maximum() != size)
        progressBar->setMaximum(size);
}

void KVDownloadItem::setCurrentDownloadProgress(int value)
{
    // QProgressBar ignores a value outside its range: 250 has no effect while the maximum is still
    // 100, so the size comes first.
    progressBar->setValue(value);
}

int KVDownloadItem::downloadSize() const
{
    return progressBar->maximum();
}

int KVDownloadItem::currentDownloadProgress() const
{
    return progressBar->value();
}
