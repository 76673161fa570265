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
    KVDownloadItem(const QString &productID, const QString &downloadFile, QWidget *parent = nullptr);

    // The name is shown cut to the name label's width; the tool tip holds it whole.
    void setDownloadItemName(const QString &name);
    void setDownloadSize(int size);
    void setCurrentDownloadProgress(int progress);
    QString getProductID() const { return productID; }
    QString getDwonloadFile() const { return downloadFile; }
    int downloadSize() const;
    int currentDownloadProgress() const;
    QLabel *getNameLabel() const { return nameLabel; }
    QPushButton *getCancelButton() const { return cancelButton; }

signals:
    void sigCancelDownload(QString productID, QString downloadFile);

private:
    QString productID;
    QString downloadFile;
    QLabel *nameLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *cancelButton = nullptr;
};
