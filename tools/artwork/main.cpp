// Paints Keyvane's shipped pictures and writes them into data/artwork:
//   CoreConfiguration/App-logo.png   software icon, 256 x 256
//   CoreConfiguration/splash.gif     splash picture, 600 x 360, animated
//   plugins/<back-to-parent plugin>/Images/btn_back@2x.png   folder back key, 144 x 144
//   device view pictures (DeviceViewArtwork.h), partly into src/resources/images
//   editor widget pictures (EditorIcons.h) into src/resources/images
// and the built-in plugin folders into data/builtinPlugins (BuiltinPlugins.cpp).
//
// Build and run from the repository root:
//   cmake -S tools/artwork -B /tmp/keyvane-artwork -G Ninja && cmake --build /tmp/keyvane-artwork
//   /tmp/keyvane-artwork/keyvane-artwork data/artwork
// With a second folder (normally src/resources/images) it also writes the key
// pictures of KeyOverlays.cpp there.
#include "BuiltinPlugins.h"
#include "CanvasArtwork.h"
#include "ChromeIcons.h"
#include "CatalogueArtwork.h"
#include "DeviceViewArtwork.h"
#include "DownloadIcons.h"
#include "EditorIcons.h"
#include "InspectorIcons.h"
#include "GifWindowIcons.h"
#include "MultiActionIcons.h"
#include "GifWriter.h"
#include "KeyOverlays.h"
#include "KnobOverlays.h"
#include "ProfileIcons.h"
#include "SettingsIcons.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>

namespace {

const QColor kBackground(26, 26, 26);
const QColor kPanel(38, 38, 38);
const QColor kKey(71, 71, 71);
const QColor kKeyEdge(96, 96, 96);
const QColor kAccent(0, 120, 255);
const QColor kAccentLight(64, 156, 255);

// The logo's 3 x 3 key grid lights the keys that form a "K".
const bool kLogoLit[3][3] = {{true, false, true}, {true, true, false}, {true, false, true}};

// One key: a rounded LCD face, lit in the accent colour or dark, blended by level (0..1).
void paintKey(QPainter &painter, const QRectF &rect, qreal level)
{
    const qreal radius = rect.width() * 0.2;
    auto mix = [level](const QColor &off, const QColor &on) {
        return QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * level,
                                off.greenF() + (on.greenF() - off.greenF()) * level,
                                off.blueF() + (on.blueF() - off.blueF()) * level);
    };
    QLinearGradient face(rect.topLeft(), rect.bottomLeft());
    face.setColorAt(0, mix(kKeyEdge, kAccentLight));
    face.setColorAt(1, mix(kKey, kAccent));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(rect, radius, radius);
    const QRectF screen = rect.adjusted(rect.width() * 0.08, rect.width() * 0.08, -rect.width() * 0.08,
                                        -rect.width() * 0.08);
    painter.setBrush(mix(kKey, kAccent));
    painter.drawRoundedRect(screen, radius * 0.75, radius * 0.75);
}

void paintLogoGrid(QPainter &painter, const QRectF &area)
{
    const qreal gap = area.width() * 0.09;
    const qreal key = (area.width() - 2 * gap) / 3;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF rect(area.left() + column * (key + gap), area.top() + row * (key + gap), key, key);
            paintKey(painter, rect, kLogoLit[row][column] ? 1.0 : 0.0);
        }
    }
}

QImage appLogo()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(8, 8, 240, 240);
    QLinearGradient background(tile.topLeft(), tile.bottomLeft());
    background.setColorAt(0, QColor(52, 52, 52));
    background.setColorAt(1, kBackground);
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    painter.setBrush(background);
    painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 52, 52);
    paintLogoGrid(painter, tile.adjusted(40, 40, -40, -40));
    return image;
}

