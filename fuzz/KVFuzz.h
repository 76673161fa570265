#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// Keeps a function out of the coverage the fuzzer steers by: how an input
// is widened into a frame is no behaviour of the program, and counting its
// loops would make every new width look like a discovery.
#define KVFUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))

// Shared by the fuzz targets: a sandbox folder that stands in for the home
// folder, the application object, and the checks that nothing was written
// where it should not have been.
class KVFuzz
{
public:
    // Makes the sandbox, points HOME, the XDG locations and TMPDIR into it,
    // picks the offscreen platform, sets the program's identity and creates
    // the application object. Call once, from LLVMFuzzerInitialize.
    static void start(int *argc, char ***argv);

    // The sandbox folder.
    static QString sandbox();

    // Every entry below root (hidden ones too): folders, links with their
    // targets, files with size and modification time; leaves out the
    // folders in `skip` and all below them.
    static QMap<QString, QString> snapshot(const QString &root, const QStringList &skip = {});

    // Ends the run with a report when `after` differs from `before`.
    static void expectUnchanged(const QMap<QString, QString> &before, const QMap<QString, QString> &after,
                                const char *what);

    // Ends the run with a report (a finding for the fuzzer).
    [[noreturn]] static void fail(const QString &message);

    // Frames up to a receive limit from a short input: "%%x<n>\n" followed by
    // "<prefix>@@<unit>@@<suffix>" stands for the prefix, the unit n times
    // and the suffix; any other input is itself. The result is cut at
    // limit + 1 bytes, so a caller sees that it lies above the limit.
    static QByteArray stretch(const QByteArray &input, qint64 limit);

    // The mutation of the targets whose inputs may stand for frames widened
    // up to a receive limit: libFuzzer's own, after which, 15 times in 16,
    // `unwiden` turns a widened mutant into the plain input it is made of.
    // A widened frame costs thousands of times a plain one and the default
    // mutations keep an input widened; left alone, the fuzzer spends nearly
    // all its time on widened frames. Call from LLVMFuzzerCustomMutator.
    static size_t mutate(uint8_t *data, size_t size, size_t maxSize, unsigned int seed,
                         size_t (*unwiden)(uint8_t *data, size_t size));

    // `unwiden` for inputs read with stretch(): drops the "%%x<n>" line at
    // the start of the input and after each line "%%".
    static size_t unstretch(uint8_t *data, size_t size);

    // The names of what the folder holds, hidden ones too, sorted.
    static QStringList entries(const QString &folder);

    // Removes everything below `folder`, keeping the folder.
    static void empty(const QString &folder);

    // Removes the file, link or folder with everything below it.
    static void remove(const QString &path);

    // Writes the file whole, making its folders; a failure ends the run.
    static void writeFile(const QString &path, const QByteArray &content);

    // The file's bytes; empty when it can not be read.
    static QByteArray readFile(const QString &path);
};
