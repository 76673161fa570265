/*
 * Runs the pop-up menu of a button: the last check mark is taken off, the current row is marked,
 * and the picked row's text goes back onto the button, whose text then serves as the record of the
 * choice. A small helper drops repeated list entries.
 */
#include "editors/SelectMenuSupport.h"

#include "keys/KVKeyInteraction.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontMetrics>
#include <QIcon>
#include <QMenu>

namespace SelectMenuSupport {

QList<QString> withoutDuplicates(const QList<QString> &items)
{
    QList<QString> result;
    for (const QString &item : items) {
        // The first occurrence wins, so A, B, A gives A, B in the original order.
        if (!result.contains(item))
            result.append(item);
    }
    return result;
}

int runMenu(QAbstractButton *button, QMenu *menu, const QIcon &checkIcon, int currentIndex, bool widenToLongest)
{
    // The default action is the row marked on the previous run; its icon must go first, or two
    // rows could show the mark.
    if (QAction *previous = menu->defaultAction())
        previous->setIcon(QIcon());
    const QList<QAction *> rows = menu->actions();

    QAction *current = nullptr;
    if (currentIndex >= 0 && currentIndex < rows.size()) {
        current = rows.at(currentIndex);
    } else if (!button->text().isEmpty()) {
        for (QAction *row : rows) {
            if (row->text() == button->text()) {
                current = row;
                break;
            }
        }
    } else if (!rows.isEmpty()) {
        current = rows.first();
    }
    if (current) {
        current->setIcon(checkIcon);
        menu->setDefaultAction(current);
    }

    if (widenToLongest) {
        QString longest;
        for (QAction *row : rows) {
            if (row->text().size() > longest.size())
                longest = row->text();
        }
        const int advance = QFontMetrics(menu->font()).horizontalAdvance(longest) + 64;
        menu->setMinimumWidth(qMax(button->width(), advance));
    }

    menu->adjustSize();
    QAction *picked = KVKeyInteraction::runMenu(menu, button->mapToGlobal(QPoint(0, button->height())));
    if (!picked || picked->text() == button->text())
        return -1;
    // An action that is not one of the menu's own rows counts as no pick.
    const int position = rows.indexOf(picked);
    if (position < 0)
        return -1;
    button->setText(picked->text());
    return position;
}

} // namespace SelectMenuSupport
