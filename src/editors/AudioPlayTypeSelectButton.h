/*
 * Declares a button with its own menu, whose selection is a row position set silently from code or
 * picked by the user.
 */
#pragma once

#include <QIcon>
#include <QPushButton>

class QMenu;

// Drop-down choosing how a further press acts on a playing sound (0-3).
class AudioPlayTypeSelectButton : public QPushButton
{
    Q_OBJECT
public:
    explicit AudioPlayTypeSelectButton(QWidget *parent = nullptr);
    ~AudioPlayTypeSelectButton() override;

    void setCurrentIndex(int index);
    void setCurrentText(const QString &text);

    QMenu *menu() const { return m_menu; }

signals:
    // Carries the new row position, and is not sent when the shown row is picked again.
    void audioPlayTypeChanged(int actionType);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showMenu();

    QMenu *m_menu = nullptr;
    QIcon m_checkIcon;
    // Starts at the first row although the button has no text until a setter or a pick supplies
    // one.
    int m_currentIndex = 0;
};
