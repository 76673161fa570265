#pragma once

#include <QLabel>

// The screensaver preview of a mode model.
class KVScreensaverLabel : public QLabel
{
    Q_OBJECT
public:
    KVScreensaverLabel(QWidget *parent = nullptr, bool clickable = false);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool clickable = false;
};
