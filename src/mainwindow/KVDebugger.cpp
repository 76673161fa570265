/*
 * Shows log lines as time-stamped paragraphs in a read-only text view. Showing and hiding the
 * window switch a flag, and lines that arrive while it is set are dropped, not kept for later.
 * Closing only hides the window, so its text is still there when it is shown again.
 */
#include "mainwindow/KVDebugger.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

KVDebugger::KVDebugger(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    textEdit = new QTextEdit(this);
    textEdit->setReadOnly(true);
    textEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // Counts blocks, not calls: a text with line breaks takes several, and the oldest go first.
    textEdit->document()->setMaximumBlockCount(kMaximumLines);
    setCentralWidget(textEdit);
    setWindowTitle(QStringLiteral("Debugger"));
    setMinimumSize(800, 400);
    setStyleSheet(QStringLiteral(
        "QMainWindow { background-color: rgb(255, 255, 255); }QTextEdit { color: rgb(0, 0, 0); }"));
}

void KVDebugger::onPrintLog(QString text)
{
    if (ignoreLog)
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
    // Plain text: a line that looks like markup is shown as it is.
    QTextCursor cursor(textEdit->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already holds one block; another would leave a blank first line.
    if (!textEdit->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(stamp + QLatin1Char(' ') + text);
}

void KVDebugger::closeEvent(QCloseEvent *event)
{
    ignoreLog = true;
    event->ignore();
    hide();
}

void KVDebugger::showEvent(QShowEvent *event)
{
    ignoreLog = false;
    QMainWindow::showEvent(event);
}

void KVDebugger::hideEvent(QHideEvent *event)
{
    ignoreLog = true;
    QMainWindow::hideEvent(event);
}
