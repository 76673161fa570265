/*
 * Finds a free loopback port through a listener that closes on return.
 */
#include "FreePort.h"

#include <QTcpServer>

quint16 KVTest::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
