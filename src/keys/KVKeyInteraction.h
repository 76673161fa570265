#pragma once

#include <QPoint>
#include <QString>
#include <Qt>
#include <functional>

class QAction;
class QDialog;
class QDrag;
class QDropEvent;
class QMenu;
class QObject;

// The modal steps of key editing: confirmation dialogs, the context menu and
// a key drag. Each runs through a replaceable runner so tests can answer it;
// under the test platform a step nobody answers is refused instead of blocking.
class KVKeyInteraction
{
public:
    using DialogRunner = std::function<int(QDialog *dialog)>;
    using MenuRunner = std::function<QAction *(QMenu *menu, const QPoint &position)>;
    using DragRunner = std::function<Qt::DropAction(QDrag *drag, Qt::DropActions actions)>;

    // QDialog::exec, or the installed runner.
    static int runDialog(QDialog *dialog);
    // QMenu::exec at the position, or the installed runner.
    static QAction *runMenu(QMenu *menu, const QPoint &position);
    // QDrag::exec, or the installed runner.
    static Qt::DropAction runDrag(QDrag *drag, Qt::DropActions actions);
    // An error message box titled "Error"; the text is looked up under the
    // language key with the default text.
    static void showError(const char *textKey, const QString &defaultText);

    // An empty function restores the default.
    static void setDialogRunner(DialogRunner runner);
    static void setMenuRunner(MenuRunner runner);
    static void setDragRunner(DragRunner runner);

    // The source of a drop: the installed override while one is set (a
    // synthetic drop event has no drag manager behind it), else the event's.
    static QObject *dragSource(const QDropEvent *event);
    static void setDragSourceOverride(QObject *source);

private:
    static DialogRunner &dialogRunner();
    static MenuRunner &menuRunner();
    static DragRunner &dragRunner();
    static QObject *&sourceOverride();
};
