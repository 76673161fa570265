/*
 * Offers a changeable list of texts in a drop-down menu and reports the picked position. The texts
 * are kept in m_items and again as menu rows; both lists must hold the same entries in the same
 * order, since one index serves both. The methods that fill, insert or remove therefore change the
 * two together. Choosing a default from code sets text and index without a signal, while a pick in
 * the menu emits sigIndexChanged().
 */
#include "editors/CustomSelectButton.h"

#include "editors/SelectMenuSupport.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

CustomSelectButton::CustomSelectButton(QWidget *parent)
    : QPushButton(parent)
    , m_menu(new QMenu(this))
    , m_checkIcon(QStringLiteral(":/images/selected.png"))
{
    setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(190,190,190); border: 1px solid rgb(122,122,122); color: black;"
        " text-align: left; font-size: 12px; padding-right: 4px; padding-left: 2px;"
        " background-image: url(:/images/arrow_down_icon.png); background-origin: content;"
        " background-position: right; background-repeat: no-repeat; }"
        "QPushButton:hover { background-color: rgb(71,71,71); }"));
    m_menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(190,190,190); padding: 4px; }"
        "QMenu::item { color: white; background-color: rgb(71,71,71); padding: 3px; }"
        "QMenu::item:selected { background-color: rgb(0,120,255); }"
        "QMenu::separator { height: 2px; }"));
    m_menu->setMinimumSize(160, height());
}

CustomSelectButton::~CustomSelectButton()
{
    m_menu->clear();
}

void CustomSelectButton::setItems(QList<QString> items)
{
    // Lookups and removals go by text and stop at the first match, so the list starts out without
    // doubles.
    items = SelectMenuSupport::withoutDuplicates(items);
    m_menu->clear();
    m_items.clear();
    for (const QString &item : items) {
        m_items.append(item);
        m_menu->addAction(item);
    }
}

QList<QString> CustomSelectButton::getItems() const
{
    return m_items;
}

// Writes index only when the item is found; otherwise the caller's value stays untouched.
bool CustomSelectButton::existItem(QString item, int &index) const
{
    const int found = m_items.indexOf(item);
    if (found < 0)
        return false;
    index = found;
    return true;
}

// An unknown item is ignored, and the earlier text and index remain.
void CustomSelectButton::setDefaultItem(QString item)
{
    int index = 0;
    if (!existItem(item, index))
        return;
    setText(item);
    m_currentIndex = index;
}

void CustomSelectButton::setDefaultItem(int index)
{
    // Valid positions run from 0 to size - 1, so an empty list accepts none.
    if (index < 0 || index >= m_items.size())
        return;
    setText(m_items.at(index));
    m_currentIndex = index;
}

QString CustomSelectButton::getDefaultItem() const
{
    // The button's text serves as the selected item, so a setText() from outside changes this
    // answer but not the index.
    return text();
}

int CustomSelectButton::getDefaultItemIndex() const
{
    return m_currentIndex;
}

void CustomSelectButton::insertItem(int index, QString item)
{
    const QList<QAction *> rows = m_menu->actions();
    // Any index without a row to insert before, negative ones included, means the end: with three
    // items, 3 or -1 appends.
    if (index < 0 || index >= m_items.size() || index >= rows.size()) {
        m_items.append(item);
        m_menu->addAction(item);
        return;
    }
    m_items.insert(index, item);
    // The menu is the action's parent, so clear() in setItems() deletes it along with the rows
    // made by addAction().
    m_menu->insertAction(rows.at(index), new QAction(item, m_menu));
}

void CustomSelectButton::removeItem(QString item)
{
    const int index = m_items.indexOf(item);
    if (index < 0)
        return;
    m_items.removeAt(index);
    for (QAction *row : m_menu->actions()) {
        if (row->text() == item) {
            m_menu->removeAction(row);
            // removeAction() only takes the row out of the menu, so the action has to be deleted
            // separately.
            row->deleteLater();
            break;
        }
    }
}

void CustomSelectButton::showMenu()
{
    const int position = SelectMenuSupport::runMenu(this, m_menu, m_checkIcon, m_currentIndex, false);
    // A negative position means there is no new choice, so index and receivers are left alone.
    if (position < 0)
        return;
    m_currentIndex = position;
    emit sigIndexChanged(position);
}

void CustomSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Replaces the minimum width of 160 from the constructor with the button's own width.
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void CustomSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // With no items there is nothing to pick, so the menu stays closed.
    if (!m_menu->actions().isEmpty())
        showMenu();
}
