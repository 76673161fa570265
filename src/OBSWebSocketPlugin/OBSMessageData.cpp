/*
 * Parses a message text and steps down into its nested objects.
 */
#include "OBSWebSocketPlugin/OBSMessageData.h"

#include <QJsonDocument>

#include <exception>

QJsonObject getMessageData(const QString &message)
{
    try {
        const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
        // Text that does not parse gives a null document, whose object is empty, so the chain
        // needs no checks between its steps.
        return document.object().value(QStringLiteral("d")).toObject();
    } catch (const std::exception &) {
        return QJsonObject();
    }
}

QJsonObject getResponseData(const QString &message)
{
    return getMessageData(message).value(QStringLiteral("responseData")).toObject();
}
