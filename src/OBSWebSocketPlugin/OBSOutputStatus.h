/*
 * Declares a value type over one JSON object, so copies are independent and no member needs
 * releasing.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// The state of the stream or the record output, from its status reply.
class OBSOutputStatus
{
public:
    // Expects a whole message text; without one the object starts empty and each getter gives its
    // default.
    explicit OBSOutputStatus(const QString &text = QString());

    // Swaps in a new status, discarding what the setters below wrote.
    void setOutputStatus(const QJsonObject &data);

    bool outputActive() const;
    bool outputPaused() const;
    bool outputReconnecting() const;
    QString outputPath() const;
    QString outputTimecode() const;
    int outputDuration() const;
    double outputCongestion() const;
    int outputBytes() const;
    int outputSkippedFrames() const;
    int outputTotalFrames() const;

    // The setters serve to update a held status in place, member by member.
    void setOutputActive(bool value);
    void setOutputPaused(bool value);
    void setOutputReconnecting(bool value);
    void setOutputPath(const QString & value);
    void setOutputTimecode(const QString & value);
    void setOutputDuration(int value);
    void setOutputCongestion(double value);
    void setOutputBytes(int value);
    void setOutputSkippedFrames(int value);
    void setOutputTotalFrames(int value);

private:
    QJsonObject m_data;
};
