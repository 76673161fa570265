// Key picture encoding: the 15 key pictures of the default model through the
// program's encoder, against a bare QImage JPEG encode of the same pictures
// at the same quality, measured in one run.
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

// A composed key picture: a coloured background, a simple glyph and a title.
QImage keyPicture(int index, QSize size)
{
    static const char *const titles[] = {"Mute", "Play", "Next", "Mic", "Cam", "Scene", "Web", "Mail",
                                         "Lock", "Vol+", "Vol-", "Rec", "Live", "Note", "Home"};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromHsv((index * 24) % 360, 170, 200);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, base.lighter(130));
    gradient.setColorAt(1, base.darker(160));
    painter.fillRect(image.rect(), gradient);

    const QRectF glyph(size.width() * 0.25, size.height() * 0.12, size.width() * 0.5, size.height() * 0.45);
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
    return image;
}

QByteArray bareJpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// The quality the program's encoder settles on for each picture.
QList<int> chosenQualities(const QList<QImage> &pictures)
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

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QGuiApplication app(argc, argv);

    const QSize size = Utilities::getDeviceSize(kModel, QStringLiteral("Keypad"), QSize());
    QList<QImage> pictures;
    for (int i = 0; i < kKeyCount; ++i)
        pictures.append(keyPicture(i, size));
    const QList<int> qualities = chosenQualities(pictures);

    qint64 sink = 0;
    auto encodeAll = [&] {
        for (int pass = 0; pass < kPassesPerRepetition; ++pass) {
            for (const QImage &picture : std::as_const(pictures))
                sink += Utilities::getImageByteArrayData(kModel, picture, kByteLimit).size();
        }
    };
    auto bareAll = [&] {
        for (int pass = 0; pass < kPassesPerRepetition; ++pass) {
            for (int i = 0; i < pictures.size(); ++i)
                sink += bareJpeg(pictures.at(i), qualities.at(i)).size();
        }
    };

    // A result of nothing would make every figure meaningless.
    for (const QImage &picture : std::as_const(pictures)) {
        if (Utilities::getImageByteArrayData(kModel, picture, kByteLimit).isEmpty()) {
            std::fprintf(stderr, "bench_keyimage: the encoder returned nothing\n");
            return 1;
        }
    }

    encodeAll();
    bareAll();
    QList<double> encoded;
    QList<double> bare;
    QList<double> ratios;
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
        encoded.append(encodeMs / kPassesPerRepetition);
        bare.append(bareMs / kPassesPerRepetition);
        ratios.append(encodeMs / bareMs);
    }

    const QString label = QStringLiteral("keyimage.%1x%2.x%3").arg(size.width()).arg(size.height()).arg(kKeyCount);
    KVBench::report(label + QStringLiteral(".encoder"), encoded, QStringLiteral("ms"));
    KVBench::report(label + QStringLiteral(".bare_jpeg"), bare, QStringLiteral("ms"));
    KVBench::report(label + QStringLiteral(".encoder_vs_bare"), ratios, QStringLiteral("ratio"),
                    KVBench::Goal::AtMost, 1.2);
    return sink > 0 ? 0 : 1;
}
