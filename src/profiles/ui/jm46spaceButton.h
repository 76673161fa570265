#pragma once

#include <QPushButton>

// Account button of the device and profile panel; opens the account home page.
class jm46spaceButton : public QPushButton
{
    Q_OBJECT
public:
    explicit jm46spaceButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
