#pragma once

#include <QJsonObject>
#include <QString>

// Taking a received obs-websocket message apart. Both never fail: text that
// is not a JSON object, or lacks the member, gives an empty object.

// The "d" object of a message text.
QJsonObject getMessageData(const QString &message);
// The "responseData" object inside the "d" object of a message text.
QJsonObject getResponseData(const QString &message);
