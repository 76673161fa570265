/*
 * Shows modal message boxes of five kinds through one common path. The public functions add a kind
 * name and an icon and pass the rest to show(), which either hands the question to the simulation
 * or runs a real QMessageBox. The LanguageUtilities argument is not used, so title, text and
 * buttons appear as the caller gives them.
 */
#include "KVLibrary/CustomMessageBox.h"

#include "KVLibrary/PlatformSimulation.h"

#include <QApplication>
#include <QDebug>
#include <QThread>

int CustomMessageBox::show(const QString &kind, QMessageBox::Icon icon, QWidget *parent, const QString &title,
                           const QString &text, QMessageBox::StandardButtons buttons,
                           QMessageBox::StandardButton defaultButton)
{
    // Tested before the thread check, so a simulated run gets its answer from whichever thread
    // asks.
    if (PlatformSimulation::isSimulated())
        return PlatformSimulation::instance()->answerMessageBox(kind, title, text, buttons, defaultButton);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Widgets may be used only on the GUI thread. The cast also gives null when the application is
    // a plain QCoreApplication.
    if (!app || QThread::currentThread() != app->thread()) {
        qWarning().noquote() << "Message box outside the GUI thread not shown:" << title << text;
        // Cancel is returned even when it was not among `buttons`: a Yes/No question asked from a
        // worker thread yields neither Yes nor No.
        return QMessageBox::Cancel;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Blocks in a nested event loop until the box is closed, so other events are handled before
    // this returns.
    return box.exec();
}

int CustomMessageBox::showCritical(LanguageUtilities *, QWidget *parent, const QString &title, const QString &text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return show(QStringLiteral("Critical"), QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

// Has the same icon as showCritical; only the kind name, which the simulation receives, tells the
// two apart.
int CustomMessageBox::showError(LanguageUtilities *, QWidget *parent, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return show(QStringLiteral("Error"), QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

int CustomMessageBox::showInformation(LanguageUtilities *, QWidget *parent, const QString &title,
                                      const QString &text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton)
{
    return show(QStringLiteral("Information"), QMessageBox::Information, parent, title, text, buttons,
                defaultButton);
}

int CustomMessageBox::showQuestion(LanguageUtilities *, QWidget *parent, const QString &title, const QString &text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return show(QStringLiteral("Question"), QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

int CustomMessageBox::showWarning(LanguageUtilities *, QWidget *parent, const QString &title, const QString &text,
                                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return show(QStringLiteral("Warning"), QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}
