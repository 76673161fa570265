#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes zip archives entry by entry with names taken as they are, so tests
// can build archives that a well-behaved packer never makes.
class RawArchive
{
public:
    struct Entry
    {
        QString name;
        QByteArray data;
        quint32 unixMode = 0; // type and permission bits, 0 for none
        QByteArray centralExtra = {}; // extra field of its central directory record
    };

    // Creates the archive's folder when missing.
    static bool write(const QString &path, const QList<Entry> &entries);
};
