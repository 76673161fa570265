#pragma once

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QString>

class KVTimer;
class QPropertyAnimation;

// The main window's toast: slides in at the top right corner, shows two
// lines and a status icon for the display time, then slides out again.
// A click opens the notification panel.
class KVPropertyAnimationTips : public QLabel
{
    Q_OBJECT
public:
    explicit KVPropertyAnimationTips(QWidget *parent = nullptr);

    static constexpr int kAnimationMs = 100;

    // The main window's new size: parked just outside the right edge while
    // hidden, 10 px from it while shown.
    void updateLocation(QSize size);

    bool isShownTips() const { return shown; }
    int getDisplayTime() const { return displayTime; }

    QString getFirstTextFamily() const { return firstTextFamily; }
    void setFirstTextFamily(const QString &family) { firstTextFamily = family; }
    int getFirstTextSize() const { return firstTextSize; }
    void setFirstTextSize(int size) { firstTextSize = size; }
    QColor getFirstTextColor() const { return firstTextColor; }
    void setFirstTextColor(const QColor &color) { firstTextColor = color; }
    QString getSecondTextFamily() const { return secondTextFamily; }
    void setSecondTextFamily(const QString &family) { secondTextFamily = family; }
    int getSecondTextSize() const { return secondTextSize; }
    void setSecondTextSize(int size) { secondTextSize = size; }
    QColor getSecondTextColor() const { return secondTextColor; }
    void setSecondTextColor(const QColor &color) { secondTextColor = color; }

public slots:
    void showPropertyAnimationTips(const QString &firstText, const QString &secondText, const QPixmap &statusIcon,
                                   int displayTime);
    void hidePropertyAnimationTips();

signals:
    void sigShowNotificationWidget();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void closeTips();
    void updateAnimationRange();

    QPropertyAnimation *showAnimation = nullptr;
    QPropertyAnimation *hideAnimation = nullptr;
    bool showAnimationIdle = true;
    bool hideAnimationIdle = true;
    bool shown = false;
    int displayTime = 1500;
    KVTimer *displayTimer = nullptr;

    QLabel *iconLabel = nullptr;
    QLabel *firstTextLabel = nullptr;
    QLabel *secondTextLabel = nullptr;
    QLabel *statusIconLabel = nullptr;

    QString firstTextFamily;
    int firstTextSize = 10;
    QColor firstTextColor = Qt::white;
    QString secondTextFamily;
    int secondTextSize = 8;
    QColor secondTextColor = QColor(230, 230, 230);
};
