#pragma once

#include <QWidget>

class KVSpinBox;
class QLabel;

// The two delays of a step: from key press to key release ("Delay1") and
// between two actions ("Delay2"), each 1 to 5000 ms.
class KVMultiActionDelaysConfigWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KVMultiActionDelaysConfigWidget(QWidget *parent = nullptr);

    // Clamps each value into 1..5000, then sets the first box and the second.
    void setMultiActionDelays(int delay1, int delay2);

    KVSpinBox *clickDelayBox() const { return pressToReleaseBox; }
    KVSpinBox *betweenActionsDelayBox() const { return betweenActionsBox; }

signals:
    void sigDelaysChanged(int delay1, int delay2);

public slots:
    void onDelaysChanged(int value);

private:
    QLabel *pressToReleaseIcon = nullptr;
    KVSpinBox *pressToReleaseBox = nullptr;
    QLabel *betweenActionsIcon = nullptr;
    KVSpinBox *betweenActionsBox = nullptr;
};
