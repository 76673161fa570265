/*
 * Reads performance figures out of a statistics reply. The constructor unpacks the reply text once
 * through getResponseData and keeps the resulting JSON object. The accessors then look up one key
 * apiece through OBSJson, which also decides what an absent or mistyped value turns into.
 */
#include "OBSWebSocketPlugin/OBSStats.h"

#include "OBSWebSocketPlugin/OBSJson.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"

OBSStats::OBSStats(const QString &text) : m_data(getResponseData(text)) {}

double OBSStats::activeFps() const
{
    return OBSJson::toDouble(m_data, QStringLiteral("activeFps"));
}

int OBSStats::renderTotalFrames() const
{
    return OBSJson::toInt(m_data, QStringLiteral("renderTotalFrames"));
}

// A skipped count means something only against its total: 30 skipped of 6000 rendered frames is
// 0.5 %. The output pair below is read the same way.
int OBSStats::renderSkippedFrames() const
{
    return OBSJson::toInt(m_data, QStringLiteral("renderSkippedFrames"));
}

int OBSStats::outputTotalFrames() const
{
    return OBSJson::toInt(m_data, QStringLiteral("outputTotalFrames"));
}

int OBSStats::outputSkippedFrames() const
{
    return OBSJson::toInt(m_data, QStringLiteral("outputSkippedFrames"));
}

double OBSStats::averageFrameRenderTime() const
{
    return OBSJson::toDouble(m_data, QStringLiteral("averageFrameRenderTime"));
}

double OBSStats::cpuUsage() const
{
    return OBSJson::toDouble(m_data, QStringLiteral("cpuUsage"));
}

double OBSStats::memoryUsage() const
{
    return OBSJson::toDouble(m_data, QStringLiteral("memoryUsage"));
}

double OBSStats::availableDiskSpace() const
{
    return OBSJson::toDouble(m_data, QStringLiteral("availableDiskSpace"));
}

int OBSStats::webSocketSessionIncomingMessages() const
{
    return OBSJson::toInt(m_data, QStringLiteral("webSocketSessionIncomingMessages"));
}

int OBSStats::webSocketSessionOutgoingMessages() const
{
    return OBSJson::toInt(m_data, QStringLiteral("webSocketSessionOutgoingMessages"));
}
