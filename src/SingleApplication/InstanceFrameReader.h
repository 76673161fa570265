#pragma once

#include "SingleApplication/ConnectionRecord.h"

#include <QByteArray>
#include <QByteArrayView>

// Reads the stream one peer sends to the primary instance: every frame is
// announced by an 8-byte big-endian length, the first frame is the init
// message, the frames after it are user messages. The reader holds at most
// one frame: a length above the limit of its stage is refused before any of
// the frame is taken.
class InstanceFrameReader
{
public:
    static constexpr qint64 kHeaderSize = 8;
    static constexpr qint64 kMaxInitLength = 1024;
    static constexpr qint64 kMaxMessageLength = 64 * 1024;

    enum class Result {
        NeedMore, // every given byte is taken, the current frame is not complete
        Header,   // a header was read (to be acknowledged)
        Init,     // a valid init message was read (to be acknowledged)
        Message,  // a user message was read (to be acknowledged)
        Refused,  // the peer broke the protocol: drop it (this and all later bytes are discarded)
    };

    enum class Refusal {
        None,
        NegativeLength,
        FrameTooLong,
        InvalidInit,
    };

    explicit InstanceFrameReader(const QByteArray &serverName = QByteArray());

    // Takes bytes from the front of data (advancing it) up to the end of the
    // current frame and tells what they completed. A frame of length zero
    // completes without bytes, so call again until NeedMore.
    Result read(QByteArrayView &data);

    // Stage, announced length and instance id of the peer.
    const ConnectionRecord &record() const { return m_record; }
    // Connection type of the init message.
    quint8 connectionType() const { return m_connectionType; }
    // The user message of the last Message result.
    QByteArray takeMessage();

    Refusal refusal() const { return m_refusal; }
    // A short English text for the log.
    const char *refusalText() const;

    bool passedInit() const;
    // A header or a body was begun and is not complete.
    bool midFrame() const;
    qint64 bufferedBytes() const { return m_buffer.size(); }
    // Bytes still missing from the current frame; 0 once refused.
    qint64 missingBytes() const;

private:
    Result refuse(Refusal refusal);
    Result readHeader(const QByteArray &frame);
    Result readInit(const QByteArray &frame);

    QByteArray m_serverName;
    ConnectionRecord m_record;
    QByteArray m_buffer;
    QByteArray m_message;
    quint8 m_connectionType = 0;
    Refusal m_refusal = Refusal::None;
};
