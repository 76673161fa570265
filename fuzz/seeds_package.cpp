// Writes the seed packages of fuzz_package into the folder it is given.
#include "RawArchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <utility>

namespace {

// One id shared by three places: the page list of each manifest, the ProfileUUID of the folder
// action and the entry path in the "profile" seed. They have to match for the folder action to
// lead to the packed sub profile.
const QString kSub = QStringLiteral("FUZZSUB1-0000-0000-0000-000000000001.kvProfile");

QByteArray manifest(const QJsonObject &actions, const QString &name)
{
    return QJsonDocument(QJsonObject{{"Actions", actions},
                                     {"DeviceModel", "20GBA9901"},
                                     {"DeviceUUID", "RASTEL"},
                                     {"Name", name},
                                     {"Pages", QJsonObject{{"Current", ""}, {"Pages", QJsonArray{"", kSub}}}},
                                     {"Version", "1.0"}})
        .toJson(QJsonDocument::Compact);
}

// Points to kSub. Of the seeds that carry this action, only "profile" also packs the manifest of
// that sub profile; in the others the reference leads to nothing in the package.
QJsonObject folderAction()
{
    return QJsonObject{{"UUID", "com.brightwell.keyvane.profile.openchild"},
                       {"Settings", QJsonObject{{"ProfileUUID", kSub}}},
                       {"States", QJsonArray{QJsonObject{{"TitleShow", "true"}, {"FSize", "9"}}}}};
}

// The CRC-32 that ZIP uses, bit by bit with the low bit first. Empty data gives 0, and the text
// "123456789" gives 0xcbf43926.
quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        // Without the cast a byte such as 0x89 could be sign-extended where char is signed and
        // would disturb the upper 24 bits.
        crc ^= uchar(c);
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends the low `size` bytes of `value`, lowest first, as ZIP stores its numbers: 0x04034b50 in
// 4 bytes becomes 50 4b 03 04. Higher bytes are dropped.
void put(QByteArray *bytes, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes->append(char((value >> (8 * i)) & 0xff));
}

// One stored entry whose directory record keeps its sizes and offset in a
// ZIP64 extra sub-block (after another sub-block), with the ZIP64 end record.
QByteArray zip64Package(const QString &name, const QByteArray &data)
{
    const QByteArray fileName = name.toUtf8();
    const quint32 crc = crc32Of(data);
    QByteArray bytes;
    put(&bytes, 0x04034b50, 4);
    // Version needed 45 (4.5, the first with ZIP64), flags, method 0 (stored), time and date.
    for (const auto &[value, size] : {std::pair{45, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}})
        put(&bytes, quint64(value), size);
    put(&bytes, crc, 4);
    // The local header has the real sizes; only the directory record defers to ZIP64. Both are
    // equal because the data is stored uncompressed.
    put(&bytes, quint64(data.size()), 4);
    put(&bytes, quint64(data.size()), 4);
    put(&bytes, quint64(fileName.size()), 2);
    put(&bytes, 0, 2);
    bytes += fileName + data;

    // Taken before the directory record is appended: 30 header bytes, the name and the data. For
    // "manifest.json" that is 43 plus the data size.
    const quint64 directory = quint64(bytes.size());
    QByteArray extra;
    // A sub-block with one data byte. A reader has to step over it by its length to find the ZIP64
    // block 0x0001.
    put(&extra, 0x5455, 2);
    put(&extra, 1, 2);
    put(&extra, 0, 1);
    put(&extra, 0x0001, 2);
    // 24 bytes are three 8-byte values in fixed order: original size, stored size and local header
    // offset, which is 0 for the first entry.
    put(&extra, 24, 2);
    put(&extra, quint64(data.size()), 8);
    put(&extra, quint64(data.size()), 8);
    put(&extra, 0, 8);
    put(&bytes, 0x02014b50, 4);
    for (const auto &[value, size] : {std::pair{0x031e, 2}, {45, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}})
        put(&bytes, quint64(value), size);
    put(&bytes, crc, 4);
    // All ones in a 32-bit size, and in the offset below, means that the value stands in the ZIP64
    // sub-block.
    put(&bytes, 0xffffffff, 4);
    put(&bytes, 0xffffffff, 4);
    put(&bytes, quint64(fileName.size()), 2);
    put(&bytes, quint64(extra.size()), 2);
    for (const auto &[value, size] : {std::pair{0, 2}, {0, 2}, {0, 2}, {0, 4}})
        put(&bytes, quint64(value), size);
    put(&bytes, 0xffffffff, 4);
    bytes += fileName + extra;

    // Measured before the end record is added, so it covers the directory record alone. `end64` is
    // where the ZIP64 end record starts, and the locator after it repeats that offset.
    const quint64 directorySize = quint64(bytes.size()) - directory;
    const quint64 end64 = quint64(bytes.size());
    put(&bytes, 0x06064b50, 4);
    // Counts the bytes after this field: 2 + 2 + 4 + 4 + 8 + 8 + 8 + 8 = 44. It has to change with
    // the fields below.
    put(&bytes, 44, 8);
    put(&bytes, 45, 2);
    put(&bytes, 45, 2);
    put(&bytes, 0, 4);
    put(&bytes, 0, 4);
    put(&bytes, 1, 8);
    put(&bytes, 1, 8);
    put(&bytes, directorySize, 8);
    put(&bytes, directory, 8);
    put(&bytes, 0x07064b50, 4);
    put(&bytes, 0, 4);
    put(&bytes, end64, 8);
    put(&bytes, 1, 4);
    put(&bytes, 0x06054b50, 4);
    // Entry counts of 0xffff, like the size and offset after them, send the reader to the ZIP64
    // end record.
    for (const auto &[value, size] : {std::pair{0, 2}, {0, 2}, {0xffff, 2}, {0xffff, 2}})
        put(&bytes, quint64(value), size);
    put(&bytes, 0xffffffff, 4);
    put(&bytes, 0xffffffff, 4);
    put(&bytes, 0, 2);
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_package <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QByteArray main = manifest(QJsonObject{{"0,0", folderAction()}}, "Work");
    const QByteArray sub = manifest(QJsonObject{}, "Sub");
    // Just the eight-byte PNG signature, with no image data behind it.
    const QByteArray picture("\x89PNG\r\n\x1a\n", 8);

    // The third value of an entry is a Unix mode in octal: 040755 is a folder, 0120777 a symbolic
    // link whose data is its target.
    const QList<QPair<QString, QList<RawArchive::Entry>>> seeds = {
        {"profile",
         {{"manifest.json", main},
          {"Images/", {}, 040755},
          {"Images/KEY.png", picture},
          {"profiles/" + kSub + "/manifest.json", sub}}},
        {"one-folder", {{"Work.kvProfile/manifest.json", main}}},
        {"no-manifest", {{"Images/KEY.png", picture}}},
        {"parent-entry", {{"manifest.json", main}, {"../outside.txt", "x"}}},
        {"absolute-entry", {{"manifest.json", main}, {"/tmp/keyvane-fuzz-absolute.txt", "x"}}},
        {"symbolic-link", {{"manifest.json", main}, {"Images/link", "/etc/passwd", 0120777}}},
        {"empty", {}},
    };
    int written = 0;
    for (const auto &seed : seeds) {
        if (RawArchive::write(folder + "/" + seed.first + ".zip", seed.second))
            ++written;
        else
            std::fprintf(stderr, "seeds_package: can not write %s\n", qPrintable(seed.first));
    }
    QFile zip64(folder + "/zip64.zip");
    if (zip64.open(QIODevice::WriteOnly) && zip64.write(zip64Package("manifest.json", main)) > 0)
        ++written;
    else
        std::fprintf(stderr, "seeds_package: can not write zip64\n");
    // Seven listed seeds and zip64 make 8; one failed write gives exit code 1, though the others
    // are still written.
    return written == seeds.size() + 1 ? 0 : 1;
}
