/*
 * Cuts a byte stream into length-prefixed frames, one completed step per call. read() collects in
 * m_buffer what the current stage still lacks, then passes the frame to readHeader() or
 * readInit(), or stores it as the message. The stage in m_record runs once through init header and
 * body, then alternates between connected header and body. A violation ends in refuse(), which is
 * final.
 */
#include "SingleApplication/InstanceFrameReader.h"

#include "SingleApplication/SingleApplicationPrivate.h"

#include <QDataStream>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

using Stage = SingleApplicationPrivate::ConnectionStage;

} // namespace

InstanceFrameReader::InstanceFrameReader(const QByteArray &serverName)
    : m_serverName(serverName)
{
}

InstanceFrameReader::Result InstanceFrameReader::read(QByteArrayView &data)
{
    if (m_refusal != Refusal::None) {
        data = QByteArrayView();
        return Result::Refused;
    }

    const bool header = m_record.stage == Stage::StageInitHeader || m_record.stage == Stage::StageConnectedHeader;
    // Takes no byte beyond the current frame; the rest stays in data for the next call. With 5
    // header bytes buffered, at most 3 are taken.
    const qint64 take = std::min<qint64>(data.size(), missingBytes());
    m_buffer.append(data.first(take));
    data = data.sliced(take);
    if (missingBytes() > 0)
        return Result::NeedMore;

    // Empties the buffer before the stage changes, since missingBytes() counts the next frame from
    // the buffer's size.
    const QByteArray frame = std::exchange(m_buffer, QByteArray());
    if (header || m_record.stage == Stage::StageInitBody) {
        const Result result = header ? readHeader(frame) : readInit(frame);
        if (result == Result::Refused)
            data = QByteArrayView();
        return result;
    }
    // Replaces a message not yet taken, so call takeMessage() before reading on.
    m_message = frame;
    m_record.stage = Stage::StageConnectedHeader;
    return Result::Message;
}

InstanceFrameReader::Result InstanceFrameReader::readHeader(const QByteArray &frame)
{
    const qint64 length = qFromBigEndian<qint64>(frame.constData());
    if (length < 0)
        return refuse(Refusal::NegativeLength);
    const bool init = m_record.stage == Stage::StageInitHeader;
    // The limits are inclusive: an init length of 1024 passes, 1025 is refused.
    if (length > (init ? kMaxInitLength : kMaxMessageLength))
        return refuse(Refusal::FrameTooLong);
    m_record.msgLen = length;
    m_record.stage = init ? Stage::StageInitBody : Stage::StageConnectedBody;
    return Result::Header;
}

InstanceFrameReader::Result InstanceFrameReader::readInit(const QByteArray &frame)
{
    QDataStream stream(frame);
    // Fixes the encoding, so that it does not depend on the Qt version in use.
    stream.setVersion(QDataStream::Qt_5_6);
    QByteArray name;
    quint8 connectionType = 0;
    quint32 instanceId = 0;
    quint16 checksum = 0;
    stream >> name >> connectionType >> instanceId >> checksum;

    // The size test must stand before chopped(2), which needs at least two bytes. The checksum
    // covers all but those last two.
    const bool valid = stream.status() == QDataStream::Ok && name == m_serverName && frame.size() >= 2
        && checksum == qChecksum(QByteArrayView(frame).chopped(2));
    if (!valid)
        return refuse(Refusal::InvalidInit);

    m_connectionType = connectionType;
    m_record.instanceId = instanceId;
    m_record.stage = Stage::StageConnectedHeader;
    return Result::Init;
}

InstanceFrameReader::Result InstanceFrameReader::refuse(Refusal refusal)
{
    // The stage stays as it was, so missingBytes() and midFrame() have to test the refusal first,
    // and passedInit() can still be true after a refusal.
    m_refusal = refusal;
    m_buffer.clear();
    return Result::Refused;
}

QByteArray InstanceFrameReader::takeMessage()
{
    return std::exchange(m_message, QByteArray());
}

const char *InstanceFrameReader::refusalText() const
{
    switch (m_refusal) {
    case Refusal::None:
        return "none";
    case Refusal::NegativeLength:
        return "negative frame length";
    case Refusal::FrameTooLong:
        return "announced frame too long";
    case Refusal::InvalidInit:
        return "invalid init message";
    }
    return "unknown";
}

bool InstanceFrameReader::passedInit() const
{
    return m_record.stage == Stage::StageConnectedHeader || m_record.stage == Stage::StageConnectedBody;
}

qint64 InstanceFrameReader::missingBytes() const
{
    if (m_refusal != Refusal::None)
        return 0;
    const bool header = m_record.stage == Stage::StageInitHeader || m_record.stage == Stage::StageConnectedHeader;
    return (header ? kHeaderSize : m_record.msgLen) - m_buffer.size();
}

bool InstanceFrameReader::midFrame() const
{
    if (m_refusal != Refusal::None)
        return false;
    // In a body stage the header is already consumed, so the frame counts as begun even with an
    // empty buffer.
    return !m_buffer.isEmpty() || m_record.stage == Stage::StageInitBody
        || m_record.stage == Stage::StageConnectedBody;
}
