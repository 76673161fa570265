/*
 * Remembers for each group which action UUIDs are new, in memory and in a settings file read at
 * construction. A mark is true until the action is seen and false afterwards; a missing entry
 * counts as not new. New and removed marks are written at once, while seen marks wait for a zero
 * timer or flush.
 */
#include "catalogue-ui/KVPluginMarks.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

KVPluginMarks::KVPluginMarks(const QString &filePath, QObject *parent) : QObject(parent), path(filePath)
{
    read();
}

QString KVPluginMarks::defaultFilePath()
{
    return Utilities::getKeyvaneConfigPath() + QStringLiteral("/PluginsConfig.plist");
}

void KVPluginMarks::read()
{
    if (!QFileInfo::exists(path))
        return;
    QSettings settings(path, QSettings::NativeFormat);
    for (const QString &group : settings.childGroups()) {
        settings.beginGroup(group);
        QHash<QString, bool> &keys = marks[group];
        for (const QString &key : settings.childKeys())
            keys.insert(key, settings.value(key).toBool());
        settings.endGroup();
    }
}

void KVPluginMarks::write()
{
    // Any write covers all marks, so a timer still due then finds nothing pending and skips its
    // own.
    pending = false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::NativeFormat);
    // The file is rebuilt from memory; without clearing it, removed groups would survive there.
    settings.clear();
    for (auto group = marks.cbegin(); group != marks.cend(); ++group) {
        settings.beginGroup(group.key());
        for (auto key = group->cbegin(); key != group->cend(); ++key)
            settings.setValue(key.key(), key.value());
        settings.endGroup();
    }
    settings.sync();
    ++writes;
    if (settings.status() != QSettings::NoError)
        qWarning().noquote() << "Cannot write the action marks" << path;
}

bool KVPluginMarks::isNew(const QString &group, const QString &uuid) const
{
    return marks.value(group).value(uuid, false);
}

bool KVPluginMarks::contains(const QString &group, const QString &uuid) const
{
    const auto found = marks.constFind(group);
    return found != marks.cend() && found->contains(uuid);
}

void KVPluginMarks::markUnseen(const QString &group, const QStringList &uuids)
{
    bool changed = false;
    for (const QString &uuid : uuids) {
        // Known UUIDs are skipped even when their mark is false, so a seen action does not become
        // new again.
        if (uuid.isEmpty() || contains(group, uuid))
            continue;
        marks[group].insert(uuid, true);
        changed = true;
    }
    if (changed)
        write();
}

void KVPluginMarks::markSeen(const QString &group, const QString &uuid)
{
    if (!isNew(group, uuid))
        return;
    marks[group].insert(uuid, false);
    if (pending)
        return;
    // One timer serves all marks made before it fires: ten in a row cause one write.
    pending = true;
    KVClock::singleShot(0, this, [this] {
        if (pending)
            write();
    });
}

void KVPluginMarks::removeGroup(const QString &group)
{
    if (marks.remove(group))
        write();
}

void KVPluginMarks::flush()
{
    if (pending)
        write();
}
