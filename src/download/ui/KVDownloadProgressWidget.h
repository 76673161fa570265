#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class KVDownloadItem;
class QLabel;
class QVBoxLayout;

// The pop-up list of downloads, one row each, hanging below the download
// button; hidden again when it loses the focus.
class KVDownloadProgressWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KVDownloadProgressWidget(QWidget *parent = nullptr);

    void updateDisplay();
    // Shows the list centred below (x, y); -1 for either keeps its place.
    void showDownloadProgressWidget(int x, int y);

    KVDownloadItem *downloadItem(const QString &productID) const { return downloadRows.value(productID); }
    int downloadItemCount() const { return int(downloadRows.size()); }
    bool isEmptyTextShown() const;

public slots:
    void addDownloadItem(const QString &productID, const QString &name, const QString &downloadFile);
    void updateDownloadProgress(const QString &productID, int currentProgress, int maxValue);
    void removeDownloadItem(const QString &productID);

signals:
    void sigCancelDownload(QString productID, QString downloadFile);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QHash<QString, QPointer<KVDownloadItem>> downloadRows;
    QVBoxLayout *mainLayout = nullptr;
    QVBoxLayout *listLayout = nullptr;
    QLabel *emptyLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QWidget *listWidget = nullptr;
};
