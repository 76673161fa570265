/*
 * Finds the central directory of a zip file, walks its records and unpacks single entries. open
 * has to succeed first: it sets the file size that the later bounds checks use, the entry count
 * and the position of the first record. readNext then advances through the directory until atEnd,
 * and extract takes an Entry it filled to find and unpack the data. Reads go through readAt, which
 * keeps no file position, so extract may be called between or after directory reads. The buffers
 * are members, so one reader serves one thread at a time.
 */
#include "KVLibrary/ZipArchiveReader.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <unistd.h>

namespace {

// Signatures that start the record kinds, in the byte order u32 gives. A record's fields are used
// only after its signature has matched.
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kDirectoryRecord = 0x02014b50;
constexpr quint32 kEndRecord = 0x06054b50;
constexpr quint32 kZip64EndRecord = 0x06064b50;
constexpr quint32 kZip64Locator = 0x07064b50;
// Sizes of the fixed parts only; names, extra fields and comments come on top.
constexpr quint64 kLocalHeaderSize = 30;
constexpr quint64 kRecordSize = 46;
constexpr quint64 kEndRecordSize = 22;
constexpr quint64 kZip64EndRecordSize = 56;
constexpr quint64 kZip64LocatorSize = 20;
// The directory is read in windows of this size, entry data in the larger chunks below.
constexpr quint64 kWindowSize = 64 * 1024;
constexpr qint64 kChunkSize = 256 * 1024;
constexpr quint16 kEncrypted = 0x0001;
constexpr quint16 kStrongEncryption = 0x0040;
constexpr quint16 kDataDescriptor = 0x0008;
constexpr quint64 kEncryptionHeaderSize = 12;

// Composed byte by byte, so it works at any alignment and on any host byte order: the bytes 34 12
// give 0x1234.
quint16 u16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const uchar *p)
{
    // The bytes are widened first; a uchar would be promoted to int, and a shift by 24 could reach
    // its sign bit.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint64 u64(const uchar *p)
{
    return quint64(u32(p)) | (quint64(u32(p + 4)) << 32);
}

// The traditional zip encryption, deciphering.
class ZipCrypto
{
public:
    // Feeds the password through the key state, so that the object is ready for the first byte of
    // the encryption header.
    explicit ZipCrypto(const QByteArray &password)
        : m_table(get_crc_table())
    {
        for (const char c : password)
            update(uchar(c));
    }

    // Works in place. Each plain byte changes the keys for the next one, so the data has to pass
    // through the same object in file order and once, from the encryption header on.
    void decrypt(char *data, qint64 size)
    {
        for (qint64 i = 0; i < size; ++i) {
            const quint32 temp = (m_keys[2] | 2) & 0xffff;
            const uchar plain = uchar(data[i]) ^ uchar((temp * (temp ^ 1)) >> 8);
            update(plain);
            data[i] = char(plain);
        }
    }

private:
    quint32 crc(quint32 value, uchar byte) const { return quint32(m_table[(value ^ byte) & 0xff]) ^ (value >> 8); }

    void update(uchar byte)
    {
        m_keys[0] = crc(m_keys[0], byte);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * 134775813u + 1;
        m_keys[2] = crc(m_keys[2], uchar(m_keys[1] >> 24));
    }

    const z_crc_t *m_table;
    quint32 m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

} // namespace

ZipArchiveReader::ZipArchiveReader(const QString &path)
    : m_file(path)
{
}

// Fills data completely or fails. The range test subtracts instead of adding, so a huge position
// can not wrap round and pass.
bool ZipArchiveReader::readAt(quint64 position, char *data, qint64 size)
{
    if (size < 0 || quint64(size) > m_size || position > m_size - quint64(size))
        return false;
    qint64 done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked for or be interrupted by a signal. Zero means
        // that the file ended, although m_size promised more.
        const ssize_t got = ::pread(m_file.handle(), data + done, size_t(size - done), off_t(position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// The pointer leads into m_window and holds only until the next call, which may refill the buffer.
// A request larger than the usual window gets one of its own length; near the end of the file the
// window is cut short.
const uchar *ZipArchiveReader::directoryBytes(quint64 position, quint64 size)
{
    if (size > m_size || position > m_size - size)
        return nullptr;
    if (position < m_windowStart || position - m_windowStart + size > quint64(m_window.size())) {
        const quint64 length = std::min(std::max(size, kWindowSize), m_size - position);
        m_window.resize(qsizetype(length));
        if (!readAt(position, m_window.data(), qint64(length))) {
            m_window.clear();
            return nullptr;
        }
        m_windowStart = position;
    }
    return reinterpret_cast<const uchar *>(m_window.constData()) + (position - m_windowStart);
}

bool ZipArchiveReader::open(QString *error)
{
    const QString path = m_file.fileName();
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = QStringLiteral("can not open \"%1\"").arg(path);
        return false;
    }
    m_size = quint64(m_file.size());
    const QString notZip = QStringLiteral("\"%1\" is not a readable zip archive").arg(path);

    // The end record lies in the last 22 bytes plus the longest comment;
    // the one nearest the end counts.
    const quint64 tailSize = std::min(m_size, kEndRecordSize + 0xffff);
    QByteArray tail(qsizetype(tailSize), Qt::Uninitialized);
    if (tailSize < kEndRecordSize || !readAt(m_size - tailSize, tail.data(), qint64(tailSize))) {
        *error = notZip;
        return false;
    }
    const auto *bytes = reinterpret_cast<const uchar *>(tail.constData());
    qint64 found = -1;
    // A file of 100 bytes has a tail of 100, so the search starts at 78, the last place where 22
    // bytes still fit.
    for (qint64 i = qint64(tailSize - kEndRecordSize); i >= 0; --i) {
        if (u32(bytes + i) == kEndRecord) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        *error = notZip;
        return false;
    }
    const uchar *end = bytes + found;
    quint64 recordPosition = m_size - tailSize + quint64(found);
    // Both disk numbers have to be 0, and the entry counts of this disk and of the whole archive
    // equal.
    if (u16(end + 4) != 0 || u16(end + 6) != 0 || u16(end + 8) != u16(end + 10)) {
        *error = QStringLiteral("\"%1\" spans several disks").arg(path);
        return false;
    }
    m_entryCount = u16(end + 10);
    quint64 directorySize = u32(end + 12);
    quint64 directoryOffset = u32(end + 16);

    // A ZIP64 end record, where the locator before the end record names one.
    if (recordPosition >= kZip64LocatorSize) {
        char locator[kZip64LocatorSize];
        const auto *l = reinterpret_cast<const uchar *>(locator);
        char record[kZip64EndRecordSize];
        const auto *r = reinterpret_cast<const uchar *>(record);
        // A missing or mismatching locator is no error; the values of the plain end record then
        // stay.
        if (readAt(recordPosition - kZip64LocatorSize, locator, kZip64LocatorSize) && u32(l) == kZip64Locator
            && readAt(u64(l + 8), record, kZip64EndRecordSize) && u32(r) == kZip64EndRecord) {
            if (u32(r + 16) != 0 || u32(r + 20) != 0 || u64(r + 24) != u64(r + 32)) {
                *error = QStringLiteral("\"%1\" spans several disks").arg(path);
                return false;
            }
            // The directory ends where the ZIP64 record starts, so the calculation below has to
            // count from there.
            recordPosition = u64(l + 8);
            m_entryCount = u64(r + 32);
            directorySize = u64(r + 40);
            directoryOffset = u64(r + 48);
        }
    }
    // Bytes before the archive (a self-extracting stub) shift every offset.
    if (directorySize > recordPosition || directoryOffset > recordPosition - directorySize) {
        *error = notZip;
        return false;
    }
    // With the end record at 1100, a directory of 100 bytes and a stated offset of 900, there are
    // 100 leading bytes and the first record is at 1000.
    m_leadingBytes = recordPosition - directorySize - directoryOffset;
    m_nextRecord = directoryOffset + m_leadingBytes;
    m_nextIndex = 0;
    return true;
}

// Moves m_nextRecord and m_nextIndex and writes *entry only after all checks, so a failed call
// leaves the reader's position as it was.
bool ZipArchiveReader::readNext(Entry *entry, QString *error)
{
    const QString damaged = QStringLiteral("unreadable archive directory");
    const uchar *record = directoryBytes(m_nextRecord, kRecordSize);
    if (atEnd() || !record || u32(record) != kDirectoryRecord) {
        *error = damaged;
        return false;
    }
    const quint64 nameSize = u16(record + 28);
    const quint64 extraSize = u16(record + 30);
    const quint64 commentSize = u16(record + 32);
    const quint64 position = m_nextRecord;
    const quint64 total = kRecordSize + nameSize + extraSize + commentSize;
    if (total > m_size || position > m_size - total) {
        *error = QStringLiteral("archive directory record %1 runs past the end of the file").arg(m_nextIndex);
        return false;
    }
    // The fields are copied out now because the name lookup below may refill the window that
    // record points into.
    Entry read;
    read.flags = u16(record + 8);
    read.method = u16(record + 10);
    read.dosTime = u16(record + 12);
    read.crc = u32(record + 16);
    read.compressedSize = u32(record + 20);
    read.uncompressedSize = u32(record + 24);
    const quint16 disk = u16(record + 34);
    read.externalAttributes = u32(record + 38);
    read.localHeaderOffset = u32(record + 42);

    const uchar *name = directoryBytes(position + kRecordSize, nameSize);
    if (!name) {
        *error = damaged;
        return false;
    }
    read.name = QString::fromUtf8(reinterpret_cast<const char *>(name), qsizetype(nameSize));

    // ZIP64 sizes and offset stand in the extra field's sub-block 0x0001,
    // each only when its own field holds the largest value.
    const bool needsUncompressed = read.uncompressedSize == 0xffffffffu;
    const bool needsCompressed = read.compressedSize == 0xffffffffu;
    const bool needsOffset = read.localHeaderOffset == 0xffffffffu;
    // The values stand in the order uncompressed size, compressed size, offset, without gaps for
    // those not needed: if only the last two are, the compressed size is at field and the offset
    // at field + 8. A disk number of 0xffff also demands the block, though its value is not read.
    if (needsUncompressed || needsCompressed || needsOffset || disk == 0xffff) {
        const uchar *extra = directoryBytes(position + kRecordSize + nameSize, extraSize);
        const uchar *const extraEnd = extra ? extra + extraSize : nullptr;
        bool found = false;
        while (extra && extraEnd - extra >= 4) {
            const quint16 id = u16(extra);
            const quint16 size = u16(extra + 2);
            if (extraEnd - extra - 4 < size)
                break;
            if (id == 0x0001) {
                const uchar *field = extra + 4;
                const uchar *const fieldEnd = field + size;
                found = true;
                for (const auto &[needed, value] : {std::pair{needsUncompressed, &read.uncompressedSize},
                                                    std::pair{needsCompressed, &read.compressedSize},
                                                    std::pair{needsOffset, &read.localHeaderOffset}}) {
                    if (!needed)
                        continue;
                    if (fieldEnd - field < 8) {
                        found = false;
                        break;
                    }
                    *value = u64(field);
                    field += 8;
                }
                break;
            }
            extra += 4 + size;
        }
        if (!found) {
            *error = QStringLiteral("damaged ZIP64 sizes of \"%1\"").arg(read.name);
            return false;
        }
    }
    // Compared before the leading bytes are added, so that the sum stays within m_size.
    if (read.localHeaderOffset > m_size - m_leadingBytes) {
        *error = QStringLiteral("entry \"%1\" lies past the end of the file").arg(read.name);
        return false;
    }
    read.localHeaderOffset += m_leadingBytes;
    m_nextRecord = position + total;
    ++m_nextIndex;
    *entry = read;
    return true;
}

// The sink gets its pieces before the CRC can be checked, so the caller has to discard them when
// this returns false. When the sink itself refuses, *error is left alone for the sink to fill.
bool ZipArchiveReader::extract(const Entry &entry, const QByteArray &password,
                               const std::function<bool(const char *, qint64)> &sink, QString *error)
{
    const QString damaged = QStringLiteral("damaged entry \"%1\"").arg(entry.name);
    if (entry.method != 0 && entry.method != Z_DEFLATED) {
        *error = QStringLiteral("entry \"%1\" is compressed with the unknown method %2").arg(entry.name).arg(entry.method);
        return false;
    }
    const bool encrypted = entry.flags & kEncrypted;
    if (encrypted && (entry.flags & kStrongEncryption)) {
        *error = QStringLiteral("entry \"%1\" is enciphered in an unknown way").arg(entry.name);
        return false;
    }
    if (encrypted && password.isEmpty()) {
        *error = QStringLiteral("entry \"%1\" needs a password").arg(entry.name);
        return false;
    }

    char header[kLocalHeaderSize];
    const auto *h = reinterpret_cast<const uchar *>(header);
    if (!readAt(entry.localHeaderOffset, header, kLocalHeaderSize) || u32(h) != kLocalHeader) {
        *error = damaged;
        return false;
    }
    // The name and extra lengths come from the local header, since they may differ from those in
    // the directory.
    quint64 position = entry.localHeaderOffset + kLocalHeaderSize + u16(h + 26) + u16(h + 28);
    quint64 remaining = entry.compressedSize;
    if (position > m_size || remaining > m_size - position) {
        *error = damaged;
        return false;
    }

    std::unique_ptr<ZipCrypto> crypto;
    if (encrypted) {
        char check[kEncryptionHeaderSize];
        if (remaining < kEncryptionHeaderSize || !readAt(position, check, kEncryptionHeaderSize)) {
            *error = damaged;
            return false;
        }
        // The encryption header counts in compressedSize but is no entry data. Decrypting it also
        // brings the keys to the state that the data needs.
        crypto = std::make_unique<ZipCrypto>(password);
        crypto->decrypt(check, kEncryptionHeaderSize);
        // The last byte is the high byte of the CRC, or of the time when
        // sizes and CRC follow the data.
        const uchar last = uchar(check[kEncryptionHeaderSize - 1]);
        // One matching byte does not prove the password; the size and CRC test at the end decides.
        if (last != uchar(entry.crc >> 24) && !((entry.flags & kDataDescriptor) && last == uchar(entry.dosTime >> 8))) {
            *error = QStringLiteral("wrong password for \"%1\"").arg(entry.name);
            return false;
        }
        position += kEncryptionHeaderSize;
        remaining -= kEncryptionHeaderSize;
    }
    if (entry.method == 0 && remaining != entry.uncompressedSize) {
        *error = damaged;
        return false;
    }

    z_stream stream{};
    const bool deflated = entry.method == Z_DEFLATED;
    // Negative window bits make zlib expect raw deflate data without a zlib header, as zip entries
    // hold it.
    if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        *error = QStringLiteral("can not unpack \"%1\"").arg(entry.name);
        return false;
    }
    // Frees the inflate state on each of the returns below.
    struct StreamEnd
    {
        z_stream *stream;
        bool active;
        ~StreamEnd()
        {
            if (active)
                inflateEnd(stream);
        }
    } streamEnd{&stream, deflated};

    // Buffers as large as the entry needs, kept for the next entries.
    const qint64 inputSize = qint64(std::min<quint64>(remaining, quint64(kChunkSize)));
    // A deflated entry of 100 bytes gets 4096 bytes of output, one of 1 MiB gets 262144. The
    // buffers only grow, so the code below goes by these sizes and not by those of the arrays.
    const qint64 outputSize = deflated ? qint64(std::clamp<quint64>(entry.uncompressedSize, 4096, quint64(kChunkSize))) : 0;
    QByteArray &input = m_input;
    QByteArray &output = m_output;
    if (input.size() < inputSize)
        input.resize(inputSize);
    if (output.size() < outputSize)
        output.resize(outputSize);
    quint64 produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    // Only an entry without any stored bytes skips the loop; a deflated empty file still has
    // compressed bytes to go through.
    bool ended = remaining == 0 && entry.uncompressedSize == 0;
    while (!ended) {
        if (remaining == 0) {
            *error = damaged; // the deflated data ends early
            return false;
        }
        const qint64 size = qint64(std::min<quint64>(remaining, quint64(inputSize)));
        if (!readAt(position, input.data(), size)) {
            *error = damaged;
            return false;
        }
        position += quint64(size);
        remaining -= quint64(size);
        if (crypto)
            crypto->decrypt(input.data(), size);
        if (!deflated) {
            crc = crc32_z(crc, reinterpret_cast<const Bytef *>(input.constData()), size_t(size));
            produced += quint64(size);
            if (!sink(input.constData(), size))
                return false;
            ended = remaining == 0;
            continue;
        }
        stream.next_in = reinterpret_cast<Bytef *>(input.data());
        stream.avail_in = uInt(size);
        do {
            stream.next_out = reinterpret_cast<Bytef *>(output.data());
            stream.avail_out = uInt(outputSize);
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                *error = damaged;
                return false;
            }
            const qint64 got = outputSize - qint64(stream.avail_out);
            if (got > 0) {
                produced += quint64(got);
                // Tested before the sink is called, so the sink gets no bytes beyond the size the
                // entry declares.
                if (produced > entry.uncompressedSize) {
                    *error = QStringLiteral("entry \"%1\" is larger than the archive states").arg(entry.name);
                    return false;
                }
                crc = crc32_z(crc, reinterpret_cast<const Bytef *>(output.constData()), size_t(got));
                if (!sink(output.constData(), got))
                    return false;
            }
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
            // Happens, for instance, when the call before used up the input and filled the output
            // exactly.
            if (result == Z_BUF_ERROR && got == 0)
                break; // wants more input
        } while (stream.avail_out == 0 || stream.avail_in > 0);
    }
    if (produced != entry.uncompressedSize || quint32(crc) != entry.crc) {
        *error = damaged;
        return false;
    }
    return true;
}
