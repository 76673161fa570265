/*
 * Shows a styled button whose left click opens a menu of text entries. The press fits the menu to
 * the button's width, and the release takes over the shown text and runs refreshMenuBar, which
 * rebuilds the menu from the entries and blocks until it closes. A new choice is signalled and
 * then shown.
 */
#include "OBSWebSocketPlugin/ui/OBSDropDownSelectButton.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

namespace {

const QString kButtonStyle = QStringLiteral(
    "QPushButton {    background-color: rgb(61, 61, 61);   background-image: url(:/images/arrow_down_icon.png);   "
    "background-origin: content;   background-position: right;   background-repeat: no-repeat;   "
    "border: 1px solid rgb(122, 122, 122);   padding-right: 4px;   padding-left: 2px;   text-align: left;   "
    "font-size: 12px;   color: rgb(255, 255, 255);}QPushButton:hover { background-color: rgb(71, 71, 71); }");

const QString kMenuStyle = QStringLiteral(
    "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }QMenu::spearator { height: 2px; }"
    "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 3px 3px 3px 3px; }"
    "QMenu::item:selected { background-color: rgb(0, 120, 255); }");

} // namespace

OBSDropDownSelectButton::OBSDropDownSelectButton(QWidget *parent)
    : QPushButton(parent), menu(new QMenu(nullptr)), selectedIcon(QStringLiteral(":/images/selected.png"))
{
    menu->setStyleSheet(kMenuStyle);
    setStyleSheet(kButtonStyle);
}

OBSDropDownSelectButton::~OBSDropDownSelectButton()
{
    menu->clear();
    // The menu was made without a parent, so no other object deletes it.
    delete menu;
}

void OBSDropDownSelectButton::insertOBSOperation(const QString &entry)
{
    operations.append(entry);
}

void OBSDropDownSelectButton::insertOBSOperation(const QList<QString> &entries)
{
    operations.append(entries);
}

void OBSDropDownSelectButton::removeOBSOperation(const QString &entry)
{
    if (entry.isEmpty())
        return;
    operations.removeOne(entry);
    // setText does not raise selectChange, so listeners are not told that the shown text moved to
    // another entry.
    if (text() == entry)
        setText(operations.isEmpty() ? QString() : operations.first());
}

void OBSDropDownSelectButton::clearOBSOperation()
{
    operations.clear();
}

QList<QString> OBSDropDownSelectButton::obsOperations() const
{
    return operations;
}

void OBSDropDownSelectButton::refreshMenuBar()
{
    menu->clear();
    QAction *marked = nullptr;
    for (const QString &entry : std::as_const(operations)) {
        QAction *action = menu->addAction(entry);
        // With no current text the first entry becomes the default, without the icon. Otherwise it
        // is the first equal entry, so only one of several duplicates is marked.
        if (!marked && (currentText.isEmpty() || entry == currentText))
            marked = action;
    }
    if (marked) {
        if (!currentText.isEmpty())
            marked->setIcon(selectedIcon);
        menu->setDefaultAction(marked);
    }
    menu->adjustSize();
    QAction *picked = menu->exec(mapToGlobal(QPoint(0, height())));
    // exec returns null when the menu is closed without a choice; then the current text stays and
    // nothing is signalled.
    if (picked && picked->text() != currentText) {
        currentText = picked->text();
        // Emitted before setText, so a slot still sees the old button text, and text it sets
        // itself is overwritten below.
        emit selectChange(currentText);
    }
    setText(currentText);
}

void OBSDropDownSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (menu->width() != width())
        menu->setMinimumWidth(width());
}

void OBSDropDownSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (operations.isEmpty()) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    // The owner may have changed the text with setText, so the marking starts from what the button
    // shows now.
    currentText = text();
    refreshMenuBar();
}
