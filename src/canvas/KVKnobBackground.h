#pragma once

#include <QColor>
#include <QWidget>

// The round backdrop behind a knob: a ringed disc with an inner disc in its colour.
class KVKnobBackground : public QWidget
{
    Q_OBJECT
public:
    KVKnobBackground(const QColor &colour, QWidget *parent = nullptr);

    QColor getColour() const { return colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QColor colour;
};
