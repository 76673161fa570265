/*
 * A push button that shows the chosen application and opens a menu to change it. Two lists drive
 * it: items keeps the entries as they were given, and menuItems is the order shown, rebuilt from
 * items at each selection. A left release opens the menu; a pick there goes through
 * setSelectedItem and is then reported by signal. Position matters: the first of the items is
 * shown as it stands and reported as empty text, and the last one opens a file dialog.
 */
#include "profiles/ui/AppIdentifierSelectButton.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDesktopEntries.h"
#include "keys/KVKeyInteraction.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>

namespace {

// Member functions have to write ::text, because the button's own text() hides this one inside the
// class.
QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), defaultText, QString());
}

QString defaultSceneText()
{
    return text("DefaultScene", QStringLiteral("默认场景"));
}

// An application entry of the desktop or a program the user may run.
bool isApplicationFile(const QString &path)
{
    DesktopEntry entry;
    if (KVDesktopEntries::isDesktopEntry(path))
        return KVDesktopEntries::read(path, &entry) && entry.application;
    const QFileInfo info(path);
    // isFile() is needed as well, since a folder can carry the executable permission too.
    return info.isFile() && info.isExecutable();
}

} // namespace

AppIdentifierSelectButton::AppIdentifierSelectButton(QWidget *parent)
    : QPushButton(parent)
    , menu(new QMenu(this))
{
    menu->setMinimumWidth(160);
    menu->setMinimumHeight(height());
    setStyleSheet(QStringLiteral("QPushButton{background-color:rgb(61,61,61);"
                                 "background-image:url(:/images/arrow_down_icon.png);"
                                 "background-position:right;background-origin:content;background-repeat:none;"
                                 "border:1px solid rgb(122,122,122);padding-right:4px;padding-left:2px;"
                                 "text-align:left;color:white;font-size:12px;}"
                                 "QPushButton:hover{background-color:rgb(71,71,71);}"));
    menu->setStyleSheet(QStringLiteral("QMenu{background-color:rgb(71,71,71);padding:4px;}"
                                       "QMenu::item{color:white;padding:3px;}"
                                       "QMenu::item:selected{background-color:rgb(0,120,255);}"));
}

AppIdentifierSelectButton::~AppIdentifierSelectButton()
{
    // Drops the actions; the menu itself is deleted as a child of the button.
    menu->clear();
}

// Neither the selection nor the caption changes here. Call setSelectedItem afterwards to bring
// both in line with the new list.
void AppIdentifierSelectButton::setItem(QList<QString> values)
{
    items = values;
    menuItems = values;
}

// The new value becomes the last entry, the place that showMenu ties to the file dialog, so the
// entry for that dialog has to be added last.
void AppIdentifierSelectButton::addItem(QString value)
{
    items.append(value);
    menuItems.append(value);
}

QString AppIdentifierSelectButton::displayText(const QString &value) const
{
    if (value == QLatin1String("*"))
        return defaultSceneText();
    if (!items.isEmpty() && value == items.first())
        return value;
    return Utilities::getApplicationFileName(value);
}

void AppIdentifierSelectButton::showValue()
{
    setText(displayText(selectedItem));
    // These are the two cases where the caption is not a shortened path, so no tooltip is needed.
    // Otherwise the tooltip gives the full value.
    const bool plain = selectedItem == QLatin1String("*") || (!items.isEmpty() && selectedItem == items.first());
    setToolTip(plain ? QString() : selectedItem);
}

void AppIdentifierSelectButton::setSelectedItem(const QString &value)
{
    if (value.isEmpty())
        return;
    // Starting from items again drops a value that an earlier selection had put in, so chosen
    // files do not pile up.
    menuItems = items;
    if (items.isEmpty()) {
        menuItems = {value};
    } else if (value != items.first()) {
        menuItems.removeOne(value);
        // The selection goes right below the first entry. With items None, A, B, Other, choosing B
        // gives None, B, A, Other; choosing an unlisted X gives None, X, A, B, Other. items itself
        // stays unchanged.
        menuItems.insert(1, value);
    }
    selectedItem = value;
    showValue();
}

void AppIdentifierSelectButton::showMenu()
{
    if (menuItems.isEmpty())
        return;
    menu->clear();
    QList<QAction *> actions;
    QString longest;
    for (const QString &value : std::as_const(menuItems)) {
        QAction *action = nullptr;
        // A value that names an existing file is shown by its file name; one whose file is gone
        // falls to the last branch and appears in full.
        if (QFileInfo::exists(value)) {
            action = menu->addAction(QIcon(Utilities::getApplicationIcon(value)), Utilities::getApplicationFileName(value));
        } else if (value == QLatin1String("*")) {
            action = menu->addAction(QIcon(QStringLiteral(":/images/app.png")), defaultSceneText());
        } else {
            action = menu->addAction(QIcon(Utilities::getApplicationIcon(value)), value);
        }
        if (action->text().size() > longest.size())
            longest = action->text();
        // Holds one action per menu entry in the same order, without the separator, so an index
        // here is also an index into menuItems.
        actions.append(action);
    }
    // The line goes below the selected entry, which sits at index 0 or, after setSelectedItem, at
    // index 1. A menu too short to have an entry below it gets no line.
    const int separatorAfter = !selectedItem.isEmpty() && selectedItem == menuItems.first() ? 1 : 2;
    if (separatorAfter < actions.size())
        menu->insertSeparator(actions.at(separatorAfter));
    // Refreshes the caption before the menu runs, as the pick is compared with it afterwards.
    showValue();
    // A button 200 wide and a longest text of 150 give max(200, 214) = 214. The longest text is
    // picked by character count, not by pixels.
    menu->setMinimumWidth(qMax(width(), QFontMetrics(menu->font()).horizontalAdvance(longest) + 64));

    QAction *chosen = KVKeyInteraction::runMenu(menu, mapToGlobal(QPoint(0, height())));
    // A result that is none of the entries gives -1 and ends here. So does picking the entry
    // already shown, and neither emits the signal.
    const qsizetype index = actions.indexOf(chosen);
    if (index < 0 || chosen->text() == text())
        return;

    QString value = menuItems.at(index);
    // The last entry opens the dialog just while it is also the last of items; if a selection
    // moved that one up, the entry now at the bottom is an ordinary one.
    if (index == menuItems.size() - 1 && menuItems.size() > 1 && value == items.value(items.size() - 1)) {
        // "Other...": an application chosen by file, a desktop entry or a program.
        QFileDialog dialog(nullptr, ::text("SelectApp", QStringLiteral("选择应用")), Utilities::getOpenFilePath(),
                           ::text("All", QStringLiteral("全部")) + QStringLiteral(" (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (KVKeyInteraction::runDialog(&dialog) != QDialog::Accepted)
            return;
        value = dialog.selectedFiles().value(0);
        if (value.isEmpty())
            return;
        // Stored before the check below, so even a refused file sets the folder where the next
        // dialog opens.
        Utilities::saveOpenFilePath(QFileInfo(value).absolutePath());
        if (!isApplicationFile(value)) {
            qWarning() << "Neither an application entry nor a program, not bound:" << value;
            return;
        }
    }
    // Selecting comes before the signal, so a slot that calls getSelectedItem() sees the new
    // value. index still refers to the order before this call.
    setSelectedItem(value);
    emit sigOptionsChanged(index == 0 ? QString() : value);
}

// Neither mouse handler passes the event on to QPushButton, so the mouse does not trigger
// clicked(); opening the menu is left to the release.
void AppIdentifierSelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && menu->minimumWidth() != width())
        menu->setMinimumWidth(width());
}

void AppIdentifierSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showMenu();
}
