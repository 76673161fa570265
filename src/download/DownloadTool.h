#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

class KVTimer;

// One part of a multi-part download: fetches the byte range [start, end]
// of an address into a part file with its own access manager. A transfer
// that fails is reported and resumed 1.5 s later from the byte where it
// stopped; after `maximumRetries` retries the part gives up.
class DownloadTool : public QObject
{
    Q_OBJECT

public:
    static const int retryDelayMs = 1500;
    // What a reply holds before the transfer waits for it to be read, so
    // memory stays flat however fast or long the body is.
    static const qint64 readBufferSize = 1024 * 1024;
    static const int maximumRetries = 5;

    DownloadTool(int id, QObject *parent);
    ~DownloadTool() override;

    void startDownload(const QUrl &url, const QString &fileName, qint64 start, qint64 end, bool followRedirects);
    void pauseDownload();
    void continueDownload();
    void cancelDownload();

    int partId() const { return m_partId; }
    qint64 bytesWritten() const { return m_bytesWritten; }
    // True once the part gave up after its retries; it then reports
    // downloadFinished without having its range.
    bool hasFailed() const { return m_failed; }

public slots:
    void finishedSlot();
    void httpReadyRead();

signals:
    void updateProgress(int progress);
    void downloadFinished();
    void getDownloadErrorFromDownloadTool(QNetworkReply::NetworkError error, QString errorString);

private:
    void dropReply();

    int m_partId;
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QUrl m_url;
    QString m_fileName;
    qint64 m_startPos = 0;
    qint64 m_endPos = -1;
    bool m_followRedirects = true;
    qint64 m_bytesWritten = 0;
    bool m_downloading = false;

    KVTimer *m_retryTimer;
    int m_retries = 0;
    bool m_failed = false;
    bool m_rangeRefused = false;
};
