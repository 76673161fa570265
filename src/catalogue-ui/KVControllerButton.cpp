/*
 * Lays out an icon and a caption on a push button and switches between two style sheets for the
 * selected and unselected look. Both labels start hidden and appear once their setter gets usable
 * content, so an empty part takes no room in the centred layout. changeStyles sets the look and
 * the flag together, which keeps isOnClickStyles in line with what is shown.
 */
#include "catalogue-ui/KVControllerButton.h"

#include <QHBoxLayout>
#include <QLabel>

const QString KVControllerButton::selectedStyleSheet = QStringLiteral(
    "QPushButton { border: none; border-radius: 10px; background-color: rgb(80, 80, 80); color: rgb(150, 150, 150); "
    "border-bottom: 3px solid rgb(0,120,255);  }QPushButton:hover { border: none; border-radius: 10px; "
    "background-color: rgb(55, 55, 55); color: rgb(150, 150, 150); border-bottom: 3px solid rgb(0,120,255) }QLabel { "
    "border: none; background-color: transparent; color: rgb(150, 150, 150); }QLabel:hover { border: none; "
    "background-color: transparent; color: rgb(150, 150, 150); }");

// The %1 is the resting background, filled in by changeStyles; the selected sheet has no
// placeholder and is applied unchanged.
const QString KVControllerButton::unselectedStyleSheet = QStringLiteral(
    "QPushButton { border: none; border-radius: 10px; background-color: %1; color: rgb(150, 150, 150); "
    "}QPushButton:hover { border: none; border-radius: 10px; background-color: rgb(55, 55, 55); color: rgb(170, 170, "
    "170); }QLabel { border: none; background-color: transparent; color: rgb(150, 150, 150); }QLabel:hover { border: "
    "none; background-color: transparent; color: rgb(170, 170, 170); }");

KVControllerButton::KVControllerButton(QWidget *parent) : QPushButton(parent)
{
    iconLabel = new QLabel(this);
    iconLabel->hide();
    textLabel = new QLabel(this);
    textLabel->setWordWrap(true);
    textLabel->hide();
    auto *layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(iconLabel);
    layout->addWidget(textLabel);
}

// An empty text hides the caption again; otherwise the tooltip repeats it in full.
void KVControllerButton::setDisplayText(const QString &text)
{
    textLabel->setText(text);
    textLabel->setToolTip(text);
    textLabel->setVisible(!text.isEmpty());
}

QString KVControllerButton::displayText() const
{
    return textLabel->text();
}

void KVControllerButton::setDisplayIcon(const QString &path)
{
    // A path that cannot be loaded gives a null pixmap, which hides the icon label instead of
    // leaving a gap beside the caption.
    const QPixmap pixmap(path);
    iconLabel->setPixmap(pixmap);
    iconLabel->setVisible(!pixmap.isNull());
}

QPixmap KVControllerButton::displayIcon() const
{
    return iconLabel->pixmap();
}

void KVControllerButton::changeStyles(bool selected)
{
    onClickStyles = selected;
    setStyleSheet(selected ? selectedStyleSheet : unselectedStyleSheet.arg(backgroundColor));
}

void KVControllerButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
}
