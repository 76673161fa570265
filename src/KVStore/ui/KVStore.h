#pragma once

#include "KVStore/KVStoreDownloadItem.h"
#include "plugins/ui/WebEngineView.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class KVStorePageBridge;
class QVBoxLayout;
class QWebEngineDownloadRequest;
class QWebEngineProfile;

// The store window: shows the store page in a web view of its own profile
// and serves the page's bridge. Downloads of the view are taken only when a
// confirmed store request waits for them; they land in that request's
// folder and are installed from there.
class KVStore : public QWidget
{
    Q_OBJECT

public:
    explicit KVStore(QWidget *parent = nullptr, quint16 port = 56018);
    ~KVStore() override;

    bool startListen(quint16 port);
    quint16 getServerPort() const;

    WebEngineView *getWebView() const { return webView; }
    KVStorePageBridge *getBridge() const { return bridge; }
    QList<KVStoreDownloadItem> pendingDownloads() const;
    // A download of an item by the program itself rather than the page.
    void startDownload(const KVStoreDownloadItem &item);
    // The page address: Resources/store/page/index.html beside the program.
    static QString storePageUrl();

public slots:
    void loadStore(const QString &pageName);
    void releaseWebView();
    void sendMessage(const QJsonObject &message);
    void reloadStore();

signals:
    void sigPrintLog(QString message);
    void sigShowKeyvane();
    void sigLoadPlugin(QString pluginName, QString pluginPath);
    void sigUninstallPlugin(QString pluginName, QString pluginPath);
    void sigLoadIconPack(QString iconName, QString iconPath);
    void sigUninstallIconPack(QString iconName, QString iconPath);
    void sigUninstallScenes(QString scenesName, QString scenesPath);
    void sigShowRedownloadedPlugin(QString pluginName, QString pluginPath);
    void sigHideRedownloadedPlugin(QString pluginName, QString pluginPath);

private:
    void onLoadStarted();
    void onLoadFinished();
    void onDownloadRequested(QWebEngineDownloadRequest *download);

    bool isClosing = false;
    QPointer<WebEngineView> webView;
    // The store page has loaded and was told the bridge's port.
    bool pageLoaded = false;
    bool isReloading = false;
    QVBoxLayout *layout = nullptr;
    QWebEngineProfile *storeProfile = nullptr;
    KVStorePageBridge *bridge = nullptr;
};
