#pragma once

#include <QPushButton>

// The title strip's button that hides the window; its symbol is a cross.
class CloseButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CloseButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
