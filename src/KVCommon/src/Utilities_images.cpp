/*
 * Encodes key pictures as JPEG within a byte limit and tells how large and how turned a model's
 * picture is. Size and turn come from tables in which the first row naming the model answers, some
 * rows also asking the settings or the firmware flag. An encoding call first settles angle and
 * flags, then looks for a kept result and otherwise tries falling qualities. One mutex guards both
 * the kept results and the replaceable encoder; it is released while the encoder runs.
 */
#include "KVCommon/src/Utilities.h"

#include "KVCommon/src/SettingsFile.h"
#include "KVLibrary/DataFormatConversion.h"

#include <QCache>
#include <QDebug>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>

namespace {

// The firmware flag of this model decides for its whole family.
const QString kFirmwareFlagModel = QStringLiteral("Keyvane[Q275H]");

// How a size row answers.
enum class SizeRule {
    Fixed,        // the row's size
    LargeIcon,    // 126 x 126 with the large-icon setting, else the row's size
    KnobTouchbar, // "Knob" 176 x 112, "TouchbarItem" twice the passed size
    Information,  // "Information" 80 x 80
    Passed36,     // 80 x 80 for a passed 36 x 36
    FirmwareFlag, // 64 x 64 with the family's firmware flag
};

// The size is what each rule falls back to when its special case does not apply.
struct SizeRow
{
    QStringList models;
    QSize size;
    SizeRule rule;
};

// Names are compared exactly, trailing blanks included: "Vorsk-Wb5 " is 64 x 64 while "Vorsk-Wb5"
// is 60 x 60. Trimming a name before the lookup would change the picture size.
const QList<SizeRow> &sizeRows()
{
    static const QList<SizeRow> rows = {
        {{"Keyvane[Q48]", "Keyvane[Q67]"}, {100, 100}, SizeRule::LargeIcon},
        {{"Vorsk-Wb8E", "YR49Device", "Vorsk-Wb8", "Wb8Pro", "PadUnitT7", "DTXPRO", "RQMWb8", "Wb8Y8",
          "KV70Wb8Y8", "Zt17EY8", "Zt17Y8", "Zt17RY8", "UX37Wb8Y8", "Q48Y7", "StockQ48Y7",
          "PadUnitOptic48_Q48Y7", "Q48Y8", "TQ736Y7", "RQMQ48Y7", "Q48Y7E"},
         {112, 112},
         SizeRule::KnobTouchbar},
        {{"Fq7Y8", "Fq7Y7", "RQMFq7", "UX46Hd7", "Fq7Y8E", "Zt16Y8", "UX27Wb5Y8", "DTX-TWOY8", "Zt16EY8",
          "Zt16RY8", "Jm46", "RASTEL", "HESTRIC", "PNX74", "TIB46", "J7Pro", "J7ProUS", "Vorsk-Wb5 ",
          "PadUnitT6", "RQMWb5", "KV69Wb5Y8", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E",
          "Forge_Pro"},
         {64, 64},
         SizeRule::Fixed},
        {{"EW_H387", "Keyvane[Q48Y6]", "LK-E746", "FerrixPro", "TQ-736", "PadUnitOptic48", "JQWQ48_O",
          "JQWQ48-ARA", "JolvikOne", "Vt8", "PIRO", "LP4IN7", "Zt297", "Z-Orbit", "LP-5", "UX409"},
         {100, 100},
         SizeRule::Fixed},
        {{"GW84", "Vorsk-Wb5", "", "DTX-TWO", "Vorsk-Wb5E", "Zt16", "Zt16E", "Zt16R", "UX27Wb5",
          "FerrixProKB", "Jm-46"},
         {60, 60},
         SizeRule::Fixed},
        {{"Keyvane[Q48S]", "E749B", "Q48S-R", "LP4IN7-3", "LP-6", "PELTRIX-STREAM", "FerrixProY6", "VN-827",
          "E748B", "DTX-ONE", "HW876", "PadUnitOptic47", "JQWQ48S-ARA", "LK-E749B", "Zt286", "Zt286E",
          "Zt286R", "UX402", "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "Vorsk-Wb2", "Keyvane[Q64]", "keyvaneQ64",
          "JQWQ64_GAVRIN"},
         {85, 85},
         SizeRule::Information},
        // The seven models of the family that are encoded like it.
        {{"Keyvane[Q48SY7]", "LKE749BY7Device", "YR47Y7Device", "DTX-ONEQ48SY7", "Tz286_Q48SY7",
          "Tz286E_Q48SY7", "Tz286R_Q48SY7"},
         {80, 80},
         SizeRule::Fixed},
        {{"Vorsk-Wb7", "wendrelWb7", "PadUnitT5", "RM7", "Gleam7", "KV47Wb7Y8", "RQMWb7", "Vorsk-Wb7E",
          "wendrelWb7R", "wendrelWb7E", "DTXNEO"},
         {96, 96},
         SizeRule::Passed36},
        {{"GW79", "UX39Gd4", "VN-8261", "Keyvane[Q46H]"}, {70, 70}, SizeRule::Fixed},
        {{"Y847", "BIX64Device"}, {80, 80}, SizeRule::Fixed},
        {{"Gm8"}, {74, 74}, SizeRule::Fixed},
        {{"Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9"}, {70, 70}, SizeRule::FirmwareFlag},
    };
    return rows;
}

// Where a row's rotation comes from.
enum class Rotation {
    Fixed,        // the row's angle, rotate flag as the row says
    UserAngle,    // the user's angle; rotate flag when it is positive
    Direction,    // 180 when "Direction" is non-zero, else 0
    FirmwareFlag, // 270 and the rotate flag with the family's firmware flag
};

// The angle and rotate fields are read for Fixed rows only; the other rules work out their own.
// The trailing field is taken from the row in every case.
struct EncodingRow
{
    QStringList models;
    Rotation rotation;
    double angle;
    bool rotate;
    bool trailing;
};

const QList<EncodingRow> &encodingRows()
{
    static const QList<EncodingRow> rows = {
        {{"Keyvane[Q48Y6]", "Q48Y8", "Q48Y7", "StockQ48Y7", "TQ736Y7", "PadUnitOptic48_Q48Y7", "Q48Y7E",
          "RQMQ48Y7", "FerrixPro", "Vorsk-Wb8", "Wb8Pro", "PadUnitT7", "DTXPRO", "RQMWb8", "Wb8Y8",
          "KV70Wb8Y8", "Zt17EY8", "Zt17Y8", "Zt17RY8", "UX37Wb8Y8", "Vorsk-Wb8E", "YR49Device", "EW_H387",
          "TQ-736", "PadUnitOptic48", "JQWQ48_O", "JQWQ48-ARA", "JolvikOne", "Vt8", "GW84"},
         Rotation::UserAngle, 0, false, true},
        {{"Jm-46", "Keyvane[Q48S]", "Keyvane[Q48SY7]", "Tz286_Q48SY7", "Tz286E_Q48SY7", "Tz286R_Q48SY7",
          "LKE749BY7Device", "YR47Y7Device", "E749B", "Q48S-R", "PELTRIX-STREAM", "FerrixProY6", "E748B",
          "VN-827", "DTX-ONE", "DTX-ONEQ48SY7", "HW876", "PadUnitOptic47", "JQWQ48S-ARA", "LK-E749B", "Zt286",
          "Zt286E", "Zt286R", "UX402", "NH47", "Forge_Pro", "DRELLI_Vt27", "Abrenna_Vt27"},
         Rotation::Fixed, 270, true, false},
        {{"LP4IN7-3", "Vorsk-Wb2", "DTX-TWOY8", "Vorsk-Wb5 ", "PadUnitT6", "RQMWb5", "KV69Wb5Y8", "UX27Wb5Y8",
          "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E", "PIRO", "LP4IN7", "Zt16Y8", "Zt16EY8",
          "Zt16RY8", "J7Pro", "J7ProUS"},
         Rotation::Fixed, 90, true, false},
        {{"LP-6"}, Rotation::Fixed, 0, true, false},
        {{"Zt297", "Z-Orbit", "GW79", "UX409", "Y847", "PNX74", "TIB46", "HESTRIC", "BIX64Device", "RASTEL",
          "Jm46"},
         Rotation::Fixed, 180, true, false},
        {{"UX39Gd4"}, Rotation::Direction, 0, true, false},
        {{"Keyvane[Q275H]", "KeyvaneQ275HCHDevice", "GalvennVt9"}, Rotation::FirmwareFlag, 0, false, false},
    };
    return rows;
}

// These defaults also answer for a model that no row names: angle 0, no rotate flag and no
// mirroring.
struct EncodingParameters
{
    double angle = 0;
    bool rotate = false;
    bool trailing = false;
};

// Settings and the firmware flag are read on each call, so a change reaches the next picture. The
// result becomes part of the cache key, which keeps bytes made with an earlier angle from being
// returned.
EncodingParameters encodingParameters(const QString &model)
{
    EncodingParameters parameters;
    for (const EncodingRow &row : encodingRows()) {
        if (!row.models.contains(model, Qt::CaseSensitive))
            continue;
        parameters.trailing = row.trailing;
        switch (row.rotation) {
        case Rotation::Fixed:
            parameters.angle = row.angle;
            parameters.rotate = row.rotate;
            break;
        case Rotation::UserAngle: {
            const int angle = Utilities::getRotationAngle();
            parameters.angle = angle;
            // A negative stored angle is still passed on but, like 0, without the rotate flag.
            parameters.rotate = angle > 0;
            break;
        }
        case Rotation::Direction:
            parameters.angle = SettingsFile::value(QStringLiteral("Direction"), 0).toInt() != 0 ? 180 : 0;
            parameters.rotate = true;
            break;
        case Rotation::FirmwareFlag: {
            const bool flag = Utilities::getFirmwareFlag(kFirmwareFlagModel);
            parameters.angle = flag ? 270 : 0;
            parameters.rotate = flag;
            break;
        }
        }
        // Leaves the loop, while the breaks above leave only the switch; a later row naming the
        // same model would not be reached.
        break;
    }
    return parameters;
}

// Guards replacedEncoder() and encodedCache(). The mutex is not recursive, so code that holds it
// must not call replacement(), which takes it again and would block forever.
QMutex &encoderLock()
{
    static QMutex lock;
    return lock;
}

Utilities::ImageEncoder &replacedEncoder()
{
    static Utilities::ImageEncoder encoder;
    return encoder;
}

// Encoded key pictures by their pixels and encoding: a page shown again, or
// a full refresh of the keys, sends pictures already encoded, and finding the
// quality that fits a limit encodes a picture several times. A kept entry
// answers only a picture equal to its own, metadata included.
struct EncodedPicture
{
    QImage picture;
    QByteArray bytes;
};

// Cost in KiB: several pages of keys. Larger pictures are not kept.
const int kEncodedCacheKiB = 4 * 1024;
// A 256 x 256 picture at four bytes per pixel is 262144 bytes and just passes. A 96 x 96 one takes
// 36 KiB, so at most 113 of those fit in the 4096 KiB, fewer once their encoded bytes count.
const qsizetype kEncodedPictureLimit = 256 * 1024;

// What a kept picture is found by: its pixels' hash, its form and how it
// was encoded.
struct EncodedKey
{
    quint64 pixels;
    int width;
    int height;
    int format;
    int limit;
    double angle;
    bool rotate;
    bool trailing;

