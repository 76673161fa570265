#pragma once

#include <QPushButton>

// The title strip's button that switches between maximised and normal size; its symbol is a square.
class ZoomButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ZoomButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
