/*
 * Packs start arguments into a compact JSON object with a list of URLs and unpacks it again.
 * encode() converts each argument through argumentUrl() and adds up the size as it goes, to stay
 * within the frame reader's limit; decode() takes any bytes and keeps only valid URLs.
 */
#include "SingleApplication/InstanceArguments.h"

#include "SingleApplication/InstanceFrameReader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QLatin1String kUrlsKey("urls");

QUrl argumentUrl(const QString &argument, const QString &workingDirectory)
{
    // Relative paths are resolved against the given directory, and an existing file wins over a
    // reading as a link.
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
    // {"urls":[]} and, per URL, its quotes and a comma (encoded URLs need
    // no escapes in JSON).
    qint64 size = 11;
    int left = 0;
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1String("--")))
            continue;
        const QString url = argumentUrl(argument, workingDirectory).toString(QUrl::FullyEncoded);
        // Once one argument is left out, all later ones are too, so the message holds an unbroken
        // beginning of the list. A URL of 20 characters adds 23.
        if (left > 0 || size + url.size() + 3 > InstanceFrameReader::kMaxMessageLength) {
            ++left;
            continue;
        }
        size += url.size() + 3;
        urls.append(url);
    }
    if (left > 0)
        qWarning("SingleApplication: %d arguments not handed over: the message would be too long.", left);
    if (urls.isEmpty())
        return QByteArray();
    const QByteArray message = QJsonDocument(QJsonObject{{kUrlsKey, urls}}).toJson(QJsonDocument::Compact);
    // The sum above is an estimate; the real byte count decides.
    return message.size() <= InstanceFrameReader::kMaxMessageLength ? message : QByteArray();
}

QList<QUrl> InstanceArguments::decode(const QByteArray &message)
{
    QList<QUrl> result;
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject())
        return result;
    const QJsonArray urls = document.object().value(kUrlsKey).toArray();
    for (const QJsonValue &value : urls) {
        // An entry that is not a string becomes an empty URL and is dropped below.
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            result.append(url);
    }
    return result;
}
