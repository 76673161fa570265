/*
 * Collects frames and turns them into the bytes of one animated GIF. encode first lets palette
 * count the colours of all frames and cut them into at most 256 groups, then maps the pixels to
 * table indices and passes these to compress, frame by frame. BitPacker joins the codes of varying
 * width into bytes. Frames must be added before encode is called, and they must share the first
 * one's size, which bounds the pixel loops.
 */
#include "GifWriter.h"

#include <QHash>

#include <algorithm>
#include <climits>

namespace {

// A group of distinct colours; weight is the number of pixels that have them, not the number of
// colours.
struct Box
{
    QVector<QRgb> colours;
    qint64 weight = 0;
};

int channel(QRgb colour, int index)
{
    return index == 0 ? qRed(colour) : index == 1 ? qGreen(colour) : qBlue(colour);
}

// The channel with the widest spread and that spread.
QPair<int, int> widest(const Box &box)
{
    int best = 0;
    int bestRange = -1;
    for (int c = 0; c < 3; ++c) {
        int low = 255;
        int high = 0;
        for (QRgb colour : box.colours) {
            low = std::min(low, channel(colour, c));
            high = std::max(high, channel(colour, c));
        }
        // The strict comparison lets the earlier channel win a tie, in the order red, green, blue.
        if (high - low > bestRange) {
            best = c;
            bestRange = high - low;
        }
    }
    return {best, bestRange};
}

// Low byte first, as GIF wants it: 300 (0x012c) becomes 2c 01. Bits above the sixteenth are
// dropped.
void appendLe16(QByteArray &out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

class BitPacker
{
public:
    // Codes fill bytes from the lowest bit up. Writing 256 in 9 bits emits 0x00 and keeps a single
    // 1 for the next byte. At most 7 bits are left over, so a 12-bit code fits easily into the 32.
    void write(int code, int size)
    {
        m_bits |= quint32(code) << m_count;
        m_count += size;
        while (m_count >= 8) {
            m_bytes.append(char(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray finish()
    {
        // The last partial byte goes out with zeros in its upper bits.
        if (m_count > 0)
            m_bytes.append(char(m_bits & 0xff));
        m_bits = 0;
        m_count = 0;
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_bits = 0;
    int m_count = 0;
};

} // namespace

// RGB32 makes a scan line readable as an array of QRgb. Frames and delays are matched by index, so
// they must grow together.
void GifWriter::addFrame(const QImage &frame, int delayCs)
{
    m_frames.append(frame.convertToFormat(QImage::Format_RGB32));
    m_delays.append(delayCs);
}

QVector<QRgb> GifWriter::palette() const
{
    QHash<QRgb, qint64> counts;
    for (const QImage &frame : m_frames) {
        for (int y = 0; y < frame.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                ++counts[line[x] | 0xff000000u];
        }
    }

    QList<Box> boxes(1);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        boxes[0].colours.append(it.key());
        boxes[0].weight += it.value();
    }
    // QHash has no fixed order; sorting keeps the result from depending on it.
    std::sort(boxes[0].colours.begin(), boxes[0].colours.end());

    while (boxes.size() < 256) {
        int split = -1;
        qint64 bestScore = 0;
        for (int i = 0; i < boxes.size(); ++i) {
            if (boxes[i].colours.size() < 2)
                continue;
            // Spread times pixel count favours groups that are both varied and common. Groups of
            // one colour were skipped, so with up to 256 distinct colours each ends in its own
            // group and is kept exactly.
            const qint64 score = qint64(widest(boxes[i]).second) * boxes[i].weight;
            if (split < 0 || score > bestScore) {
                split = i;
                bestScore = score;
            }
        }
        if (split < 0)
            break;

        Box box = boxes.takeAt(split);
        const int c = widest(box).first;
        std::sort(box.colours.begin(), box.colours.end(),
                  [c](QRgb a, QRgb b) { return channel(a, c) < channel(b, c) || (channel(a, c) == channel(b, c) && a < b); });
        Box low;
        Box high;
        for (QRgb colour : box.colours) {
            // The lower half takes colours until it holds at least half of the pixels.
            if (low.weight * 2 < box.weight && high.colours.isEmpty()) {
                low.colours.append(colour);
                low.weight += counts.value(colour);
            } else {
                high.colours.append(colour);
                high.weight += counts.value(colour);
            }
        }
        // A dominant last colour can leave the upper half empty: with counts 1 and 9, both go low,
        // as 1 is below half of 10. Moving the last one over keeps both halves filled, so the loop
        // makes progress.
        if (high.colours.isEmpty()) {
            high.colours.append(low.colours.takeLast());
            high.weight = counts.value(high.colours.first());
            low.weight -= high.weight;
        }
        boxes.append(low);
        boxes.append(high);
    }

    QVector<QRgb> table;
    for (const Box &box : boxes) {
        qint64 r = 0, g = 0, b = 0;
        for (QRgb colour : box.colours) {
            const qint64 n = counts.value(colour);
            r += qRed(colour) * n;
            g += qGreen(colour) * n;
            b += qBlue(colour) * n;
        }
        // The mean is weighted by pixels, and adding n / 2 rounds it to nearest. The minimum of 1
        // avoids dividing by zero when the frames have no pixels.
        const qint64 n = std::max<qint64>(box.weight, 1);
        table.append(qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n)));
    }
    std::sort(table.begin(), table.end());
    // The header announces 256 entries, so the table is padded to that length.
    while (table.size() < 256)
        table.append(qRgb(0, 0, 0));
    return table;
}

// Variable-length LZW with 8-bit pixels, as GIF image data wants it.
QByteArray GifWriter::compress(const QByteArray &indices)
{
    const int minCodeSize = 8;
    const int clearCode = 1 << minCodeSize;
    BitPacker out;
    // Maps a known sequence's code plus the next pixel to the longer sequence's code. The pixels 5
    // 5 5 give the codes 256, 5, 258, 257: clear, the pixel, the new pair, end.
    QHash<quint32, int> dictionary;
    int codeSize = minCodeSize + 1;
    int maxCode = clearCode + 1;
    out.write(clearCode, codeSize);

    int current = -1;
    for (char byte : indices) {
        const int next = quint8(byte);
        if (current < 0) {
            current = next;
            continue;
        }
        const quint32 key = (quint32(current) << 8) | quint32(next);
        const auto found = dictionary.constFind(key);
        if (found != dictionary.cend()) {
            current = *found;
            continue;
        }
        out.write(current, codeSize);
        dictionary.insert(key, ++maxCode);
        // Adding entry 512 widens the codes from 9 to 10 bits. A decoder adds its entries one code
        // later and so switches at the same place.
        if (maxCode >= (1 << codeSize))
            ++codeSize;
        // GIF codes have at most 12 bits, so the dictionary restarts before they run out; the
        // clear code still uses the old width.
        if (maxCode == 4095) {
            out.write(clearCode, codeSize);
            dictionary.clear();
            codeSize = minCodeSize + 1;
            maxCode = clearCode + 1;
        }
        current = next;
    }
    if (current >= 0)
        out.write(current, codeSize);
    out.write(clearCode + 1, codeSize);
    return out.finish();
}

QByteArray GifWriter::encode() const
{
    if (m_frames.isEmpty())
        return QByteArray();
    const QSize size = m_frames.first().size();
    const QVector<QRgb> table = palette();

    QByteArray out("GIF89a");
    appendLe16(out, size.width());
    appendLe16(out, size.height());
    out.append(char(0xf7)); // global table of 256 entries, 8 bits per channel
    out.append(char(0));
    out.append(char(0));
    for (QRgb colour : table) {
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    // The length is given because the text contains zero bytes; the loop count of 0 means endless.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);

    // The palette is common to all frames, so a match found once holds for the later ones too.
    QHash<QRgb, uchar> nearest;
    for (int f = 0; f < m_frames.size(); ++f) {
        const QImage &frame = m_frames.at(f);
        out.append("\x21\xf9\x04\x04", 4); // graphic control: keep the frame, no transparency
        appendLe16(out, m_delays.at(f));
        out.append(char(0));
        out.append(char(0));

        out.append(char(0x2c));
        appendLe16(out, 0);
        appendLe16(out, 0);
        appendLe16(out, size.width());
        appendLe16(out, size.height());
        out.append(char(0));

        QByteArray indices;
        indices.reserve(size.width() * size.height());
        for (int y = 0; y < size.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const QRgb colour = line[x] | 0xff000000u;
                auto it = nearest.constFind(colour);
                if (it == nearest.cend()) {
                    int best = 0;
                    int bestDistance = INT_MAX;
                    for (int i = 0; i < table.size(); ++i) {
                        const int dr = qRed(colour) - qRed(table[i]);
                        const int dg = qGreen(colour) - qGreen(table[i]);
                        const int db = qBlue(colour) - qBlue(table[i]);
                        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                        if (distance < bestDistance) {
                            best = i;
                            bestDistance = distance;
                        }
                    }
                    it = nearest.insert(colour, uchar(best));
                }
                indices.append(char(*it));
            }
        }

        out.append(char(8));
        const QByteArray data = compress(indices);
        // Image data travels in blocks of at most 255 bytes behind a length byte: 600 bytes become
        // 255, 255 and 90. A zero length ends them.
        for (int at = 0; at < data.size(); at += 255) {
            const int length = std::min(255, int(data.size() - at));
            out.append(char(length));
            out.append(data.constData() + at, length);
        }
        out.append(char(0));
    }
    out.append(char(0x3b));
    return out;
}
