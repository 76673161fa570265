#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class DownloadTool;
class QNetworkAccessManager;
class QNetworkRequest;

// Fetches files and small documents over HTTP for one caller at a time.
// Every operation that waits runs a nested event loop on the calling
// thread and returns when the work is done.
//
// A file download asks for the headers first; when the server announces
// byte ranges ("Accept-Ranges: bytes") and more than one part is wanted,
// the file comes in parts fetched at once and joined at the end, else with
// one GET. A file is only ever complete at its target: the single GET
// writes through a save file committed on success, and a joined file is
// kept only when all parts arrived and its size is the announced length.
// No download writes more than KVDownloadLimits allows: the cap, the
// announced size, and what the target's disk can take.
class Downloader : public QObject
{
    Q_OBJECT

public:
    // Documents fetched by downloadAppInformation are refused above this size.
    static const qint64 maximumDocumentSize = 4 * 1024 * 1024;

    explicit Downloader(QObject *parent = nullptr);
    ~Downloader() override;

    // The host looked up by the online test (setting
    // "KeyvaneServices/OnlineProbeHost").
    static QString onlineProbeHost();
    // Where the list of admitted network devices is fetched (setting
    // "KeyvaneServices/DeviceAllowListUrl").
    static QString deviceAllowListUrl();
    // Whether a document that decides who is trusted may come from this
    // address: HTTPS, or plain HTTP on this computer only.
    static bool isTrustedDocumentUrl(const QUrl &url);

    // Resolves the probe host; false when it does not resolve or when
    // sigCancelSingleDownload ends the wait.
    bool checkIsNetworkOnline();

    void cancelDownload();
    bool isCancel() const { return m_cancel; }
    bool isDownloading() const { return m_downloading; }
    bool isSingleDownload() const { return m_singleDownload; }

public slots:
    QByteArray downloadAppInformation(const QString &url, bool followRedirects = true);
    qulonglong readyToDownload(const QString &url, const QString &fileName, int threadCount = 1,
                               bool followRedirects = true);

    void updateDownloadProgress(int progress);
    void completeOnePart();

signals:
    void sigGetContentLength(qlonglong length);
    void sigUpdateDownloadProgress(int value);
    void sigUpdateDownloadProgressWithTotalSize(int value, int totalSize);
    void sigDownloadCompleted(QString fileName);
    void sigDownloadError(QNetworkReply::NetworkError error, QString errorString);
    void sigQuit();
    void sigCancelSingleDownload();

private slots:
    void getDownloadError(QNetworkReply::NetworkError error, const QString &errorString);

private:
    void singleDownload(const QString &url, qint64 size, const QString &fileName, bool followRedirects);
    void mulitDownload(const QString &url, qint64 totalSize, const QString &fileName, int threadCount,
                       bool followRedirects);
    void startMulitDownload(const QString &url, qint64 totalSize, const QString &fileName, int threadCount,
                            bool followRedirects);
    bool mergeFileData(const QString &fileName, const QList<QString> &partFileNames);
    // Logs why the download of the address stopped and reports it as a download error.
    void refuse(const QString &url, const QString &reason);

    QNetworkRequest makeRequest(const QString &url, bool followRedirects) const;
    // Waits until the reply has finished; the reply may be aborted meanwhile
    // by sigCancelSingleDownload or by cancelDownload.
    void waitFor(QNetworkReply *reply, bool cancellable);
    void removePartFiles();

    bool m_cancel = false;
    bool m_downloading = false;
    bool m_singleDownload = false;
    QUrl m_url;
    QString m_fileName;
    QList<QString> m_partFileNames;
    qint64 m_totalSize = 0;
    int m_completedParts = 0;
    int m_partCount = 0;
    QList<QPointer<DownloadTool>> m_partTools;
    qint64 m_receivedBytes = 0;

    // The HEAD request or single GET in progress, aborted by a cancel.
    QPointer<QNetworkReply> m_cancellableReply;
    // A part gave up; the download ends without its file.
    bool m_partFailed = false;
};
