#pragma once

#include "KVStore/KVStoreDownloadItem.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class KVStoreBridgeServer;
class KVStoreInstaller;

// What the store page asks over its WebSocket: identity, installs and
// removals (each confirmed by the user first), links and folders. Keeps the
// confirmed downloads until their files arrive and hands them to the
// installer.
class KVStorePageBridge : public QObject
{
    Q_OBJECT

public:
    explicit KVStorePageBridge(quint16 port = 56018, QObject *parent = nullptr);
    ~KVStorePageBridge() override;

    KVStoreBridgeServer *server() const { return bridgeServer; }
    KVStoreInstaller *installer() const { return storeInstaller; }

    bool startListen(quint16 port);
    quint16 getServerPort() const;
    void sendMessage(const QJsonObject &message);

    void setPageName(const QString &name) { pageName = name; }
    QString getPageName() const { return pageName; }

    QList<KVStoreDownloadItem> pendingItems() const { return downloadItems; }
    // The first pending item for a downloaded file name, or null.
    const KVStoreDownloadItem *findItem(const QString &fileName) const;
    // A download of the web view completed: installs it into its item's
    // folder on the next event-loop turn. False when no item matches.
    bool completeDownload(const QString &fileName);

    QJsonObject helloPayload() const;

    // Downloads an item with the program's own download engine (waiting
    // until it ends) and installs it like a download of the page. The page
    // is never asked to let the program download.
    void startDownload(const KVStoreDownloadItem &item);

signals:
    void sigShowKeyvane();
    void sigLoadPlugin(QString pluginName, QString pluginPath);
    void sigUninstallPlugin(QString pluginName, QString pluginPath);
    void sigLoadIconPack(QString iconName, QString iconPath);
    void sigUninstallIconPack(QString iconName, QString iconPath);
    void sigShowRedownloadedPlugin(QString pluginName, QString pluginPath);

public slots:
    void onMessageReceived(const QJsonObject &frame);

private:
    bool ask(const QString &textKey, const QString &defaultText, const QString &title) const;
    void reply(const QString &module, const QString &event, const QJsonObject &payload);
    void requestDownload(const QString &module, const QString &event, const QString &title, const QString &url,
                         const QString &savePath);
    void requestUninstallPlugin(const QString &module, const QString &title, const QString &url);
    void requestUninstallIconPack(const QString &module, const QString &title, const QString &url);
    void requestDeleteAudio(const QString &module, const QString &title, const QString &url);
    void downloadCompletedByPage(const QJsonObject &payload);
    void finishLater(const KVStoreDownloadItem &item, const QString &filePath);

    KVStoreBridgeServer *bridgeServer = nullptr;
    KVStoreInstaller *storeInstaller = nullptr;
    QString pageName;
    QList<KVStoreDownloadItem> downloadItems;
};
