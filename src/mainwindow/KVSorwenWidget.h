#pragma once

#include <QPixmap>
#include <QWidget>

class KVTimer;
class QLabel;
class QPushButton;

// The e-mail pop-up of the support panel: the support address with a copy
// button. It stays open while the pointer is on it or on its button.
class KVSorwenWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KVSorwenWidget(QWidget *parent = nullptr);

    static constexpr int kHideDelayMs = 100;
    static QString supportEmailAddress();

    QString addressText() const;
    QPushButton *getCopyButton() const { return copyButton; }

public slots:
    // Shows the pop-up and keeps it open.
    void keepOpen();
    // Hides the pop-up 100 ms later unless the pointer comes back.
    void startHideTimer();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap backgroundPixmap;
    QPixmap emailPixmap;
    QLabel *pictureLabel = nullptr;
    QLabel *addressLabel = nullptr;
    QPushButton *copyButton = nullptr;
    KVTimer *hideTimer = nullptr;
};
