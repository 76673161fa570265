// Key picture encoding: the 15 key pictures of the default model through the
// program's encoder, against a bare QImage JPEG encode of the same pictures
// at the same quality, measured in one run. The encoder keeps what it made
// by the pictures' pixels, so its main figures take pictures it has not seen,
// a new set each pass; the "kept" figures encode the same 15 pictures every
// pass and so measure that cache.
#include "KVBench.h"

#include "KVCommon/src/Utilities.h"

#include "KVLibrary/DataFormatConversion.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The model of a new virtual keypad (vendor 0x1200, product 0x2005): 3 x 5 keys.
const QString kModel = QStringLiteral("RASTEL");
const int kKeyCount = 15;
// The byte budget of a still key picture.
const int kByteLimit = 9000;

const int kRepetitions = 41;
const int kPassesPerRepetition = 100;

using PictureSet = QList<QImage>;

// A composed key picture: a coloured background, a simple glyph and a title.
// Each variant has colours, a glyph place and a mark of its own, so no two
// variants have the same pixels.
QImage keyPicture(int index, int variant, QSize size)
{
    static const char *const titles[] = {"Mute", "Play", "Next", "Mic", "Cam", "Scene", "Web", "Mail",
                                         "Lock", "Vol+", "Vol-", "Rec", "Live", "Note", "Home"};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromHsv((index * 24 + variant * 7) % 360, 170, 200);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, base.lighter(130));
    gradient.setColorAt(1, base.darker(160));
    painter.fillRect(image.rect(), gradient);

    const qreal shift = variant % 5;
    const QRectF glyph(size.width() * 0.25 + shift, size.height() * 0.12, size.width() * 0.5,
                       size.height() * 0.45);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(base.darker(120));
    switch (index % 3) {
    case 0:
        painter.drawEllipse(glyph);
        break;
    case 1:
        painter.drawRoundedRect(glyph, 4, 4);
        break;
    default: {
        QPainterPath path;
        path.moveTo(glyph.center().x(), glyph.top());
        path.lineTo(glyph.bottomRight());
        path.lineTo(glyph.bottomLeft());
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    }

    QFont font = painter.font();
    font.setPixelSize(qMax(8, size.height() / 6));
    painter.setFont(font);
    painter.drawText(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 3), Qt::AlignCenter,
                     QString::fromLatin1(titles[index % 15]));
    painter.end();

    // The variant's number, one pixel a bit, along the top edge.
    for (int bit = 0; bit < 24 && bit < size.width(); ++bit)
        image.setPixel(bit, 0, (variant >> bit) & 1 ? 0xffffffff : 0xff000000);
    return image;
}

PictureSet pictureSet(int variant, QSize size)
{
    PictureSet pictures;
    for (int i = 0; i < kKeyCount; ++i)
        pictures.append(keyPicture(i, variant, size));
    return pictures;
}

QByteArray bareJpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// The quality the program's encoder settles on for each picture. The
// replaced conversion keeps nothing, and replacing it empties what the
// encoder kept.
QList<int> chosenQualities(const PictureSet &pictures)
{
    QList<int> qualities;
    int last = -1;
    Utilities::setImageEncoderForTesting([&last](const QImage &image, const QByteArray &format, int quality,
                                                 bool rotate, double angle, bool flag6, bool flag7) {
        last = quality;
        return DataFormatConversion::QImageToQByteArray(image, format, quality, rotate, angle, flag6, flag7);
    });
    for (const QImage &picture : pictures) {
        Utilities::getImageByteArrayData(kModel, picture, kByteLimit);
        qualities.append(last);
    }
    Utilities::setImageEncoderForTesting({});
    return qualities;
}

qint64 sink = 0;

void encodeSet(const PictureSet &pictures)
{
    for (const QImage &picture : pictures)
        sink += Utilities::getImageByteArrayData(kModel, picture, kByteLimit).size();
}

void bareSet(const PictureSet &pictures, const QList<int> &qualities)
{
    for (int i = 0; i < pictures.size(); ++i)
        sink += bareJpeg(pictures.at(i), qualities.at(i)).size();
}

struct Figures
{
    QList<double> encoded; // ms per set
    QList<double> bare;    // ms per set
    QList<double> ratios;
};

