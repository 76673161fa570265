#pragma once

#include <QLabel>

// The bordered label of a device view that shows the screensaver notes. It
// takes every mouse press, release and double click; with the update flag a
// right click offers a one-item menu.
class KVScreensaverLabel : public QLabel
{
    Q_OBJECT
public:
    KVScreensaverLabel(QWidget *parent = nullptr, bool canUpdateImage = false);

    void setCanUpdateImage(bool canUpdateImage);
    bool canUpdateImage() const { return canUpdate; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private slots:
    void updateImage();

private:
    bool canUpdate = false;
};
