#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWebSocket>

#include <functional>

class Downloader;
class KVHttpRequest;

// The client of the account service: sign-in state, the user record, the
// account requests and pages, the store downloads and installs, their update
// checks and the local notifications file. One object, on the GUI thread.
//
// The login token is kept as the account page delivers it (enciphered) and
// deciphered only for a request; it is never logged, and stored only through
// Utilities::saveUserToken. Log lines of replies carry address, type and
// code, never the reply body.
class KVUser : public QObject
{
    Q_OBJECT

public:
    // Stops every running instance of the plugin in folderName inside root;
    // handed in by the owner of the plugin host.
    using PluginStopper = std::function<void(const QString &folderName, const QString &root)>;

    explicit KVUser(QObject *parent = nullptr);
    ~KVUser() override;

    void initUser();
    QPointer<KVHttpRequest> createHttpRequest();
    bool isLogin() const { return loggedIn; }
    QJsonObject getInfo() const { return accountInfo; }
    QPointer<QWebSocket> getMarketplaceWebSocket() const { return marketplaceWebSocket; }

    void createUser();
    void login();
    void viewUserInfo();
    void logout();
    void loginWidthToken(const QString &token);
    void setToken(QPointer<QWebSocket> socket, const QString &token);
    void updateLoginState(bool isLogin, const QJsonObject &accountInfo);

    // Notifications file ("application_cache.json" in the data folder).
    static QString notificationFilePath();
    void saveLocalNotification(const QString &data, const QString &message, const QString &status, int timestamp,
                               const QString &title, const QString &type);

    // Store downloads and installs.
    void startDownload(const QString &requestType, const QString &productID, QString name, const QString &download,
                       bool isUpdate);
    void cancelAllDownloads();
    bool isDownloading(const QString &productID) const { return downloaders.contains(productID); }
    int pendingRequestCount() const { return int(httpRequests.size()); }
    // Where downloads land before they are installed.
    static QString downloadFolder();
    void setPluginStopper(PluginStopper stopper) { pluginStopper = std::move(stopper); }

    // Update checks of a "getAll" product list.
    void tryToUpdatePlugins(const QJsonArray &plugins);
    void tryToUpdateIconPacks(const QJsonArray &iconPacks);

    // Product requests of links.
    void onGetPlugin(const QString &token, const QString &productID);
    void onGetIconPack(const QString &token, const QString &productID);
    void onGetScene(const QString &token, const QString &productID);

public slots:
    void onCancelDownload(QString productID, QString downloadFile);

signals:
    void sigUpdateLoginState(bool isLogin, QJsonObject accountInfo);
    void sigLoadPlugin(QString pluginName, QString pluginPath);
    void sigUpdatePlugin(QString pluginName, QString pluginPath);
    void sigLoadIconPack(QString iconName, QString iconPath);
    void sigUpdateIconPack(QString iconName, QString iconPath);
    void sigUpdateNotificationButtonState(bool haveNotification);
    void sigCreateNotification(QString productID, QString itemName, QPixmap infoTypePixmap, int showTimeValue);
    void sigCreateTmpNotification(QString title, QString message, QPixmap infoTypePixmap, int showTimeValue);
    void sigCreateDownloadItem(QString productID, QString itemName, QString downloadFile);
    void sigUpdateDownloadProgress(QString productID, int currentProgress, int maxValue);
    void sigDownloadFinished(QString productID);
    void sigLoadingMessageNotification(QJsonObject notificationObject);
    void sigPrintLog(QString);

private:
    struct Install
    {
        QString productID;
        QString name;
        QString requestType;
        bool isUpdate = false;
    };

    void log(const QString &line);
    bool isOnline();
    void sendSignInRequests(const QString &plainToken);
    void onReply(const QString &id, const QString &interfaceAddress, const QString &requestType,
                 const QString &productID, const QString &replyText);
    void dropRequest(const QString &id);
    void handleProduct(const QJsonObject &data, const QString &productID, const QString &requestType);
    void handleScene(const QJsonObject &data, const QString &productID, const QString &name,
                     const QString &download);
    void tryToUpdate(const QJsonArray &list, const QString &root, const QString &requestType);
    void disposeDownloader(Downloader *downloader);
    void onDownloadCompleted(Downloader *downloader, const Install &install, const QString &fileName);
    void unpackPackage(const QString &archive, const QString &packageBase, const QString &root,
                       const Install &install);
    void finishUnpack(const QString &staging, const QString &topFolderPath, const QString &topFolderName,
                      const QString &packageBase, const QString &root, const Install &install);
    void removeFolderIgnoringCase(const QString &parent, const QString &folderName, bool stopPlugin);
    void announceInstall(const QString &folderName, const QString &root, const Install &install);
    bool confirm(const QString &text);

    bool loggedIn = false;
    QString userToken;
    QJsonObject accountInfo;
    QPointer<QWebSocket> marketplaceWebSocket;
    QHash<QString, QPointer<KVHttpRequest>> httpRequests;
    QHash<QString, QPointer<Downloader>> downloaders;
    PluginStopper pluginStopper;
};
