#pragma once

#include <QObject>
#include <QString>

class QDir;
class ZipManager;

// Installs a plugin given as a folder ending ".kvPlugin" or an archive
// ending ".kvPlugin.zip" into the installed-plugins folder, records it in the
// store cache for the current device and announces it.
class KVPluginImporter : public QObject
{
    Q_OBJECT
public:
    explicit KVPluginImporter(QObject *parent = nullptr);

    // An existing ".kvPlugin.zip" file or an existing ".kvPlugin" folder
    // (a trailing "/" allowed).
    static bool qualifies(const QString &path);

    // Folder imports end within the call; archives when unpacked.
    void importPlugin(const QString &path);

    // Moves one file into a folder (created when missing).
    static bool CutFileToDirectory(const QString &filePath, const QString &targetDir);
    // Moves every file of a folder into its "backup" sub-folder.
    static void traverseDirectoryAndCutFile(const QDir &dir);

signals:
    // The plugin's folder name and the folder that holds it.
    void sigLoadPlugin(QString pluginName, QString pluginPath);
    // An archive import has ended, installed or not.
    void sigArchiveDone();

private:
    void importFolder(const QString &path, const QString &name);
    void importArchive(const QString &path, const QString &name);
    void archiveUnpacked(ZipManager *zip, const QString &staging, const QString &target,
                         const QString &topFolderPath, const QString &topFolderName);
    static bool askReplace();
};
