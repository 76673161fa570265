// File downloads over loopback: a 64 MiB file fetched with one GET and in
// eight ranged parts, from a local HTTP server in the same process.
#include "KVBench.h"

#include "HttpPeer.h"

#include "download/Downloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const qint64 kSize = 64 * 1024 * 1024;
const int kRepetitions = 5;

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QCoreApplication app(argc, argv);

    HttpPeer peer;
    QByteArray body(kSize, Qt::Uninitialized);
    // Each byte depends on its position: a pattern of 256 bytes that moves up by one every 4096,
    // so byte 0 is 0 and byte 4096 is 1.
    for (qint64 i = 0; i < kSize; ++i)
        body[i] = char((i * 131 + (i >> 12)) & 0xff);
    peer.setBody("/file.bin", body);
    QTemporaryDir folder;
    const QString target = folder.filePath("file.bin");

    bool ok = true;
    for (const int parts : {1, 8}) {
        QList<double> throughput;
        for (int i = 0; i < kRepetitions + 1; ++i) {
            // An old file of the right size would let a failed download pass the check below.
            QFile::remove(target);
            Downloader downloader;
            // Timed up to its return and checked right after, so the call has to complete the file
            // before it returns.
            const double ms = KVBench::elapsedMs([&] { downloader.readyToDownload(peer.url("/file.bin"), target, parts); });
            if (QFileInfo(target).size() != kSize) {
                std::fprintf(stderr, "bench_download: %d part(s) gave %lld bytes\n", parts,
                             static_cast<long long>(QFileInfo(target).size()));
                ok = false;
                break;
            }
            // Round 0 is the warm-up. 64 MiB in 80 ms gives 800 MiB/s.
            if (i > 0)
                throughput << (kSize / (1024.0 * 1024.0)) / (ms / 1000.0);
        }
        // The line is printed for both part counts, and an earlier failure stays in ok.
        ok = KVBench::report(QStringLiteral("download.64MiB.parts_%1").arg(parts), throughput,
                             QStringLiteral("MiB/s")) && ok;
    }
    return ok ? 0 : 1;
}
