/*
 * Paints the pictures of the device view and saves them below two roots: key caps, check marks and
 * scene tiles under the resources, panel parts under the artwork root. Each painter function
 * returns an image in fixed pixels, and save() encodes it as PNG or JPG. The key caps and the
 * model name contain text, so an application object has to exist before they are painted; the
 * entry function creates one if there is none. The first failed save skips all later painting and
 * makes the result false.
 */
#include "DeviceViewArtwork.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>

#include <cstdio>
#include <memory>

namespace {

const QColor kWhite(235, 235, 235);
const QColor kBlue(20, 140, 210);
const QColor kTeal(1, 234, 208);

bool save(const QString &path, const QImage &image, const char *format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSaveFile file(path);
    // Only JPG gets an explicit quality; -1 leaves the encoder's default. The comparison is exact,
    // so another spelling such as "jpg" would also get the default.
    const int quality = qstrcmp(format, "JPG") == 0 ? 92 : -1;
    // The conditions run in order: encode in memory, open, write, commit. The target is replaced
    // only by the commit, so a failure before it leaves an existing file unchanged.
    if (!image.save(&buffer, format, quality) || !file.open(QIODevice::WriteOnly)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A function-key cap: rounded outline with the key's name, in white or blue.
QImage functionKey(int number, const QColor &colour)
{
    QImage image(82, 82, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(6, 6, 70, 70), 14, 14);
    QFont font;
    // Numbers from 10 on give three characters, so they use a smaller font to fit the same cap.
    // Pixel sizes keep the text independent of the screen resolution.
    font.setPixelSize(number >= 10 ? 26 : 30);
    font.setBold(true);
    painter.setFont(font);
    // The text takes its colour from the pen set for the outline, so cap and label always match.
    painter.drawText(QRectF(6, 6, 70, 70), Qt::AlignCenter, QStringLiteral("F%1").arg(number));
    return image;
}

// The list's check mark: a ring, filled with a tick when checked.
QImage checkMark(bool checked)
{
    QImage image(26, 26, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(checked ? kTeal : kWhite, 2));
    painter.setBrush(checked ? kTeal : Qt::transparent);
    painter.drawEllipse(QRectF(2, 2, 22, 22));
    if (checked) {
        QPainterPath tick;
        tick.moveTo(7.5, 13.5);
        tick.lineTo(11.5, 17.5);
        tick.lineTo(19, 9);
        // The tick is dark because it lies on the filled teal disc. The brush is emptied next, as
        // the open path would otherwise be filled with teal.
        painter.setPen(QPen(QColor(40, 40, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    return image;
}

// A round scene tile: dark disc with an arrow (-1 previous, +1 next) or a home mark (0).
QImage sceneTile(int kind)
{
    // This format has no transparency, which suits JPG; the fill colour is what shows in the
    // corners around the disc.
    QImage image(152, 152, QImage::Format_RGB32);
    image.fill(QColor(45, 45, 45));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre lies at y = 60, above the disc's centre at 76, so the disc looks lit
    // from above.
    QRadialGradient face(76, 60, 90);
    face.setColorAt(0, QColor(80, 80, 80));
    face.setColorAt(1, QColor(30, 30, 30));
    painter.setPen(QPen(QColor(90, 90, 90), 3));
    painter.setBrush(face);
    painter.drawEllipse(QRectF(4, 4, 144, 144));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBlue);
    QPainterPath mark;
    if (kind == 0) {
        mark.moveTo(76, 40);
        mark.lineTo(112, 74);
        mark.lineTo(100, 74);
        mark.lineTo(100, 110);
        mark.lineTo(52, 110);
        mark.lineTo(52, 74);
        mark.lineTo(40, 74);
        mark.closeSubpath();
    } else {
        // The kind works as a sign that mirrors the arrow around x = 76: the tip is at 106 for 1
        // and at 46 for -1. It also scales the width, so other values would stretch the arrow; 2
        // would put the tip at 136.
        const qreal d = kind;
        mark.moveTo(76 + 30 * d, 76);
        mark.lineTo(76 - 14 * d, 42);
        mark.lineTo(76 - 14 * d, 62);
        mark.lineTo(76 - 34 * d, 62);
        mark.lineTo(76 - 34 * d, 90);
        mark.lineTo(76 - 14 * d, 90);
        mark.lineTo(76 - 14 * d, 110);
        mark.closeSubpath();
    }
    painter.drawPath(mark);
    return image;
}

// A blank keyboard key cap of the keyboard-like panel.
QImage keyboardKey()
{
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient cap(0, 0, 0, 96);
    cap.setColorAt(0, QColor(88, 87, 92));
    cap.setColorAt(1, QColor(60, 59, 64));
    painter.setPen(QPen(QColor(40, 40, 44), 3));
    painter.setBrush(cap);
    painter.drawRoundedRect(QRectF(4, 4, 88, 88), 12, 12);
    painter.setPen(Qt::NoPen);
    // White at an opacity of 18 out of 255 only brightens the gradient slightly, which gives the
    // raised top of the key.
    painter.setBrush(QColor(255, 255, 255, 18));
    painter.drawRoundedRect(QRectF(14, 10, 68, 56), 8, 8);
    return image;
}

// The panel's model name as a plain word mark.
QImage modelName()
{
    QImage image(400, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(58);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    painter.setFont(font);
    painter.setPen(kWhite);
    painter.drawText(QRectF(0, 0, 400, 100), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("LOMENDI"));
    return image;
}

// The knob screen: a dark display with five dial marks.
QImage knobScreen()
{
    QImage image(860, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 30, 34), 6));
    painter.setBrush(QColor(12, 12, 16));
    painter.drawRoundedRect(QRectF(4, 4, 852, 192), 18, 18);
    for (int i = 0; i < 5; ++i) {
        // The dials start at 50, 210, 370, 530 and 690 and are 120 wide, so the last ends at 810
        // and leaves the same 50 pixels as on the left.
        const QRectF dial(50 + i * 160, 40, 120, 120);
        painter.setPen(QPen(QColor(70, 70, 76), 10, Qt::SolidLine, Qt::RoundCap));
        // The grey track runs counter-clockwise from the lower right over the top to the lower
        // left, leaving 90 degrees open at the bottom.
        painter.drawArc(dial, -45 * 16, 270 * 16);
        painter.setPen(QPen(kBlue, 10, Qt::SolidLine, Qt::RoundCap));
        // A negative span runs clockwise, so the blue part grows from the track's lower left end.
        // The spans are 60, 100, 140, 180 and 220 degrees, all within the track's 270, and it is
        // drawn last to lie on top.
        painter.drawArc(dial, 225 * 16, -(60 + 40 * i) * 16);
    }
    return image;
}

} // namespace

bool writeDeviceViewArtwork(const QString &resourcesRoot, const QString &artworkRoot)
{
    // Text needs the font database, which needs an application object.
    std::unique_ptr<QGuiApplication> application;
    // An existing application is used as it is. One created here lives until this function
    // returns, which is after the last picture has been painted.
    if (!QGuiApplication::instance()) {
        // Set only when the variable is unset or empty, so a platform chosen by the caller wins.
        // It must happen before the application is constructed, which is when Qt reads it;
        // offscreen lets the tool run without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps referring to argc and argv for as long as it lives. They are
        // static because the application outlives this block, where plain locals would already be
        // gone.
        static int argc = 1;
        static char name[] = "keyvane-artwork";
        static char *argv[] = {name, nullptr};
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    bool written = true;
    for (int n = 1; n <= 12; ++n) {
        // The number is put into the literal part before the root is added, so a "%1" in the root
        // path would not be replaced.
        written = written && save(resourcesRoot + QStringLiteral("/images/fkey/F%1_white.png").arg(n),
                                  functionKey(n, kWhite), "PNG");
        written = written && save(resourcesRoot + QStringLiteral("/images/fkey/F%1_blue.png").arg(n),
                                  functionKey(n, kBlue), "PNG");
    }
    return written && save(resourcesRoot + "/images/jm46_checkd.png", checkMark(true), "PNG")
           && save(resourcesRoot + "/images/jm46_uncheckd.png", checkMark(false), "PNG")
           && save(resourcesRoot + "/images/previousScene.jpg", sceneTile(-1), "JPG")
           && save(resourcesRoot + "/images/defaultScene.jpg", sceneTile(0), "JPG")
           && save(resourcesRoot + "/images/nextScene.jpg", sceneTile(1), "JPG")
           && save(artworkRoot + "/CoreConfiguration/KeyboardKey.png", keyboardKey(), "PNG")
           && save(artworkRoot + "/CoreConfiguration/LOMENDI.png", modelName(), "PNG")
           && save(artworkRoot + "/CoreConfiguration/KnobScreen.png", knobScreen(), "PNG");
}
