#pragma once

#include <QTextEdit>

// A text field for raw bytes: accepts hexadecimal digits only and groups
// them in pairs separated by a blank.
class KVTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    enum TextFormatting
    {
        Plain = 0,
        Decimal = 1,
        Hexadecimal = 2,
    };
    Q_ENUM(TextFormatting)

    explicit KVTextEdit(QWidget *parent = nullptr);

    void setTextFormatting(TextFormatting formatting);
    TextFormatting getTextFormatting() const { return textFormatting; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Pasting and dropping would bypass the digit check: both are refused.
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    TextFormatting textFormatting = Hexadecimal;
};
