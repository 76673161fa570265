#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The new-action marks of the catalogue: per plugin folder (group) and action
// UUID (key), true while the action was not yet seen. The file is read once
// into memory; later reads come from memory and the file is written only
// when a mark changes. A missing key reads as false.
class KVPluginMarks : public QObject
{
    Q_OBJECT

public:
    explicit KVPluginMarks(const QString &filePath, QObject *parent = nullptr);

    // "PluginsConfig.plist" in the configuration folder.
    static QString defaultFilePath();

    QString filePath() const { return path; }

    bool isNew(const QString &group, const QString &uuid) const;
    bool contains(const QString &group, const QString &uuid) const;

    // Stores true for every UUID the group does not hold yet; one write when
    // any was added.
    void markUnseen(const QString &group, const QStringList &uuids);
    // The action was seen: false from now on. The write runs from a
    // zero-delay timer, so that a painter calling this touches no file.
    void markSeen(const QString &group, const QString &uuid);
    // Drops the plugin's group; written at once when it existed.
    void removeGroup(const QString &group);

    // Writes pending changes now.
    void flush();
    // How often the file was written (for the tests and the benchmark).
    int writeCount() const { return writes; }

private:
    void read();
    void write();

    QString path;
    QHash<QString, QHash<QString, bool>> marks;
    bool pending = false;
    int writes = 0;
};
