#pragma once

#include <QList>
#include <QObject>
#include <QString>

class ZipManager;

// Installs finished store downloads: zip archives are unpacked into a
// hidden staging folder beside the installed copies and moved into place
// only when complete; profile packages go to the profile store; other files
// stay as downloaded. Each successful install is recorded in the store
// cache. Archives are handled one after the other.
class KVStoreInstaller : public QObject
{
    Q_OBJECT

public:
    explicit KVStoreInstaller(QObject *parent = nullptr);
    ~KVStoreInstaller() override;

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

    ZipManager *zipManager = nullptr;
    QList<Job> waiting;
    Job current;
};
