/*
 * Wraps the JSON object of one input: each getter looks its member up in the held object on every
 * call, and each setter writes the member back into it. No separate fields exist, so members this
 * class does not know survive a round trip through getInputData.
 */
#include "OBSWebSocketPlugin/OBSInput.h"

#include "OBSWebSocketPlugin/OBSJson.h"

OBSInput::OBSInput(const QJsonObject &data) : m_data(data) {}

void OBSInput::setInputData(const QJsonObject &data)
{
    // Replaces everything, including values set one by one before.
    m_data = data;
}

QJsonObject OBSInput::getInputData() const
{
    return m_data;
}

QString OBSInput::inputName() const
{
    // Read through OBSJson, so an absent or wrongly typed member gives an empty default instead of
    // an error.
    return OBSJson::toString(m_data, QStringLiteral("inputName"));
}

QString OBSInput::inputKind() const
{
    return OBSJson::toString(m_data, QStringLiteral("inputKind"));
}

QString OBSInput::unversionedInputKind() const
{
    return OBSJson::toString(m_data, QStringLiteral("unversionedInputKind"));
}

QJsonObject OBSInput::inputSettings() const
{
    return OBSJson::toObject(m_data, QStringLiteral("inputSettings"));
}

QJsonObject OBSInput::defaultInputSettings() const
{
    return OBSJson::toObject(m_data, QStringLiteral("defaultInputSettings"));
}

bool OBSInput::inputMuted() const
{
    return OBSJson::toBool(m_data, QStringLiteral("inputMuted"));
}

void OBSInput::setInputName(const QString & value)
{
    m_data.insert(QStringLiteral("inputName"), value);
}

void OBSInput::setInputKind(const QString & value)
{
    m_data.insert(QStringLiteral("inputKind"), value);
}

void OBSInput::setUnversionedInputKind(const QString & value)
{
    m_data.insert(QStringLiteral("unversionedInputKind"), value);
}

void OBSInput::setInputSettings(const QJsonObject & value)
{
    // Stores the settings object as a whole; it is not merged with the settings held before.
    m_data.insert(QStringLiteral("inputSettings"), value);
}

void OBSInput::setDefaultInputSettings(const QJsonObject & value)
{
    m_data.insert(QStringLiteral("defaultInputSettings"), value);
}

void OBSInput::setInputMuted(bool value)
{
    m_data.insert(QStringLiteral("inputMuted"), value);
}
