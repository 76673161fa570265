#pragma once

#include <QCheckBox>

// A check box toggled by a mouse release anywhere on it; the release is not
// passed on, so a drop-down list holding it stays open.
class MyCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    MyCheckBox(QString text, QWidget *parent = nullptr);
    explicit MyCheckBox(QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
