/*
 * Builds the archive through QuaZip in list order, stopping at the first entry that cannot be
 * opened.
 */
#include "RawArchive.h"

#include <QDir>
#include <QFileInfo>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

bool RawArchive::write(const QString &path, const QList<Entry> &entries)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Entry &entry : entries) {
        QuaZipNewInfo info(entry.name);
        // Unix mode bits belong in the upper half of the attributes: 0x81A4 (a plain file, 0644)
        // becomes 0x81A40000.
        if (entry.unixMode)
            info.externalAttr = entry.unixMode << 16;
        info.extraGlobal = entry.centralExtra;
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, info))
            return false;
        out.write(entry.data);
        out.close();
    }
    zip.close();
    return zip.getZipError() == ZIP_OK;
}
