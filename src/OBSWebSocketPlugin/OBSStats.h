/*
 * Holds one reply's performance figures as a snapshot: they are read on demand from the stored
 * JSON object, so fresh figures need a new object.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// Performance figures of the statistics reply.
class OBSStats
{
public:
    explicit OBSStats(const QString &text);

    double activeFps() const;
    int renderTotalFrames() const;
    int renderSkippedFrames() const;
    int outputTotalFrames() const;
    int outputSkippedFrames() const;
    double averageFrameRenderTime() const;
    double cpuUsage() const;
    double memoryUsage() const;
    double availableDiskSpace() const;
    int webSocketSessionIncomingMessages() const;
    int webSocketSessionOutgoingMessages() const;

private:
    QJsonObject m_data;
};
