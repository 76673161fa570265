/*
 * Shows a splash picture in a centred window and draws the texts over it. The constructor settles
 * once whether the picture is a movie, a still or missing, and takes the window's size from it;
 * paintEvent() then draws whichever there is. A movie asks for a repaint at each new frame.
 */
#include "SplashScreenWindow.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMovie>
#include <QPainter>
#include <QScreen>

namespace {
const QSize kFallbackSize(600, 360);
}

SplashScreenWindow::SplashScreenWindow(const QString &imagePath, bool drawTexts, const QString &softwareName,
                                       const QString &version, const QString &centreText, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_drawTexts(drawTexts)
    , m_softwareName(softwareName)
    , m_version(version)
    , m_centreText(centreText)
{
    // Closing deletes the window, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    QSize size = kFallbackSize;
    if (!imagePath.isEmpty()) {
        if (QFileInfo(imagePath).isFile()) {
            auto *movie = new QMovie(imagePath, QByteArray(), this);
            // Pictures with one frame, or whose frame count is unknown (0), are loaded as a still.
            if (movie->isValid() && movie->frameCount() > 1) {
                m_movie = movie;
                connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
                // Started before the size is taken, since the first frame has to be loaded for
                // that.
                m_movie->start();
                size = m_movie->currentPixmap().size();
            } else {
                delete movie;
                m_picture.load(imagePath);
                if (!m_picture.isNull())
                    size = m_picture.size();
            }
        }
        if (!m_movie && m_picture.isNull())
            qWarning().noquote() << "Cannot show the splash picture" << imagePath;

        // The brand's software icon lies beside its splash picture.
        const QString icon = QFileInfo(imagePath).dir().filePath(QStringLiteral("App-logo.png"));
        if (QFileInfo(icon).isFile())
            setWindowIcon(QIcon(icon));
    }
    resize(size.isEmpty() ? kFallbackSize : size);
    // On a 1920 by 1080 area at the origin, a 600 by 360 window goes to 660, 360.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SplashScreenWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPixmap frame = m_movie ? m_movie->currentPixmap() : m_picture;
    // Without a picture the window is a plain dark area, so the white texts stay readable.
    if (frame.isNull())
        painter.fillRect(rect(), QColor(38, 38, 38));
    else
        painter.drawPixmap(rect(), frame);

    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    // The text starts at mid-height and runs down, at 180 in a window 360 high.
    if (!m_centreText.isEmpty())
        painter.drawText(rect().adjusted(0, height() / 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, m_centreText);

    if (m_drawTexts) {
        const QRect bottom = rect().adjusted(16, 0, -16, -12);
        if (!m_softwareName.isEmpty())
            painter.drawText(bottom, Qt::AlignLeft | Qt::AlignBottom, m_softwareName);
        if (!m_version.isEmpty())
            painter.drawText(bottom, Qt::AlignRight | Qt::AlignBottom, m_version);
    }
}
