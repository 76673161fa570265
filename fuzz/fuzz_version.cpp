// The version rule of store packages: the input is two version texts, the
// installed one and the offered one, separated by the first line break.
// No text is newer than itself, and of two texts at most one is newer.
#include "KVFuzz.h"

#include "KVStore/haveNewVersion.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KVFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.indexOf('\n');
    const QString local = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString remote = QString::fromUtf8(split < 0 ? QByteArray() : bytes.mid(split + 1));

    if (haveNewVersion(local, local) || haveNewVersion(remote, remote))
        KVFuzz::fail(QStringLiteral("a version is newer than itself: ") + local + QStringLiteral(" / ") + remote);
    if (haveNewVersion(local, remote) && haveNewVersion(remote, local))
        KVFuzz::fail(QStringLiteral("each version is newer than the other: ") + local + QStringLiteral(" / ") + remote);
    return 0;
}
