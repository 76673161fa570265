/*
 * Runs the blocking steps of key editing behind replaceable functions. The dialog, menu and drag
 * steps share one order: an installed runner answers first, a simulated platform then gets a
 * refusal, and otherwise Qt's own exec runs. The runners and the drag source override live in
 * function statics, so a setting holds for the whole process until it is replaced.
 */
#include "keys/KVKeyInteraction.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVCommon/src/WindowPlacement.h"

#include <QDebug>
#include <QDialog>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>

KVKeyInteraction::DialogRunner &KVKeyInteraction::dialogRunner()
{
    static DialogRunner runner;
    return runner;
}

KVKeyInteraction::MenuRunner &KVKeyInteraction::menuRunner()
{
    static MenuRunner runner;
    return runner;
}

KVKeyInteraction::DragRunner &KVKeyInteraction::dragRunner()
{
    static DragRunner runner;
    return runner;
}

// Returns a reference to the static pointer, so the setter can assign through it; null means no
// override.
QObject *&KVKeyInteraction::sourceOverride()
{
    static QObject *source = nullptr;
    return source;
}

// Placement comes before the runner is asked, so a test runner also receives a placed dialog. The
// dialog must not be null, as its parent is read at once.
int KVKeyInteraction::runDialog(QDialog *dialog)
{
    WindowPlacement::place(dialog, dialog->parentWidget());
    if (dialogRunner())
        return dialogRunner()(dialog);
    // Rejected reads as a cancel, so a caller waiting for consent changes nothing.
    if (PlatformSimulation::isSimulated()) {
        qWarning().noquote() << "Dialog not shown under tests:" << dialog->windowTitle();
        return QDialog::Rejected;
    }
    return dialog->exec();
}

QAction *KVKeyInteraction::runMenu(QMenu *menu, const QPoint &position)
{
    if (menuRunner())
        return menuRunner()(menu, position);
    if (PlatformSimulation::isSimulated())
        return nullptr;
    return menu->exec(position);
}

Qt::DropAction KVKeyInteraction::runDrag(QDrag *drag, Qt::DropActions actions)
{
    if (dragRunner())
        return dragRunner()(drag, actions);
    if (PlatformSimulation::isSimulated())
        return Qt::IgnoreAction;
    return drag->exec(actions);
}

void KVKeyInteraction::showError(const char *textKey, const QString &defaultText)
{
    LanguageUtilities *language = LanguageUtilities::instance();
    CustomMessageBox::showError(language, nullptr,
                                language->getTranslation(QStringLiteral("Error"), QStringLiteral("错误")),
                                language->getTranslation(QString::fromLatin1(textKey), defaultText), QMessageBox::Ok,
                                QMessageBox::NoButton);
}

void KVKeyInteraction::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

void KVKeyInteraction::setMenuRunner(MenuRunner runner)
{
    menuRunner() = std::move(runner);
}

void KVKeyInteraction::setDragRunner(DragRunner runner)
{
    dragRunner() = std::move(runner);
}

// A null event without an override gives a null source.
QObject *KVKeyInteraction::dragSource(const QDropEvent *event)
{
    if (sourceOverride())
        return sourceOverride();
    return event ? event->source() : nullptr;
}

void KVKeyInteraction::setDragSourceOverride(QObject *source)
{
    sourceOverride() = source;
}
