#pragma once

#include <QtGlobal>

#include <cstddef>

// The shared memory block of the single-instance guard (native byte order,
// shared only between processes of one machine).
struct InstanceBlock
{
    quint8 primary;          // 1 while a primary runs
    quint8 padding1[3];
    quint32 secondary;       // secondary instances started so far
    qint64 primaryPid;       // -1 when none
    char primaryUser[128];   // UTF-8, NUL-terminated
    quint16 checksum;        // CRC-16 (ISO 3309) over the bytes before it
    quint8 padding2[6];
};

static_assert(offsetof(InstanceBlock, secondary) == 4, "block layout");
static_assert(offsetof(InstanceBlock, primaryPid) == 8, "block layout");
static_assert(offsetof(InstanceBlock, primaryUser) == 16, "block layout");
static_assert(offsetof(InstanceBlock, checksum) == 144, "block layout");
static_assert(sizeof(InstanceBlock) == 152, "block layout");
