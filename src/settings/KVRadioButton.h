#pragma once

#include <QRadioButton>

class QLabel;

// A radio button whose text wraps over several lines; a click anywhere on
// it, the wrapped text included, toggles it.
class KVRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit KVRadioButton(QWidget *parent = nullptr);

    void setText(const QString &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QLabel *label = nullptr;
};
