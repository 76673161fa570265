#pragma once

#include <QLineEdit>

// The delay editor of a step row: integers only, with the unit and a label
// painted inside its right end.
class DelayLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DelayLineEdit(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
