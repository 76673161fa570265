#pragma once

#include <QPushButton>

// Setting button of the device and profile panel; opens the settings window.
class jm46settingButton : public QPushButton
{
    Q_OBJECT
public:
    explicit jm46settingButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
