#pragma once

#include "keys/KVKeyInteraction.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

// Answers the menus the widgets open: records what each menu showed, then
// clicks the row with the wanted text (or closes the menu with Escape when
// the text is empty or no row has it).
class MenuPicker
{
public:
    MenuPicker()
    {
        KVKeyInteraction::setMenuRunner([this](QMenu *menu, const QPoint &position) { return answer(menu, position); });
    }
    ~MenuPicker() { KVKeyInteraction::setMenuRunner({}); }

    QString pick;              // text of the row to click
    int opened = 0;            // menus opened so far
    QStringList rows;          // texts of the last menu's rows, separators as ""
    QString marked;            // text of the last menu's marked row, empty when none
    bool markedHasIcon = false;
    int minimumWidth = 0;
    QPoint position;

private:
    QAction *answer(QMenu *menu, const QPoint &at)
    {
        ++opened;
        position = at;
        rows.clear();
        for (QAction *row : menu->actions())
            rows << row->text();
        marked = menu->defaultAction() ? menu->defaultAction()->text() : QString();
        markedHasIcon = menu->defaultAction() && !menu->defaultAction()->icon().isNull();
        minimumWidth = menu->minimumWidth();

        menu->popup(at);
        if (!QTest::qWaitForWindowExposed(menu))
            return nullptr;
        QAction *chosen = nullptr;
        QObject::connect(menu, &QMenu::triggered, menu, [&chosen](QAction *action) { chosen = action; });
        QAction *target = nullptr;
        for (QAction *row : menu->actions()) {
            if (!pick.isEmpty() && !row->isSeparator() && row->text() == pick) {
                target = row;
                break;
            }
        }
        if (target) {
            const QPoint centre = menu->actionGeometry(target).center();
            QTest::mouseMove(menu, centre);
            QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
        QObject::disconnect(menu, &QMenu::triggered, menu, nullptr);
        menu->hide();
        return chosen;
    }
};