    // The hash below must not use a field that is left out here, or equal keys could land in
    // different buckets. A new encoding parameter belongs in both and in encodedKey(), else bytes
    // made with another value of it would be found.
    friend bool operator==(const EncodedKey &a, const EncodedKey &b)
    {
        return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.format == b.format
               && a.limit == b.limit && a.angle == b.angle && a.rotate == b.rotate && a.trailing == b.trailing;
    }
    friend size_t qHash(const EncodedKey &key, size_t seed)
    {
        return qHashMulti(seed, key.pixels, key.width, key.height, key.format, key.limit, key.angle, key.rotate,
                          key.trailing);
    }
};

// QCache owns the entries and deletes them on eviction or replacement, so a pointer from object()
// is good only while the lock is held. Even a lookup needs the lock, as it reorders the entries by
// last use.
QCache<EncodedKey, EncodedPicture> &encodedCache()
{
    static QCache<EncodedKey, EncodedPicture> cache(kEncodedCacheKiB);
    return cache;
}

// A quick mix of the picture's bytes, eight at a time in four lanes that the
// processor works on side by side: only a bucket, as a kept entry is
// compared in full before it answers.
quint64 pixelHash(const QImage &image)
{
    // constBits() avoids the deep copy that bits() makes of shared data. Padding at the ends of
    // scan lines is hashed too, so equal pictures with different padding miss each other; that
    // costs another encoding but cannot give wrong bytes.
    const uchar *bits = image.constBits();
    const qsizetype size = image.sizeInBytes();
    const auto mix = [](quint64 hash, const uchar *at) {
        quint64 word;
        // memcpy reads the word whatever the alignment of the address. The shift below brings high
        // bits down, since the multiplication carries changes only upwards.
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * 0x100000001B3ULL;
        return hash ^ (hash >> 29);
    };
    quint64 lane0 = quint64(size) * 0x9E3779B97F4A7C15ULL;
    quint64 lane1 = 0x243F6A8885A308D3ULL;
    quint64 lane2 = 0x13198A2E03707344ULL;
    quint64 lane3 = 0xA4093822299F31D0ULL;
    qsizetype i = 0;
    // Takes whole blocks of 32 bytes; the last loop adds the rest byte by byte. For 100 bytes that
    // is three rounds and then 4 single bytes.
    for (; i + 32 <= size; i += 32) {
        lane0 = mix(lane0, bits + i);
        lane1 = mix(lane1, bits + i + 8);
        lane2 = mix(lane2, bits + i + 16);
        lane3 = mix(lane3, bits + i + 24);
    }
    quint64 hash = lane0;
    for (const quint64 lane : {lane1, lane2, lane3}) {
        hash = (hash ^ lane) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 32;
    }
    for (; i < size; ++i)
        hash = (hash ^ bits[i]) * 0x100000001B3ULL;
    return hash;
}

// The braces fill the members in the order they are declared, so the two must stay in step:
// swapped int fields would still compile.
EncodedKey encodedKey(const QImage &image, int limit, const EncodingParameters &parameters)
{
    return {pixelHash(image), image.width(), image.height(), int(image.format()), limit,
            parameters.angle, parameters.rotate, parameters.trailing};
}

// QImage's own comparison leaves these out, though an encoder may write them into the bytes.
bool sameMetadata(const QImage &a, const QImage &b)
{
    return a.dotsPerMeterX() == b.dotsPerMeterX() && a.dotsPerMeterY() == b.dotsPerMeterY()
           && a.offset() == b.offset() && a.text() == b.text();
}

// The replaced encoder of the tests, or null for the library's own.
Utilities::ImageEncoder replacement()
{
    // Returning a copy lets the caller run the encoder after the lock is released, even if another
    // one is set meanwhile.
    QMutexLocker locker(&encoderLock());
    return replacedEncoder();
}

// The first quality from 100 down to 0 in steps of 4 whose bytes fit the
// limit, else the encoder's default quality.
QByteArray encodeWithinLimit(const QImage &image, int limit, const EncodingParameters &parameters)
{
    const Utilities::ImageEncoder replaced = replacement();
    const Utilities::ImageEncoder encode =
        replaced ? replaced : Utilities::ImageEncoder(&DataFormatConversion::QImageToQByteArray);
    // With a replacement set, nothing is looked up or stored, so every call reaches it.
    const bool keep = !replaced && !image.isNull() && image.sizeInBytes() <= kEncodedPictureLimit;
    EncodedKey key = {};
    if (keep) {
        key = encodedKey(image, limit, parameters);
        QMutexLocker locker(&encoderLock());
        // The key can match through a hash collision, hence the full comparison below. The lock
        // ends with this block, so two threads may encode the same picture at once; the later
        // insert then replaces the earlier one.
        if (const EncodedPicture *kept = encodedCache().object(key)) {
            if (kept->picture == image && sameMetadata(kept->picture, image))
                return kept->bytes;
        }
    }

    const QByteArray format("JPG");
    QByteArray bytes;
    bool fits = false;
    // Makes at most 26 tries. With a limit of 10000 and sizes of 14000, 11500 and 9800 it stops at
    // the third, quality 92. Empty bytes fit any limit from 0 up, so an encoder that yields
    // nothing ends the search at 100.
    for (int quality = 100; quality >= 0 && !fits; quality -= 4) {
        bytes = encode(image, format, quality, parameters.rotate, parameters.angle, parameters.trailing,
                       parameters.trailing);
        fits = bytes.size() <= limit;
    }
    // This last result is not measured against the limit, so the returned bytes can be longer than
    // asked for.
    if (!fits)
        bytes = encode(image, format, -1, parameters.rotate, parameters.angle, parameters.trailing,
                       parameters.trailing);

    if (keep) {
        QMutexLocker locker(&encoderLock());
        // For example, 36864 bytes of pixels and 9000 encoded ones cost 44. Without the minimum of
        // 1, an entry under 1 KiB would cost nothing and never count towards the cache's bound.
        const int cost = qMax(1, int((image.sizeInBytes() + bytes.size()) / 1024));
        encodedCache().insert(key, new EncodedPicture{image, bytes}, cost);
    }
    return bytes;
}

} // namespace

