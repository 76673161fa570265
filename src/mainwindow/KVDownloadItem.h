/*
 * Declares a row that displays figures handed to it and passes a cancel request on to whoever is
 * connected.
 */
#pragma once

#include <QLabel>
#include <QString>

class QProgressBar;
class QPushButton;

// One download row: the product name, a progress bar and a cancel button.
class KVDownloadItem : public QLabel
{
    Q_OBJECT
public:
    KVDownloadItem(QString productID, QString downloadFile, QWidget *parent = nullptr);

    void setDownloadItemName(QString name);
    void setDownloadSize(int size);
    void setCurrentDownloadProgress(int value);
    QString getProductID() const { return productID; }
    QString getDwonloadFile() const { return downloadFile; }
    // 100 until a size is set.
    int downloadSize() const;
    int currentDownloadProgress() const;

signals:
    void sigCancelDownload(QString productID, QString downloadFile);

private:
    // Set once by the constructor; the cancel signal carries both, so a receiver can tell which
    // row it came from.
    QString productID;
    QString downloadFile;
    QLabel *nameLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *cancelButton = nullptr;
};
