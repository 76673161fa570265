/*
 * Holds the status of an output as the JSON object it came in and reads or writes single members
 * of it on demand. The object comes from a message text in the constructor, or ready-made through
 * setOutputStatus; the setters change only this copy and send nothing.
 */
#include "OBSWebSocketPlugin/OBSOutputStatus.h"

#include "OBSWebSocketPlugin/OBSJson.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"

OBSOutputStatus::OBSOutputStatus(const QString &text) : m_data(getResponseData(text)) {}

void OBSOutputStatus::setOutputStatus(const QJsonObject &data)
{
    // Takes the response object itself, not a whole message: the nested levels are not unwrapped
    // here as they are in the constructor. Members missing from data fall back to their defaults
    // rather than keeping earlier values.
    m_data = data;
}

bool OBSOutputStatus::outputActive() const
{
    // False both when the member says so and when no status has been read yet.
    return OBSJson::toBool(m_data, QStringLiteral("outputActive"));
}

bool OBSOutputStatus::outputPaused() const
{
    return OBSJson::toBool(m_data, QStringLiteral("outputPaused"));
}

bool OBSOutputStatus::outputReconnecting() const
{
    return OBSJson::toBool(m_data, QStringLiteral("outputReconnecting"));
}

QString OBSOutputStatus::outputPath() const
{
    return OBSJson::toString(m_data, QStringLiteral("outputPath"));
}

QString OBSOutputStatus::outputTimecode() const
{
    // Kept as the text received; it is not parsed or checked.
    return OBSJson::toString(m_data, QStringLiteral("outputTimecode"));
}

int OBSOutputStatus::outputDuration() const
{
    // A number with a fraction reads as 0, since toInt does not round.
    return OBSJson::toInt(m_data, QStringLiteral("outputDuration"));
}

double OBSOutputStatus::outputCongestion() const
{
    // Read as a double, so fractions are kept, unlike in the integer getters.
    return OBSJson::toDouble(m_data, QStringLiteral("outputCongestion"));
}

int OBSOutputStatus::outputBytes() const
{
    return OBSJson::toInt(m_data, QStringLiteral("outputBytes"));
}

int OBSOutputStatus::outputSkippedFrames() const
{
    return OBSJson::toInt(m_data, QStringLiteral("outputSkippedFrames"));
}

int OBSOutputStatus::outputTotalFrames() const
{
    return OBSJson::toInt(m_data, QStringLiteral("outputTotalFrames"));
}

void OBSOutputStatus::setOutputActive(bool value)
{
    // insert overwrites a member of the same name, so repeated calls leave one value.
    m_data.insert(QStringLiteral("outputActive"), value);
}

void OBSOutputStatus::setOutputPaused(bool value)
{
    m_data.insert(QStringLiteral("outputPaused"), value);
}

void OBSOutputStatus::setOutputReconnecting(bool value)
{
    m_data.insert(QStringLiteral("outputReconnecting"), value);
}

void OBSOutputStatus::setOutputPath(const QString & value)
{
    m_data.insert(QStringLiteral("outputPath"), value);
}

void OBSOutputStatus::setOutputTimecode(const QString & value)
{
    // Stored independently of the duration; setting one does not adjust the other.
    m_data.insert(QStringLiteral("outputTimecode"), value);
}

void OBSOutputStatus::setOutputDuration(int value)
{
    m_data.insert(QStringLiteral("outputDuration"), value);
}

void OBSOutputStatus::setOutputCongestion(double value)
{
    m_data.insert(QStringLiteral("outputCongestion"), value);
}

void OBSOutputStatus::setOutputBytes(int value)
{
    m_data.insert(QStringLiteral("outputBytes"), value);
}

void OBSOutputStatus::setOutputSkippedFrames(int value)
{
    m_data.insert(QStringLiteral("outputSkippedFrames"), value);
}

void OBSOutputStatus::setOutputTotalFrames(int value)
{
    m_data.insert(QStringLiteral("outputTotalFrames"), value);
}
