/*
 * Keeps a static pointer to the button made last and rounds the button through its style sheet.
 */
#include "mainwindow/KVDownloadButton.h"

KVDownloadButton *KVDownloadButton::interfaceDownloadButton = nullptr;

KVDownloadButton::KVDownloadButton(QWidget *parent)
    : QPushButton(parent)
{
    interfaceDownloadButton = this;
}

KVDownloadButton::~KVDownloadButton()
{
    // An older button that goes away must not clear the pointer to a newer one.
    if (interfaceDownloadButton == this)
        interfaceDownloadButton = nullptr;
}

void KVDownloadButton::setSize(int w, int h)
{
    setFixedSize(w, h);
    // Half the shorter side: 40 by 30 gives 15px, equal sides a circle.
    setStyleSheet(QStringLiteral("QPushButton { border-radius: %1px; background-color: rgb(45, 45, 45); }")
                      .arg(qMin(w, h) / 2));
}

void KVDownloadButton::updateDownloadProgress(QString productID, int current, int max)
{
    // The progress ring draws the summed progress once downloads exist.
    Q_UNUSED(productID)
    Q_UNUSED(current)
    Q_UNUSED(max)
}

void KVDownloadButton::removeDownloadItem(QString productID)
{
    Q_UNUSED(productID)
}