// The passed size matters in two cases: "RM7" answers 80 x 80 for 36 x 36 and 96 x 96 otherwise,
// and a "TouchbarItem" of 100 x 50 becomes 200 x 100 for "Vorsk-Wb8". Models in no row get 96 x
// 96.
QSize Utilities::getDeviceSize(const QString &model, const QString &controller, QSize size)
{
    for (const SizeRow &row : sizeRows()) {
        if (!row.models.contains(model, Qt::CaseSensitive))
            continue;
        switch (row.rule) {
        case SizeRule::Fixed:
            return row.size;
        case SizeRule::LargeIcon:
            return useLargeIcon() ? QSize(126, 126) : row.size;
        case SizeRule::KnobTouchbar:
            if (controller == QLatin1String("Knob"))
                return QSize(176, 112);
            if (controller == QLatin1String("TouchbarItem"))
                return QSize(size.width() * 2, size.height() * 2);
            return row.size;
        case SizeRule::Information:
            return controller == QLatin1String("Information") ? QSize(80, 80) : row.size;
        case SizeRule::Passed36:
            return size == QSize(36, 36) ? QSize(80, 80) : row.size;
        case SizeRule::FirmwareFlag:
            return getFirmwareFlag(kFirmwareFlagModel) ? QSize(64, 64) : row.size;
        }
    }
    return QSize(96, 96);
}