// Splash frame: the logo grid above the middle and, below the centre text
// that the splash program draws, a row of keys lighting up one after another.
QImage splashFrame(int frame)
{
    QImage image(600, 360, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPanel);
    painter.drawRect(QRectF(0, 300, 600, 60));
    painter.setBrush(kAccent);
    painter.drawRect(QRectF(0, 300, 600, 2));

    paintLogoGrid(painter, QRectF(244, 46, 112, 112));

    const int keys = 7;
    const qreal size = 14;
    const qreal gap = 10;
    const qreal left = (600 - keys * size - (keys - 1) * gap) / 2;
    // Ping-pong over the row: 0, 1, ..., keys - 1, ..., 1.
    const int lit = frame < keys ? frame : 2 * (keys - 1) - frame;
    const int previous = frame == 0 ? 1 : (frame < keys ? frame - 1 : lit + 1);
    for (int k = 0; k < keys; ++k) {
        const qreal level = k == lit ? 1.0 : (k == previous ? 0.35 : 0.0);
        paintKey(painter, QRectF(left + k * (size + gap), 232, size, size), level);
    }
    return image;
}

QImage backKey()
{
    QImage image(144, 144, QImage::Format_ARGB32);
    image.fill(kPanel);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // A return arrow: from the lower right up, over and back to the left.
    QPainterPath path;
    path.moveTo(96, 108);
    path.lineTo(96, 72);
    path.arcTo(QRectF(60, 40, 36, 36), 0, 90);
    path.lineTo(56, 40);
    QPen pen(Qt::white, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);

    QPainterPath head;
    head.moveTo(30, 40);
    head.lineTo(60, 18);
    head.lineTo(60, 62);
    head.closeSubpath();
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    painter.drawPath(head);

    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawRoundedRect(QRectF(30, 118, 84, 6), 3, 3);
    return image;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool writePng(const QString &path, const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") && writeFile(path, bytes);
}

// Reads the GIF back and checks that every frame came through at its size.
bool readsBack(const QByteArray &gif, int frameCount, const QSize &size)
{
    QBuffer buffer;
    buffer.setData(gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    int frames = 0;
    while (reader.canRead()) {
        const QImage frame = reader.read();
        if (frame.isNull() || frame.size() != size)
            return false;
        ++frames;
    }
    return frames == frameCount;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "Usage: %s <output folder, normally data/artwork> [<key pictures folder>]\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);

    const int frameCount = 12;
    GifWriter gif;
    for (int frame = 0; frame < frameCount; ++frame)
        gif.addFrame(splashFrame(frame), 9);
    const QByteArray splash = gif.encode();
    if (!readsBack(splash, frameCount, QSize(600, 360))) {
        std::fprintf(stderr, "The splash GIF does not read back\n");
        return 1;
    }

    const bool written =
        writePng(root + "/CoreConfiguration/App-logo.png", appLogo())
        && writeFile(root + "/CoreConfiguration/splash.gif", splash)
        && writePng(root + "/plugins/com.brightwell.keyvane.profile.backtoparent.kvPlugin/Images/btn_back@2x.png",
                    backKey())
        && writeDeviceViewArtwork(root + "/../../src/resources", root)
        && writeCatalogueArtwork(root + "/../../src/resources");
    if (written && argc == 3 && !writeKeyOverlays(QString::fromLocal8Bit(argv[2]), QDir::tempPath()))
        return 1;
    // Text glyphs need the font database (made after the pictures above, which
    // keep their resolution of a program without one); no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return written && writeEditorIcons(root + "/../../src/resources")
                   && writeChromeIcons(root + "/../../src/resources")
                   && writeGifWindowIcons(root + "/../../src/resources")
                   && BuiltinPlugins::write(root + "/../builtinPlugins")
                   && writeCanvasArtwork(root + "/../../src/resources")
                   && writeDownloadIcons(root + "/../../src/resources")
                   && writeMultiActionIcons(root + "/../../src/resources")
                   && writeKnobOverlays(root + "/../../src/resources")
                   && writeProfileIcons(root + "/../../src/resources")
                   && writeInspectorIcons(root + "/../../src/resources")
                   && writeSettingsIcons(root + "/../../src/resources")
               ? 0
               : 1;
}
