#pragma once

#include <QPen>
#include <QWidget>

class CloseButton;
class RestoreButton;
class ZoomButton;

// The window controls drawn inside the main window: the notification bell
// taken over from the right toolbar, then minimise, maximise or normal size,
// and hide.
class WinTitle : public QWidget
{
    Q_OBJECT
public:
    explicit WinTitle(QWidget *parent = nullptr);

    // The pen the three buttons draw their symbols with.
    static QPen symbolPen();

    RestoreButton *getRestoreButton() const { return restoreButton; }
    ZoomButton *getZoomButton() const { return zoomButton; }
    CloseButton *getCloseButton() const { return closeButton; }

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onButton1Clicked();
    void onButton2Clicked();
    void onButton3Clicked();

private:
    RestoreButton *restoreButton = nullptr;
    ZoomButton *zoomButton = nullptr;
    CloseButton *closeButton = nullptr;
};
