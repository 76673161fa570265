// The OBS client's handling of received text frames: the input is one or
// more frames separated by a line "%%". Each frame, stretched by
// KVFuzz::stretch up to the client's receive limit (longer ones never
// arrive, the socket closes), goes to the client as a received text message
// while it has no connection; most mutants of a stretched frame are plain
// again (KVFuzz::mutate). Whatever the text, the client must not crash, must
// emit nothing for a text that is no JSON object with a numeric "op", at
// most one signal for a response, at most two for an event (a stopped
// recording) and exactly one, deferred, for Identified.
#include "KVFuzz.h"

#include "OBSWebSocketPlugin/OBSMessageData.h"
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMetaMethod>

#include <cstddef>
#include <cstdint>

namespace {

// Counts every signal of the client.
class Counter : public QObject
{
    Q_OBJECT

public:
    int count = 0;

public slots:
    void hit() { ++count; }
};

OBSWebSocketClient *client = nullptr;
Counter *counter = nullptr;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void check(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject expected =
        document.object().value(QStringLiteral("d")).toObject().value(QStringLiteral("responseData")).toObject();
    if (getResponseData(text) != expected)
        KVFuzz::fail(QStringLiteral("response data differs from the message's"));

    const QJsonValue op = document.object().value(QStringLiteral("op"));
    int limit = 0;
    int least = 0;
    if (!text.isEmpty() && document.isObject() && op.isDouble()) {
        switch (quint8(op.toInt())) {
        case 2:
            least = limit = 1;
            break;
        case 5:
            limit = 2;
            break;
        case 6:
        case 7:
            limit = 1;
            break;
        default:
            break;
        }
    }
    counter->count = 0;
    QMetaObject::invokeMethod(client, "onTextMessage", Qt::DirectConnection, Q_ARG(QString, text));
    QCoreApplication::sendPostedEvents();
    if (counter->count > limit || counter->count < least)
        KVFuzz::fail(QStringLiteral("%1 signals for a frame allowing %2 to %3: %4")
                         .arg(counter->count)
                         .arg(least)
                         .arg(limit)
                         .arg(text.left(200)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KVFuzz::start(argc, argv);
    qInstallMessageHandler(quiet);
    client = new OBSWebSocketClient();
    counter = new Counter();
    const QMetaObject *meta = client->metaObject();
    const QMetaMethod hit = counter->metaObject()->method(counter->metaObject()->indexOfSlot("hit()"));
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            QObject::connect(client, meta->method(i), counter, hit);
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    return KVFuzz::mutate(data, size, maxSize, seed, KVFuzz::unstretch);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype from = 0;
    while (from <= input.size()) {
        qsizetype end = input.indexOf("\n%%\n", from);
        if (end < 0)
            end = input.size();
        const QByteArray text = KVFuzz::stretch(input.mid(from, end - from), OBSWebSocketClient::MaxIncomingMessageSize);
        if (text.size() <= OBSWebSocketClient::MaxIncomingMessageSize)
            check(QString::fromUtf8(text));
        from = end + 4;
    }
    return 0;
}

#include "fuzz_obsframes.moc"
