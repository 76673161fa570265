#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class ZipManager;

// Installs finished store downloads: zip archives are unpacked into a
// hidden staging folder beside the installed copies and moved into place
// only when complete; profile packages go to the profile store; other files
// stay as downloaded. Each successful install is recorded in the store
// cache. Archives are handled one after the other. A running plugin whose
// folder is replaced is stopped first, so that the new version starts.
class KVStoreInstaller : public QObject
{
    Q_OBJECT

public:
    // Stops every running instance of the plugin in folderName inside root;
    // handed in by the owner of the plugin host.
    using PluginStopper = std::function<void(const QString &folderName, const QString &root)>;

    explicit KVStoreInstaller(QObject *parent = nullptr);
    ~KVStoreInstaller() override;

    void setPluginStopper(PluginStopper stopper) { pluginStopper = std::move(stopper); }

    // filePath must lie inside dirPath, the store folder of the item.
    void downloadFinished(const QString &module, const QString &title, const QString &url, const QString &filePath,
                          const QString &dirPath);

    bool isBusy() const { return current.active; }

signals:
    // The unpacked folder's name and the folder that holds it.
    void sigLoadPlugin(QString pluginName, QString pluginPath);
    void sigLoadIconPack(QString iconName, QString iconPath);
    // One finished download has been handled; ok is false when nothing was
    // installed.
    void installFinished(QString filePath, bool ok);

public slots:
    void unPackageFinished(QString filePath, QString dirName);

private:
    struct Job
    {
        QString module;
        QString title;
        QString url;
        QString filePath;
        QString dirPath;
        QString base;
        QString folder;
        QString staging;
        bool active = false;
    };

    void startNext();
    void onUnpackError(const QString &message);
    void finishJob(bool ok, const QString &topFolderName = QString());
    // Removes a folder of the item's folder, stopping the plugin in it first.
    void removeReplaced(const QString &folderName);

    ZipManager *zipManager = nullptr;
    PluginStopper pluginStopper;
    QList<Job> waiting;
    Job current;
};
