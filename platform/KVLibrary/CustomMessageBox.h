/*
 * Declares one static function per kind of message box, all funnelled into the private show().
 * Callers need no object, and the call blocks until there is an answer. The result is an int to
 * compare with QMessageBox::StandardButton values.
 */
#pragma once

#include <QMessageBox>
#include <QString>

// Forward declarations are enough here because both types appear only as pointers.
class LanguageUtilities;
class QWidget;

// Modal message boxes. Each returns the standard button pressed (as int).
// Under tests no box is shown: PlatformSimulation answers instead.
class CustomMessageBox
{
public:
    // NoButton as the default button means that none is set and Qt picks it.
    static int showCritical(LanguageUtilities *languageUtilities, QWidget *parent, const QString &title,
                            const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static int showError(LanguageUtilities *languageUtilities, QWidget *parent, const QString &title,
                         const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static int showInformation(LanguageUtilities *languageUtilities, QWidget *parent, const QString &title,
                               const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // The only kind that offers Yes and No by default; the others offer Ok alone.
    static int showQuestion(LanguageUtilities *languageUtilities, QWidget *parent, const QString &title,
                            const QString &text,
                            QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static int showWarning(LanguageUtilities *languageUtilities, QWidget *parent, const QString &title,
                           const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

private:
    // `kind` reaches only the simulation, `icon` and `parent` only the real box.
    static int show(const QString &kind, QMessageBox::Icon icon, QWidget *parent, const QString &title,
                    const QString &text, QMessageBox::StandardButtons buttons,
                    QMessageBox::StandardButton defaultButton);
};
