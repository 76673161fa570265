// The screen capture companion program. Started with the key's target size
// and the shape choices, it lets the user select a region of the screen and
// writes the marker line "keyvane_screenshot" followed by the picture (PNG)
// to its standard output; a cancelled capture writes nothing.
//
// KEYVANE_SCREENCAPTURE_REGION="x,y,w,h" takes that region without asking,
// "cancel" ends at once; KEYVANE_SCREENCAPTURE_ARGUMENTS names a file that
// receives the arguments, one per line.
#include "CaptureOptions.h"
#include "CaptureWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {

QImage grabScreen(QScreen *screen)
{
    if (!screen)
        return QImage();
    return screen->grabWindow(0).toImage();
}

// A picture to stand in for a screen that cannot be read.
QImage placeholder(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 120, 220));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(QRect(QPoint(0, 0), size).adjusted(4, 4, -4, -4));
    return image;
}

int handBack(const QImage &picture)
{
    if (picture.isNull())
        return 0;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return 1;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write("keyvane_screenshot\n");
    out.write(png);
    out.flush();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const CaptureOptions options = CaptureOptions::parse(arguments);

    const QString record = qEnvironmentVariable("KEYVANE_SCREENCAPTURE_ARGUMENTS");
    if (!record.isEmpty()) {
        QFile file(record);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(arguments.join(QLatin1Char('\n')).toUtf8());
    }

    const QString fixed = qEnvironmentVariable("KEYVANE_SCREENCAPTURE_REGION");
    if (fixed == QLatin1String("cancel"))
        return 0;
    if (!fixed.isEmpty()) {
        const QStringList parts = fixed.split(QLatin1Char(','));
        if (parts.size() != 4)
            return 2;
        const QPoint anchor(parts.at(0).toInt(), parts.at(1).toInt());
        const QRect region =
            options.selection(anchor, anchor + QPoint(parts.at(2).toInt() - 1, parts.at(3).toInt() - 1));
        QImage screen = grabScreen(QGuiApplication::primaryScreen());
        QImage picture = screen.isNull() ? QImage() : screen.copy(region);
        if (picture.isNull() || picture.size() != region.size())
            picture = placeholder(region.size());
        return handBack(options.shape(picture));
    }

    QScreen *screen = QGuiApplication::primaryScreen();
    const QImage shot = grabScreen(screen);
    if (shot.isNull()) {
        std::fprintf(stderr, "The screen cannot be read\n");
        return 1;
    }
    CaptureWindow window(shot, options);
    QObject::connect(&window, &CaptureWindow::finished, &app, &QApplication::quit);
    window.setGeometry(screen->geometry());
    window.showFullScreen();
    window.activateWindow();
    app.exec();
    return handBack(window.result());
}
