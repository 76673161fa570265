#pragma once

#include <QLabel>

// A picture tile: draws its picture stretched over the whole widget.
class KVFunctionButton : public QLabel
{
    Q_OBJECT
public:
    KVFunctionButton(const QString &picturePath, QWidget *parent = nullptr);

    QString getPicturePath() const { return picturePath; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QString picturePath;
};
