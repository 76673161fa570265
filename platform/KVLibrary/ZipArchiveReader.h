#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

// Reads a zip archive with positional reads only (no seeks): the central
// directory once from start to end through one buffer, each entry's data in
// large pieces. Extra fields are looked into only for the ZIP64 sizes an
// entry declares; a record that runs past the end of the file is refused.
// Stored and deflated entries, also with the traditional zip encryption.
class ZipArchiveReader
{
public:
    struct Entry
    {
        QString name;
        quint16 flags = 0;
        quint16 method = 0;
        quint16 dosTime = 0;
        quint32 crc = 0;
        quint32 externalAttributes = 0;
        quint64 compressedSize = 0;
        quint64 uncompressedSize = 0;
        quint64 localHeaderOffset = 0; // in the file, leading bytes counted
    };

    explicit ZipArchiveReader(const QString &path);

    // Opens the file and finds its central directory.
    bool open(QString *error);

    // Records the directory declares.
    quint64 entryCount() const { return m_entryCount; }
    bool atEnd() const { return m_nextIndex >= m_entryCount; }

    // Reads the next directory record.
    bool readNext(Entry *entry, QString *error);

    // Hands the entry's unpacked bytes to sink in pieces; false when the data
    // is damaged, the password wrong (error set) or sink returned false.
    bool extract(const Entry &entry, const QByteArray &password,
                 const std::function<bool(const char *data, qint64 size)> &sink, QString *error);

private:
    // Bytes [position, position + size) of the file through the directory
    // buffer; null when they lie past its end.
    const uchar *directoryBytes(quint64 position, quint64 size);
    bool readAt(quint64 position, char *data, qint64 size);

    QFile m_file;
    quint64 m_size = 0;
    quint64 m_entryCount = 0;
    quint64 m_nextIndex = 0;
    quint64 m_nextRecord = 0;
    quint64 m_leadingBytes = 0;
    QByteArray m_window;
    quint64 m_windowStart = 0;
    QByteArray m_input;
    QByteArray m_output;
};
