/*
 * Opens a menu of key names beside a button and emits the text of the entry picked. When the left
 * mouse button is released, showMenu has resetMenu rebuild the whole menu, runs it, drops rows
 * that are no key and emits selectHotKey. Most group titles and the labels are translated, but key
 * names are fixed texts, because the picked row's text is itself the value receivers get;
 * rewording an entry changes that value.
 */
#include "editors/HotkeySelectButton.h"

#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>

namespace {

QString uiText(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

// Yields 36 entries, the digits 0 to 9 before the letters A to Z.
QStringList lettersAndNumbers()
{
    QStringList entries;
    for (char c = '0'; c <= '9'; ++c)
        entries << QString(QChar::fromLatin1(c));
    for (char c = 'A'; c <= 'Z'; ++c)
        entries << QString(QChar::fromLatin1(c));
    return entries;
}

QStringList functionKeys()
{
    QStringList entries;
    for (int n = 1; n <= 20; ++n)
        entries << QStringLiteral("F%1").arg(n);
    return entries;
}

// The prefix keeps NumPad 1 apart from the plain 1 of lettersAndNumbers, since only the text of an
// entry is emitted and not the submenu it came from.
QStringList numPad()
{
    QStringList entries;
    for (int n = 0; n <= 9; ++n)
        entries << QStringLiteral("NumPad %1").arg(n);
    entries << QStringLiteral("NumPad +") << QStringLiteral("NumPad -") << QStringLiteral("NumPad *")
            << QStringLiteral("NumPad /") << QStringLiteral("NumPad .") << QStringLiteral("NumPad Clear")
            << QStringLiteral("NumPad Enter");
    return entries;
}

} // namespace

HotkeySelectButton::HotkeySelectButton(QWidget *parent)
    : QPushButton(parent)
    , m_menu(new QMenu(this))
    , m_arrowIcon(QStringLiteral(":/images/arrow_down_icon.png"))
    , m_placeholderIcon(QStringLiteral(":/images/default_icon.png"))
{
    m_menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71,71,71); padding: 4px; }"
        "QMenu::item { color: white; background-color: rgb(71,71,71); padding: 3px; }"
        "QMenu::item:selected { background-color: rgb(0,120,255); }"
        "QMenu QLabel { color: rgb(150,150,150); background-color: rgb(71,71,71); }"
        "QMenu::separator { height: 2px; }"));
    m_menu->setMinimumSize(160, height());
    setIcon(m_arrowIcon);
    setToolTip(uiText("SelectHotkey", QStringLiteral("选择热键")));
}

void HotkeySelectButton::setShowFunctionKeys(bool show)
{
    m_showFunctionKeys = show;
}

// The action takes ownership of the label, and the menu, as its parent, owns the action. The row
// is disabled so that it serves as a heading and cannot be picked.
void HotkeySelectButton::addLabelRow(const QString &text)
{
    auto *row = new QWidgetAction(m_menu);
    row->setDefaultWidget(new QLabel(text));
    row->setEnabled(false);
    m_menu->addAction(row);
}

void HotkeySelectButton::addSubmenu(const QString &title, const QSize &minimum, const QStringList &entries)
{
    // addMenu does not take ownership, so the parent given here is what ties the submenu to the
    // menu and lets resetMenu find it again.
    auto *submenu = new QMenu(m_menu);
    submenu->setMinimumSize(minimum);
    submenu->setTitle(title);
    for (const QString &entry : entries)
        submenu->addAction(entry);
    // Calling first() needs a list that is not empty.
    if (!submenu->actions().isEmpty())
        submenu->actions().first()->setIcon(m_placeholderIcon);
    m_menu->addMenu(submenu);
}

void HotkeySelectButton::resetMenu()
{
    // The submenus and label rows of the last opening go with the rows.
    m_menu->clear();
    // clear() does not delete the submenus, which would otherwise pile up with each opening. The
    // search runs before the new submenus are added, so it catches only the old ones.
    for (QMenu *old : m_menu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();

    addLabelRow(uiText("SelectHotkeyManually", QStringLiteral("手动选择热键")));
    m_menu->addSeparator();
    addSubmenu(uiText("LettersAndNumbers", QStringLiteral("字母和数字")), QSize(60, 10), lettersAndNumbers());
    m_menu->addSeparator();
    for (const QString &entry : {QStringLiteral("←"), QStringLiteral("→"), QStringLiteral("↑"), QStringLiteral("↓")})
        m_menu->addAction(entry);
    m_menu->addSeparator();
    for (const char *entry : {"Tap", "Space", "Esc", "Return", "Backspace", "Home", "End", "PgUp", "PgDown", "Help",
                              "Del"})
        m_menu->addAction(QString::fromLatin1(entry));
    m_menu->addSeparator();
    addSubmenu(QStringLiteral("NumPad"), QSize(140, 10), numPad());
    addSubmenu(uiText("FKey", QStringLiteral("F键")), QSize(70, 10), functionKeys());
    m_menu->addSeparator();
    addSubmenu(uiText("Other", QStringLiteral("其它")), QSize(60, 10),
               {"`", "-", "=", "[", "]", "\\", ";", "'", ",", ".", "/"});
    m_menu->addSeparator();
    addLabelRow(uiText("ModifierKeys_HotkeysOnly", QStringLiteral("修饰键-仅热键")));
    for (const char *entry : {"Shift", "Control", "Option", "Command"})
        m_menu->addAction(QString::fromLatin1(entry));
    m_menu->addSeparator();
    for (const char *entry : {"R-Shift", "R-Control", "R-Option", "R-Command"})
        m_menu->addAction(QString::fromLatin1(entry));
    if (m_showFunctionKeys) {
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("Fn"));
    }
}

void HotkeySelectButton::showMenu()
{
    resetMenu();
    QAction *picked = KVKeyInteraction::runMenu(m_menu, mapToGlobal(QPoint(width(), 0)));
    // Closing the menu without a choice gives null. Submenu titles, separators and the disabled
    // labels are no key names and are dropped as well.
    if (!picked || picked->menu() || picked->isSeparator() || !picked->isEnabled())
        return;
    emit selectHotKey(picked->text());
}

void HotkeySelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The menu runs to its end before the base class sees the release, so a clicked() signal would
    // come after selectHotKey.
    if (event->button() == Qt::LeftButton)
        showMenu();
    QPushButton::mouseReleaseEvent(event);
}
