#pragma once

#include <QPushButton>

// Shows the assigned key combination, elided, with the full text as tool tip;
// reports every loss of the keyboard focus.
class ListenHotKeyInputButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ListenHotKeyInputButton(QWidget *parent = nullptr);

    void setDisplayText(const QString &text);

signals:
    void listenHotKeyFocusOut();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
