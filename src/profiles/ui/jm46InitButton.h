#pragma once

#include <QPushButton>

// Initialise button of the device and profile panel; asks to reset the application data.
class jm46InitButton : public QPushButton
{
    Q_OBJECT
public:
    explicit jm46InitButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
