// The single-instance guard's reading of what a peer sends: the input is the
// byte stream of one peer connected to the primary. It is read once whole
// and once in small pieces of varying size, as a socket may hand it over;
// both readings must give the same frames, the reader never holds more than
// one frame, and a refused peer's bytes are all discarded.
#include "SingleApplication/InstanceFrameReader.h"

#include <QByteArray>
#include <QByteArrayList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The seeds in corpus/instanceframes carry init messages with this name.
const QByteArray kServerName = QByteArrayLiteral("InstanceFramesFuzzServer");

struct Reading
{
    QByteArray results; // H header, I init, M message, R refused
    QByteArrayList messages;
    int refusal = 0;
    bool passedInit = false;
    bool midFrame = false;
    quint32 instanceId = 0;
    quint8 connectionType = 0;

    bool operator==(const Reading &other) const
    {
        return results == other.results && messages == other.messages && refusal == other.refusal
            && passedInit == other.passedInit && midFrame == other.midFrame && instanceId == other.instanceId
            && connectionType == other.connectionType;
    }
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_instanceframes: %s\n", what);
    std::abort();
}

// Feeds the stream in pieces: whole when seed is 0, else 1 to 16 bytes at a
// time in an order drawn from the seed.
Reading readStream(const QByteArray &stream, quint32 seed)
{
    InstanceFrameReader reader(kServerName);
    Reading reading;
    qsizetype pos = 0;
    quint32 state = seed;
    while (pos < stream.size()) {
        qsizetype piece = stream.size() - pos;
        if (seed != 0) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            piece = std::min<qsizetype>(piece, 1 + state % 16);
        }
        QByteArrayView data = QByteArrayView(stream).sliced(pos, piece);
        pos += piece;
        for (;;) {
            const InstanceFrameReader::Result result = reader.read(data);
            if (reader.bufferedBytes() > InstanceFrameReader::kMaxMessageLength)
                fail("more than one frame held");
            if (result == InstanceFrameReader::Result::NeedMore) {
                if (!data.isEmpty())
                    fail("bytes left over while asking for more");
                break;
            }
            reading.results += "?HIMR"[int(result)];
            if (result == InstanceFrameReader::Result::Message) {
                const QByteArray message = reader.takeMessage();
                if (message.size() > InstanceFrameReader::kMaxMessageLength)
                    fail("message longer than the limit");
                reading.messages << message;
            }
            if (result == InstanceFrameReader::Result::Refused) {
                if (!data.isEmpty() || reader.bufferedBytes() != 0)
                    fail("refused peer's bytes kept");
                pos = stream.size();
                break;
            }
        }
    }
    reading.refusal = int(reader.refusal());
    reading.passedInit = reader.passedInit();
    reading.midFrame = reader.midFrame();
    reading.instanceId = reader.record().instanceId;
    reading.connectionType = reader.connectionType();
    if (reading.refusal != 0 && reading.results.right(1) != "R")
        fail("refusal without a refused result");
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stream = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const Reading whole = readStream(stream, 0);
    const Reading pieces = readStream(stream, 0x9e3779b9u ^ quint32(size));
    if (!(whole == pieces))
        fail("the stream read in pieces gives other frames than read whole");
    return 0;
}
