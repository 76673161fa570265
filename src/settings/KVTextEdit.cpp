/*
 * Filters key presses of a text field so that typing adds only hexadecimal digits. keyPressEvent
 * passes editing keys, select-all and copy to QTextEdit, swallows paste, inserts digits itself
 * with the blanks between pairs, and answers other input with an error message. Text set from code
 * passes none of these checks.
 */
#include "settings/KVTextEdit.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace {
// Modifier and lock keys are listed too: pressed alone they give no digit and would otherwise
// bring up the error message.
bool isEditingKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backspace:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Pause:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Menu:
        return true;
    default:
        return false;
    }
}

bool isHexDigit(const QString &text)
{
    if (text.size() != 1)
        return false;
    const QChar c = text.at(0);
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
} // namespace

KVTextEdit::KVTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
}

void KVTextEdit::setTextFormatting(TextFormatting formatting)
{
    textFormatting = formatting;
}

void KVTextEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (isEditingKey(key)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // The modifiers must match exactly; other Ctrl combinations, such as Ctrl+X, go on to the
    // digit check.
    if (event->modifiers() == Qt::ControlModifier) {
        if (key == Qt::Key_A || key == Qt::Key_C) {
            QTextEdit::keyPressEvent(event);
            return;
        }
        if (key == Qt::Key_V) {
            event->accept();
            return;
        }
    }
    const QString typed = event->text();
    if (isHexDigit(typed)) {
        const QString text = toPlainText();
        QTextCursor cursor = textCursor();
        // Starts a new pair when the last one is full, judged from the end of the whole text: "01"
        // plus 0 gives "01 0"; now the second-last character is a blank, so a joins as "01 0a".
        if (text.size() == 2 || (text.size() >= 3 && text.at(text.size() - 2) != QLatin1Char(' ')))
            cursor.insertText(QStringLiteral(" ") + typed);
        else
            cursor.insertText(typed);
        setTextCursor(cursor);
        event->accept();
        return;
    }
    event->ignore();
    LanguageUtilities *language = LanguageUtilities::instance();
    CustomMessageBox::showError(language, nullptr, language->getTranslation(QStringLiteral("Error"), QStringLiteral("错误")),
                                language->getTranslation(QStringLiteral("PleaseEnterCorrectFormat"),
                                                         QStringLiteral("请输入正确的格式 0-9 a-f A-F 例如01 0a 0F")),
                                QMessageBox::Ok, QMessageBox::NoButton);
}

bool KVTextEdit::canInsertFromMimeData(const QMimeData *) const
{
    return false;
}

void KVTextEdit::insertFromMimeData(const QMimeData *)
{
}
