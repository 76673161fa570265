// Unpacking a 4 MiB package whose central directory records each declare
// 65,535 bytes of extra field (zero sub-blocks), against a plain package of
// the same size and entry count, both through ZipManager.
#include "KVBench.h"

#include "RawArchive.h"

#include "KVLibrary/ZipManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// 64 entries of 64 KiB make the 4 MiB of the plain package; in the crafted one, 64 extra fields of
// 65,535 bytes come to 4,194,240 bytes.
const int kEntries = 64;
const int kRepetitions = 7;

QList<RawArchive::Entry> plainEntries()
{
    QList<RawArchive::Entry> entries;
    // A xorshift generator with a fixed start gives the same bytes in every run, and noise that
    // does not compress, so the package keeps its size. The start must not be 0, which the shifts
    // would leave at 0.
    quint32 state = 2463534242u;
    for (int i = 0; i < kEntries; ++i) {
        QByteArray data(64 * 1024, Qt::Uninitialized);
        for (char &byte : data) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = char(state);
        }
        entries.append({QStringLiteral("Images/key%1.png").arg(i), data});
    }
    return entries;
}

QList<RawArchive::Entry> craftedEntries()
{
    QList<RawArchive::Entry> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.append({QStringLiteral("Images/key%1.png").arg(i), QByteArray(100, 'k'), 0, QByteArray(65535, '\0')});
    return entries;
}

// Milliseconds of one unpack into a fresh folder; negative when it failed.
double unpackMs(const QString &archive, const QString &destination)
{
    QDir(destination).removeRecursively();
    ZipManager zip(ZipManager::LibraryQuaZip);
    QEventLoop loop;
    // Stays false on an error, which also ends the loop, so the two outcomes can be told apart
    // afterwards.
    bool finished = false;
    QObject::connect(&zip, &ZipManager::unPackageFinish, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&zip, &ZipManager::unPackageError, &loop, [&](const QString &message) {
        std::fprintf(stderr, "bench_archive: %s\n", qPrintable(message));
        loop.quit();
    });
    // The time runs until a signal ends the loop. That signal has to arrive while the loop is
    // running, since quit() before exec() has no effect.
    const double ms = KVBench::elapsedMs([&] {
        zip.unPackage(archive, destination, QByteArray(), QString(), false);
        loop.exec();
    });
    // Cleaned up outside the measured time.
    QDir(destination).removeRecursively();
    return finished ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QCoreApplication app(argc, argv);

    QTemporaryDir folder;
    const QString plain = folder.filePath("plain.keyvaneProfile");
    const QString crafted = folder.filePath("crafted.keyvaneProfile");
    if (!RawArchive::write(plain, plainEntries()) || !RawArchive::write(crafted, craftedEntries())) {
        std::fprintf(stderr, "bench_archive: can not write the packages\n");
        return 1;
    }
    std::printf("# plain %lld bytes, crafted %lld bytes, %d entries each\n",
                static_cast<long long>(QFileInfo(plain).size()), static_cast<long long>(QFileInfo(crafted).size()),
                kEntries);

    QList<double> plainTimes;
    QList<double> craftedTimes;
    QList<double> ratios;
    // Eight rounds give seven samples. Both packages are unpacked in each round, so a change in
    // the machine's load touches both alike.
    for (int i = 0; i < kRepetitions + 1; ++i) {
        const double plainMs = unpackMs(plain, folder.filePath("out"));
        const double craftedMs = unpackMs(crafted, folder.filePath("out"));
        // Tested before the warm-up is skipped, so a failure there ends the run too.
        if (plainMs < 0 || craftedMs < 0)
            return 1;
        if (i == 0)
            continue; // warm-up
        plainTimes << plainMs;
        craftedTimes << craftedMs;
        // The ratio is taken within a round: 30 ms against 20 ms gives 1.5. The exit status rests
        // on the median of these, as the two times carry no target.
        ratios << craftedMs / plainMs;
    }
    KVBench::report(QStringLiteral("archive.4MiB.plain"), plainTimes, QStringLiteral("ms"));
    KVBench::report(QStringLiteral("archive.4MiB.crafted"), craftedTimes, QStringLiteral("ms"));
    return KVBench::report(QStringLiteral("archive.crafted_vs_plain"), ratios, QStringLiteral("ratio"),
                           KVBench::Goal::AtMost, 3.0)
               ? 0
               : 1;
}
