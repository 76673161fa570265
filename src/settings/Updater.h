#pragma once

#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QWidget>

class Downloader;
class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QVBoxLayout;
class WebEngineView;

// The self-updater window. A check fetches the brand's update feed and
// offers a newer version with its release notes; starting the update
// downloads the installer into the update folder, checks its detached
// signature (the download address followed by ".sig") against the public
// key in "KeyvaneUpdate/PublicKey" and only then opens it and announces
// sigStartInstallNewVersion, upon which the application quits.
class Updater : public QWidget
{
    Q_OBJECT

public:
    // The program's own version.
    static const QString programVersion;

    explicit Updater(QWidget *parent = nullptr);
    ~Updater() override;

    void checkForUpdates(bool background);
    bool needToUpdate(QString version);
    void isShowUpdateWidget(bool show, const QString &version, const QString &releaseNotesHtml);
    bool checkIsNetworkOnline();
    QString getFileName(QString url);
    bool isDownloading();
    void releaseWebView();
    void unpackZIP(QFileInfo archive, QString targetFolder);
    void setDisplayText(QPushButton *button, const QString &text);
    void setDisplayText(QLabel *label, const QString &text);

    // Whether the signature over the file verifies with the PEM public key.
    static bool verifySignature(const QString &filePath, const QByteArray &signature, const QByteArray &publicKeyPem,
                                QString *reason = nullptr);

    // Tests point the update feed at a local server; empty restores the
    // brand configuration's address.
    static void setUpdateInformationUrlForTesting(const QString &url);

signals:
    void sigStartInstallNewVersion();

private slots:
    void startUpdate();
    void cancelUpdate();
    void doNotUpdate();
    void downloadCompleted(QString fileName);
    void updateTotalLength(qlonglong length);
    void updateDownloadProgress(int value);
    void downloadError(QNetworkReply::NetworkError error, QString errorString);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void stopDownload();
    void installFailed(const QString &reason);
    QString translated(const QString &key, const QString &defaultText) const;

    bool m_busy = false;
    QLabel *m_messageLabel;
    QProgressBar *m_progressBar;
    QPushButton *m_okButton;
    QPushButton *m_startUpdateButton;
    QPushButton *m_notUpdateButton;
    QPushButton *m_cancelButton;
    Downloader *m_downloader = nullptr;
    QString m_updateInformationUrl;
    QJsonObject m_feed;
    WebEngineView *m_releaseNotesView = nullptr;
    QVBoxLayout *m_topLayout;

    // The update was stopped (cancel or close); nothing is opened any more.
    bool m_stopped = false;
    QPointer<QThread> m_installer;
};
