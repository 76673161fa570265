/*
 * Keeps a list of texts and a menu whose rows match it position by position, and lets the user
 * pick one row. The methods that change the list change the menu along with it, since the current
 * index and sigIndexChanged count in both. A left press widens the menu, a left release runs it
 * through SelectMenuSupport, and the position that comes back becomes the current index. Choosing
 * a default by code sets text and index without a signal.
 */
#include "editors/KVBaseSelectButton.h"

#include "editors/SelectMenuSupport.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QString kDialModel = QStringLiteral("PELTRIXDIALY8");
const QString kDialShown = QStringLiteral("PELTRIXDIAL");

// setItems stores the mapped text and not the original, so existItem and setDefaultItem have to be
// given the shown name; other names pass through unchanged.
QString shownText(const QString &item)
{
    return item == kDialModel ? kDialShown : item;
}

} // namespace

KVBaseSelectButton::KVBaseSelectButton(QWidget *parent)
    : QPushButton(parent)
    , m_menu(new QMenu(this))
    , m_checkIcon(QStringLiteral(":/images/selected.png"))
{
    setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(190,190,190); border: none; border-radius: 5px; color: black;"
        " text-align: center; padding-right: 4px; padding-left: 2px; }"
        "QPushButton:hover { background-color: rgb(170,170,170); }"
        "QPushButton { background-image: url(:/images/arrow_down_icon.png); background-origin: content;"
        " background-position: right; background-repeat: no-repeat; }"));
    m_menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71,71,71); padding: 4px; }"
        "QMenu::item { color: white; background-color: rgb(71,71,71); padding: 3px; text-align: center; }"
        "QMenu::item:selected { background-color: rgb(0,120,255); }"
        "QMenu::separator { height: 2px; }"));
    m_menu->setMinimumSize(160, height());
}

KVBaseSelectButton::~KVBaseSelectButton()
{
    m_menu->clear();
}

// Leaves the button's text and the current index as they were; setDefaultItem sets both.
void KVBaseSelectButton::setItems(QList<QString> items)
{
    items = SelectMenuSupport::withoutDuplicates(items);
    m_menu->clear();
    m_items.clear();
    for (const QString &item : items) {
        const QString text = shownText(item);
        m_items.append(text);
        m_menu->addAction(text);
    }
}

void KVBaseSelectButton::addItem(QString item)
{
    m_items.append(item);
    m_menu->addAction(item);
}

void KVBaseSelectButton::addSeparatorItem()
{
    // The empty string holds the separator's place: after A, a separator and B, the text B is at
    // index 2 in the list and in the menu.
    m_items.append(QString());
    m_menu->addSeparator();
}

QString KVBaseSelectButton::getItem(int index) const
{
    return m_items.value(index);
}

QList<QString> KVBaseSelectButton::getItems() const
{
    return m_items;
}

// The index is written only on a match, so the caller's value survives a miss.
bool KVBaseSelectButton::existItem(QString item, int &index) const
{
    const int found = m_items.indexOf(item);
    if (found < 0)
        return false;
    index = found;
    return true;
}

void KVBaseSelectButton::setDefaultItem(QString item)
{
    int index = 0;
    if (!existItem(item, index))
        return;
    setText(item);
    m_currentIndex = index;
}

void KVBaseSelectButton::setDefaultItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    setText(m_items.at(index));
    m_currentIndex = index;
}

QString KVBaseSelectButton::getDefaultItem() const
{
    return text();
}

int KVBaseSelectButton::getDefaultItemIndex() const
{
    return m_currentIndex;
}

void KVBaseSelectButton::insertItem(int index, QString item)
{
    const QList<QAction *> rows = m_menu->actions();
    // An index outside the list appends: with three items, both 3 and -1 add at the end. The rows
    // were read before the insertion, so rows.at(index) is the row that has to move down.
    if (index < 0 || index >= m_items.size() || index >= rows.size()) {
        addItem(item);
        return;
    }
    m_items.insert(index, item);
    QAction *row = new QAction(item, m_menu);
    m_menu->insertAction(rows.at(index), row);
}

void KVBaseSelectButton::removeItem(QString item)
{
    const int index = m_items.indexOf(item);
    if (index < 0)
        return;
    m_items.removeAt(index);
    // Takes the first row with this text, just as indexOf found the first item, which keeps list
    // and menu in step. removeAction only detaches the row, so it is deleted separately.
    for (QAction *row : m_menu->actions()) {
        if (row->text() == item) {
            m_menu->removeAction(row);
            row->deleteLater();
            break;
        }
    }
}

void KVBaseSelectButton::clearItems()
{
    m_menu->clear();
    m_items.clear();
    m_currentIndex = 0;
    setText(QString());
}

void KVBaseSelectButton::setItemIndexUUID(QHash<int, QString> table)
{
    m_itemIndexUUID = table;
}

QHash<int, QString> KVBaseSelectButton::getItemIndexUUID() const
{
    return m_itemIndexUUID;
}

void KVBaseSelectButton::showMenu()
{
    const int position = SelectMenuSupport::runMenu(this, m_menu, m_checkIcon, m_currentIndex, true);
    if (position < 0)
        return;
    // Stored before the signal, so a slot reading getDefaultItemIndex gets the new position.
    m_currentIndex = position;
    emit sigIndexChanged(position);
}

void KVBaseSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press only prepares the width; without rows, neither the press nor the release does
    // anything.
    if (!m_menu->actions().isEmpty() && m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void KVBaseSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!m_menu->actions().isEmpty())
        showMenu();
}

void KVBaseSelectButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    // Only a button with this object name gets the picture, painted over the normal button and
    // scaled into 58 by 35 pixels.
    if (objectName() != QLatin1String("DeviceChose"))
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(35, 3, 58, 35), QPixmap(QStringLiteral(":/images/jm46_group25.png")));
}
