/*
 * Works out the name a store item is downloaded and filed under, turning down unusable ones.
 */
#include "KVStore/KVStoreDownloadItem.h"

#include <QFileInfo>
#include <QUrl>

namespace {

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

} // namespace

QString KVStoreDownloadItem::itemName() const
{
    return QFileInfo(urlFileName).completeBaseName();
}

bool KVStoreDownloadItem::isUsableFileName(const QString &fileName)
{
    // The base name is checked too: "..zip" passes as a name but leaves ".", which would make the
    // item's folder the store folder itself.
    return isPlainName(fileName) && isPlainName(QFileInfo(fileName).completeBaseName());
}

QString KVStoreDownloadItem::fileNameOfUrl(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (!parsed.isValid())
        return QString();
    const QString name = QFileInfo(parsed.path(QUrl::FullyDecoded)).fileName();
    return isUsableFileName(name) ? name : QString();
}
