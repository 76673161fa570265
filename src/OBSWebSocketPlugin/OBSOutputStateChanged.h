#pragma once

#include <QJsonObject>
#include <QString>

// An output state change, read from the "responseData" of a message text.
class OBSOutputStateChanged
{
public:
    explicit OBSOutputStateChanged(const QString &text);

    bool outputActive() const;
    QString outputState() const;
    QString outputPath() const;

private:
    QJsonObject m_data;
};