// Pictures the encoder has not seen: each pass a new set, made and measured
// for its qualities before the timing.
Figures unseenPictures(QSize size)
{
    Figures figures;
    int variant = 1;
    for (int repetition = -1; repetition < kRepetitions; ++repetition) {
        QList<PictureSet> sets;
        QList<QList<int>> qualities;
        for (int pass = 0; pass < kPassesPerRepetition; ++pass) {
            sets.append(pictureSet(variant++, size));
            qualities.append(chosenQualities(sets.last()));
        }
        double encodeMs = 0;
        double bareMs = 0;
        for (int pass = 0; pass < kPassesPerRepetition; ++pass) {
            // Alternate the order so that neither side always finds the
            // pictures fresh in the processor's caches.
            const PictureSet &pictures = sets.at(pass);
            if (pass % 2) {
                encodeMs += KVBench::elapsedMs([&] { encodeSet(pictures); });
                bareMs += KVBench::elapsedMs([&] { bareSet(pictures, qualities.at(pass)); });
            } else {
                bareMs += KVBench::elapsedMs([&] { bareSet(pictures, qualities.at(pass)); });
                encodeMs += KVBench::elapsedMs([&] { encodeSet(pictures); });
            }
        }
        // The first round only warms up.
        if (repetition < 0)
            continue;
        figures.encoded.append(encodeMs / kPassesPerRepetition);
        figures.bare.append(bareMs / kPassesPerRepetition);
        figures.ratios.append(encodeMs / bareMs);
    }
    return figures;
}

// The same 15 pictures every pass: after the first, the encoder answers from
// what it kept.
Figures keptPictures(QSize size)
{
    const PictureSet pictures = pictureSet(0, size);
    const QList<int> qualities = chosenQualities(pictures);
    auto encodeAll = [&] {
        for (int pass = 0; pass < kPassesPerRepetition; ++pass)
            encodeSet(pictures);
    };
    auto bareAll = [&] {
        for (int pass = 0; pass < kPassesPerRepetition; ++pass)
            bareSet(pictures, qualities);
    };
    encodeAll();
    bareAll();
    Figures figures;
    for (int i = 0; i < kRepetitions; ++i) {
        // Alternate the order so drift during the run weighs on both sides.
        double encodeMs = 0;
        double bareMs = 0;
        if (i % 2) {
            encodeMs = KVBench::elapsedMs(encodeAll);
            bareMs = KVBench::elapsedMs(bareAll);
        } else {
            bareMs = KVBench::elapsedMs(bareAll);
            encodeMs = KVBench::elapsedMs(encodeAll);
        }
        figures.encoded.append(encodeMs / kPassesPerRepetition);
        figures.bare.append(bareMs / kPassesPerRepetition);
        figures.ratios.append(encodeMs / bareMs);
    }
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QGuiApplication app(argc, argv);

    const QSize size = Utilities::getDeviceSize(kModel, QStringLiteral("Keypad"), QSize());

    // A result of nothing would make every figure meaningless.
    for (const QImage &picture : pictureSet(0, size)) {
        if (Utilities::getImageByteArrayData(kModel, picture, kByteLimit).isEmpty()) {
            std::fprintf(stderr, "bench_keyimage: the encoder returned nothing\n");
            return 1;
        }
    }

    const Figures unseen = unseenPictures(size);
    const Figures kept = keptPictures(size);

    const QString label = QStringLiteral("keyimage.%1x%2.x%3").arg(size.width()).arg(size.height()).arg(kKeyCount);
    KVBench::report(label + QStringLiteral(".encoder"), unseen.encoded, QStringLiteral("ms"));
    KVBench::report(label + QStringLiteral(".bare_jpeg"), unseen.bare, QStringLiteral("ms"));
    const bool met = KVBench::report(label + QStringLiteral(".encoder_vs_bare"), unseen.ratios,
                                     QStringLiteral("ratio"), KVBench::Goal::AtMost, 1.2);
    // Answers from the encoder's cache of kept pictures.
    KVBench::report(label + QStringLiteral(".kept_cache"), kept.encoded, QStringLiteral("ms"));
    KVBench::report(label + QStringLiteral(".kept_cache_vs_bare"), kept.ratios, QStringLiteral("ratio"));
    return sink > 0 && met ? 0 : 1;
}
