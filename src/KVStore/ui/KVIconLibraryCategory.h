#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>

class QEnterEvent;
class QEvent;
class QLabel;

// The collapsible header of one icon pack: an arrow, the pack's picture and
// its name with the number of icons. The window connects `clicked` and
// tells the header whether its grid is open.
class KVIconLibraryCategory : public QPushButton
{
    Q_OBJECT
public:
    explicit KVIconLibraryCategory(QWidget *parent = nullptr);

    // Shows the picture at 24 x 24 pixels.
    void setIcon(const QPixmap &picture);
    void setCategory(const QString &category);
    QString getCategory() const;

    void onChlicked(bool expanded);
    bool isActionsShow() const { return expanded; }
    void updateArrowStyle();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QLabel *arrowLabel = nullptr;
    QLabel *iconLabel = nullptr;
    QLabel *nameLabel = nullptr;
    bool hovered = false;
    bool expanded = false;
};
