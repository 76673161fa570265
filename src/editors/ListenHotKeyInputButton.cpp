/*
 * A push button that shows text cut to its width and consumes key presses without passing them to
 * QPushButton, so Space does not click it.
 */
#include "editors/ListenHotKeyInputButton.h"

#include <QFontMetrics>
#include <QKeyEvent>

ListenHotKeyInputButton::ListenHotKeyInputButton(QWidget *parent)
    : QPushButton(parent)
{
    setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(61,61,61); border: 1px solid rgb(122,122,122);"
                                 " color: white; }"
                                 "QPushButton:hover { background-color: rgb(71,71,71); }"));
}

void ListenHotKeyInputButton::setDisplayText(const QString &text)
{
    // Elided for the width at the time of the call; a later resize does not cut the text anew.
    setText(QFontMetrics(font()).elidedText(text, Qt::ElideRight, width()));
    setToolTip(text);
}

void ListenHotKeyInputButton::keyPressEvent(QKeyEvent *event)
{
    // Keys go to the keyboard hook while the button listens.
    event->accept();
}

void ListenHotKeyInputButton::focusOutEvent(QFocusEvent *)
{
    emit listenHotKeyFocusOut();
}
