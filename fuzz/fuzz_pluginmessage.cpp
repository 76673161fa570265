// Commands a registered plugin sends: the input is one text frame, read as
// the server reads a frame (KVPluginCommandDispatcher::commandOf) and handed
// to the command dispatcher. A command may only reach the server's signals
// for a context the sender owns (its own uuid, or the key context an event
// was sent to it with), and a web address opened on its behalf goes to the
// desktop opener, which here only records it.
// Frames reach the size the server accepts: an input that starts with 0xff
// has every "@" after its second byte widened into a run of characters, so
// that the frame grows to the share of the limit its second byte names. Most
// mutants of such an input lose the two bytes (KVFuzz::mutate).
#include "KVFuzz.h"

#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginCommandDispatcher.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QUrl>
#include <QWebSocket>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const QString kOwnContext = QStringLiteral("OWNED-CONTEXT");
const QString kFolder = QStringLiteral("fuzz.kvPlugin");

QWebSocket *pluginSocket = nullptr;
QString pluginUuid;
KVPluginCommandDispatcher *dispatcher = nullptr;

void checkContext(const QString &context)
{
    if (context != pluginUuid && context != kOwnContext)
        KVFuzz::fail(QStringLiteral("a command reached a context the plugin does not own: %1").arg(context));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KVFuzz::start(argc, argv);
    Utilities::setDesktopOpener([](const QUrl &) { return true; });
    KVPluginManager *manager = KVPluginManager::instance();
    KVPluginServer *server = KVPluginServer::instance();

    const QString folder = Utilities::getKeyvanePluginsPath() + "/" + kFolder;
    pluginSocket = new QWebSocket;
    pluginUuid = manager->getPluginUUID();
    PluginCode code;
    code.pluginUUID = pluginUuid;
    code.pluginName = kFolder;
    code.pluginPath = folder;
    code.codePath = folder + "/plugin.js";
    code.webSocket = pluginSocket;
    manager->setPluginCode(pluginUuid, code);

    dispatcher = new KVPluginCommandDispatcher(server);
    dispatcher->noteContext(folder, kOwnContext);

    const auto contextOnly = [](const QString &context) { checkContext(context); };
    QObject::connect(server, &KVPluginServer::sigSetTitle, [](QString context, QString, int, int) { checkContext(context); });
    QObject::connect(server, &KVPluginServer::sigSetImage, [](QString context, QString, int, int) { checkContext(context); });
    QObject::connect(server, &KVPluginServer::sigShowAlert, contextOnly);
    QObject::connect(server, &KVPluginServer::sigShowOk, contextOnly);
    QObject::connect(server, &KVPluginServer::sigGetSettings, contextOnly);
    QObject::connect(server, &KVPluginServer::sigSetSettings, [](QString context, QJsonObject) { checkContext(context); });
    QObject::connect(server, &KVPluginServer::sigSetState, [](QString context, int) { checkContext(context); });
    QObject::connect(server, &KVPluginServer::sigSendToPlugin,
                     [](QString context, QString, QString, QJsonObject) { checkContext(context); });
    return 0;
}

namespace {

// The frame an input stands for, never beyond the server's limit.
KVFUZZ_NO_COVERAGE QByteArray frameOf(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (input.size() < 2 || uchar(input.at(0)) != 0xff)
        return input;
    const QByteArray body = input.mid(2);
    const qsizetype markers = body.count('@');
    const qsizetype limit = qsizetype(KVPluginServer::maxMessageSize);
    const qsizetype wanted = limit / 256 * (uchar(input.at(1)) + 1);
    if (markers == 0 || wanted <= body.size())
        return body.left(limit);
    const qsizetype run = (wanted - (body.size() - markers)) / markers;
    QByteArray frame;
    frame.reserve(wanted);
    for (const char character : body) {
        if (character == '@')
            frame.append(run, 'A');
        else
            frame.append(character);
    }
    return frame.left(limit);
}

// The plain frame a widened input is made of: the input without its two
// leading bytes.
size_t unwiden(uint8_t *data, size_t size)
{
    if (size < 2 || data[0] != 0xff)
        return size;
    std::memmove(data, data + 2, size - 2);
    return size - 2;
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    return KVFuzz::mutate(data, size, maxSize, seed, unwiden);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray frame = frameOf(data, size);
    if (quint64(frame.size()) > KVPluginServer::maxMessageSize)
        KVFuzz::fail(QStringLiteral("a frame beyond the limit was built"));
    const QString message = QString::fromUtf8(frame);
    const QJsonObject object = KVPluginCommandDispatcher::commandOf(message);
    const QString event = object.value("event").toString();
    if (event == "registerPlugin" || event == "registerPropertyInspector")
        return 0; // registration binds real sockets; the server's tests cover it
    dispatcher->dispatch(pluginSocket, object, message);
    return 0;
}
