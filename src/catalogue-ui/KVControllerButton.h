#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>

class QLabel;

// One controller tab: an optional icon and a caption laid out on a push
// button, styled as selected or not.
class KVControllerButton : public QPushButton
{
    Q_OBJECT

public:
    explicit KVControllerButton(QWidget *parent = nullptr);

    void setDisplayText(const QString &text);
    QString displayText() const;
    void setDisplayIcon(const QString &path);
    QPixmap displayIcon() const;

    void changeStyles(bool selected);
    bool isOnClickStyles() const { return onClickStyles; }

    static const QString selectedStyleSheet;
    static const QString unselectedStyleSheet;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *iconLabel = nullptr;
    QLabel *textLabel = nullptr;
    QString backgroundColor;
    bool onClickStyles = false;
};
