// Frames the store page sends over its WebSocket: the input is one text
// frame (stretched by KVFuzz::stretch up to the bridge's receive limit;
// longer ones never arrive, the socket closes), handed to the bridge server
// as a received message and on to the page bridge, with every question
// answered Ok; most mutants of a stretched frame are plain again
// (KVFuzz::mutate). Whatever a frame names, the store folders themselves
// stay, and nothing beside or outside them changes; only what lies inside a
// store folder may be replaced or removed.
#include "KVFuzz.h"

#include "KVCommon/src/Utilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVStore/KVStoreBridgeServer.h"
#include "KVStore/KVStorePageBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

KVStorePageBridge *bridge = nullptr;
QStringList storeFolders;
QString keptFile;
QMap<QString, QString> outside;

QStringList storeFolderPaths()
{
    return {Utilities::getKeyvanePluginsPath(), Utilities::getKeyvaneIconsPath(), Utilities::getKeyvaneProfilePath(),
            Utilities::getKeyvaneAudioPath(), Utilities::getKeyvaneStoreCachePath()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KVFuzz::start(argc, argv);
    Utilities::setDesktopOpener([](const QUrl &) { return true; });
    storeFolders = storeFolderPaths();
    for (const QString &folder : std::as_const(storeFolders))
        QDir().mkpath(folder);
    // Something of the user's beside the store folders that no frame may touch.
    keptFile = Utilities::getAppDataLocation() + "/kept/kept.txt";
    QDir().mkpath(QFileInfo(keptFile).absolutePath());
    QFile file(keptFile);
    if (file.open(QIODevice::WriteOnly))
        file.write("kept");
    file.close();
    bridge = new KVStorePageBridge(0);
    outside = KVFuzz::snapshot(KVFuzz::sandbox(), {Utilities::getAppDataLocation(), QDir::tempPath()});
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    return KVFuzz::mutate(data, size, maxSize, seed, KVFuzz::unstretch);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = KVFuzz::stretch(QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                                     qsizetype(size)),
                                             KVStoreBridgeServer::MaxIncomingMessageSize);
    if (bytes.size() > KVStoreBridgeServer::MaxIncomingMessageSize)
        return -1;
    const QString frame = QString::fromUtf8(bytes);
    PlatformSimulation *simulation = PlatformSimulation::instance();
    for (int i = 0; i < 4; ++i)
        simulation->queueMessageBoxAnswer(QMessageBox::Ok);
    QMetaObject::invokeMethod(bridge->server(), "onMessageReceived", Qt::DirectConnection, Q_ARG(QString, frame));
    QCoreApplication::processEvents();
    simulation->reset();

    for (const QString &folder : std::as_const(storeFolders)) {
        if (!QFileInfo(folder).isDir())
            KVFuzz::fail(QStringLiteral("a frame removed the store folder %1").arg(folder));
    }
    if (!QFileInfo::exists(keptFile))
        KVFuzz::fail(QStringLiteral("a frame removed a file beside the store folders"));
    KVFuzz::expectUnchanged(outside,
                            KVFuzz::snapshot(KVFuzz::sandbox(), {Utilities::getAppDataLocation(), QDir::tempPath()}),
                            "outside the data folder");
    return 0;
}
