#pragma once

#include <QtGlobal>

// State of one socket accepted by the primary instance.
struct ConnectionRecord
{
    qint64 msgLen = 0;
    quint32 instanceId = 0;
    quint8 stage = 0;
};
