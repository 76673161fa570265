#include "KVLibrary/KVWebsocketServer.h"

namespace {
KVWebsocketServer *server = nullptr;
}

KVWebsocketServer *KVWebsocketServer::instance()
{
    if (!server)
        server = new KVWebsocketServer;
    return server;
}

void KVWebsocketServer::release()
{
    delete server;
    server = nullptr;
}
