#pragma once

#include <QPushButton>

// The title strip's button that minimises the window; its symbol is a dash.
class RestoreButton : public QPushButton
{
    Q_OBJECT
public:
    explicit RestoreButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
