#include "SingleApplication/InstanceArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QLatin1String kUrlsKey("urls");

QUrl argumentUrl(const QString &argument, const QString &workingDirectory)
{
    const QFileInfo file(QDir(workingDirectory), argument);
    const QUrl url(argument, QUrl::StrictMode);
    // A scheme of one letter would be a drive, not a link.
    if (!file.exists() && url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(file.absoluteFilePath());
}

} // namespace

QByteArray InstanceArguments::encode(const QStringList &arguments, const QString &workingDirectory)
{
    QJsonArray urls;
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1String("--")))
            continue;
        urls.append(argumentUrl(argument, workingDirectory).toString(QUrl::FullyEncoded));
    }
    if (urls.isEmpty())
        return QByteArray();
    return QJsonDocument(QJsonObject{{kUrlsKey, urls}}).toJson(QJsonDocument::Compact);
}

QList<QUrl> InstanceArguments::decode(const QByteArray &message)
{
    QList<QUrl> result;
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject())
        return result;
    const QJsonArray urls = document.object().value(kUrlsKey).toArray();
    for (const QJsonValue &value : urls) {
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            result.append(url);
    }
    return result;
}
