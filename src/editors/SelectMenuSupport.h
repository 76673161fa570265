#pragma once

#include <QList>
#include <QString>

class QAbstractButton;
class QIcon;
class QMenu;

// Shared steps of the drop-down select buttons.
namespace SelectMenuSupport {

// The list with every later repeat of an entry dropped.
QList<QString> withoutDuplicates(const QList<QString> &items);

// Marks the current row (by index, else by the button text, else the first
// when the text is empty), opens the menu below the button and returns the
// picked row's position, or -1 when nothing or the shown text was picked.
int runMenu(QAbstractButton *button, QMenu *menu, const QIcon &checkIcon, int currentIndex, bool widenToLongest);

} // namespace SelectMenuSupport
