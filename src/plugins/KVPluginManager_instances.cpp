#include "plugins/KVPluginManager.h"

#include <QMutexLocker>

PluginCode KVPluginManager::getPluginCode(const QString &pluginUUID)
{
    QMutexLocker lock(&releaseMutex);
    return pluginCodes.value(pluginUUID);
}

bool KVPluginManager::setPluginCode(const QString &pluginUUID, PluginCode code)
{
    if (pluginUUID.isEmpty())
        return false;
    QMutexLocker lock(&releaseMutex);
    pluginCodes.insert(pluginUUID, code);
    return true;
}
