#pragma once

#include <QPushButton>

class KVSorwenWidget;

// The support panel's e-mail button: hovering shows the address pop-up.
class KVSorwenButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KVSorwenButton(QWidget *parent = nullptr);

    KVSorwenWidget *getPopup() const { return popup; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    KVSorwenWidget *popup = nullptr;
};