// Gives the same parameters that getImageByteArrayData() uses, but reads them anew, so the two
// agree only while the settings and the firmware flag stay unchanged between the calls.
Utilities::ImageTurn Utilities::getImageTurn(const QString &model)
{
    const EncodingParameters parameters = encodingParameters(model);
    ImageTurn turn;
    turn.rotate = parameters.rotate;
    turn.angle = parameters.angle;
    turn.mirrorHorizontal = parameters.trailing;
    turn.mirrorVertical = parameters.trailing;
    return turn;
}

bool Utilities::useLargeIcon()
{
    return SettingsFile::value(QStringLiteral("KeyvaneIconMode/LargeIcon"), false).toBool();
}

// The value is not reduced to a single turn: whatever is stored goes on to the encoder, and a
// missing entry gives 0.
int Utilities::getRotationAngle()
{
    return static_cast<int>(SettingsFile::value(QStringLiteral("RotationAngle/angle"), 0).toLongLong());
}

QByteArray Utilities::getImageByteArrayData(const QString &model, const QImage &image, int limit)
{
    return encodeWithinLimit(image, limit, encodingParameters(model));
}

// Answers for one model and returns empty bytes for any other. The table and the user's angle play
// no part: direction 1 means 270, any other value 0, and the rotate flag is set even for 0.
QByteArray Utilities::getImageByteArrayDataFormat(const QString &model, const QImage &image, int direction,
                                                  int limit)
{
    if (model != QLatin1String("LOMENDI"))
        return {};
    EncodingParameters parameters;
    parameters.angle = direction == 1 ? 270 : 0;
    parameters.rotate = true;
    return encodeWithinLimit(image, limit, parameters);
}

// Passing an empty encoder brings back the library's own.
void Utilities::setImageEncoderForTesting(const ImageEncoder &encoder)
{
    QMutexLocker locker(&encoderLock());
    replacedEncoder() = encoder;
    // What the other encoder made is not this one's answer.
    encodedCache().clear();
}

// The old content is gone as soon as the open succeeds, even if the write then fails. Failures are
// only logged, so the caller gets no sign of them.
void writeByteArrayToFile(QString path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "无法打开文件写入:" << path;
        return;
    }
    if (file.write(bytes) == -1)
        qWarning() << "写入失败:" << file.errorString();
    file.close();
}
