#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QMovie;

// Frameless window showing the splash picture (animated when it is a GIF),
// the centre text and, when asked, the software name and version. Its icon is
// the "App-logo.png" beside the picture, when there is one.
class SplashScreenWindow : public QWidget
{
    Q_OBJECT
public:
    SplashScreenWindow(const QString &imagePath, bool drawTexts, const QString &softwareName, const QString &version,
                       const QString &centreText, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMovie *m_movie = nullptr;
    QPixmap m_picture;
    bool m_drawTexts;
    QString m_softwareName;
    QString m_version;
    QString m_centreText;
};
