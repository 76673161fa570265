/*
 * Shows a text label that keeps mouse input to itself and, with the update flag set, answers the
 * release of the right button with a menu of one entry. Choosing the entry runs a slot of the
 * label. The flag is read at each release, so a change made through the setter counts from the
 * next click.
 */
#include "settings/KVScreensaverLabel.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "keys/KVKeyInteraction.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

namespace {

const char *kMenuStyle =
    "QMenu { background-color: rgb(71, 71, 71); padding: 4px; } QMenu::spearator { height: 2px; } "
    "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 6px 6px 6px 6px; }"
    "QMenu::item:selected { background-color: rgb(0, 120, 255); }"
    "QMenu::item QLabel { color: rgb(120, 120, 120); background-color: rgb(71, 71, 71); padding: 6px 6px 6px 3px; }";

} // namespace

KVScreensaverLabel::KVScreensaverLabel(QWidget *parent, bool canUpdateImage)
    : QLabel(parent)
    , canUpdate(canUpdateImage)
{
    setStyleSheet(QStringLiteral("QLabel { color: rgb(255, 255, 255); border: 1px solid rgb(71, 71, 71); }"));
}

void KVScreensaverLabel::setCanUpdateImage(bool canUpdateImage)
{
    canUpdate = canUpdateImage;
}

void KVScreensaverLabel::mousePressEvent(QMouseEvent *event)
{
    // An accepted mouse event is not passed on to the parent widget.
    event->accept();
}

void KVScreensaverLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::RightButton || !canUpdate)
        return;
    auto *menu = new QMenu(this);
    menu->setStyleSheet(QString::fromLatin1(kMenuStyle));
    QAction *change = menu->addAction(LanguageUtilities::instance()->getTranslation(
        QStringLiteral("ChangeImage"), QStringLiteral("更换图像")));
    connect(change, &QAction::triggered, this, &KVScreensaverLabel::updateImage);
    KVKeyInteraction::runMenu(menu, QCursor::pos());
    menu->clear();
    // The label is the menu's parent, so without this line one more menu would stay alive after
    // each right click until the label is destroyed.
    menu->deleteLater();
}

void KVScreensaverLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void KVScreensaverLabel::updateImage()
{
}
