#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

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

    // Removes everything below `folder`, keeping the folder.
    static void empty(const QString &folder);
};
