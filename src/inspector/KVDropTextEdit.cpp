#include "inspector/KVDropTextEdit.h"

#include "keys/KVKeyInteraction.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

KVDropTextEdit::KVDropTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptDrops(true);
}

QString KVDropTextEdit::droppedPath(const QString &text)
{
    const QString fileScheme = QStringLiteral("file:///");
    if (!text.startsWith(fileScheme))
        return QString();
    // Only the first line: a drop of several files names the first.
    const QString first = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    // Percent escapes of blanks and non-ASCII letters are decoded; a text that
    // is no valid URL is taken as it stands after the scheme.
    const QUrl url(first, QUrl::StrictMode);
    QString path = url.isValid() && url.isLocalFile() ? url.toLocalFile() : first.mid(7);
    QFileInfo info(path);
    if (!info.exists() && path != first.mid(7)) {
        // A name that really holds a percent sign.
        path = first.mid(7);
        info.setFile(path);
    }
    if (!info.exists())
        return QString();
    if (info.isSymLink() || info.isShortcut() || (info.isFile() && info.isExecutable()))
        return info.canonicalFilePath();
    return path;
}

void KVDropTextEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (KVKeyInteraction::dragSource(event) == this)
        event->ignore();
    else
        event->acceptProposedAction();
}

void KVDropTextEdit::dropEvent(QDropEvent *event)
{
    if (KVKeyInteraction::dragSource(event) == this) {
        event->ignore();
        return;
    }
    const QMimeData *data = event->mimeData();
    const QString path = droppedPath(data ? data->text() : QString());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    setPlainText(path);
    event->acceptProposedAction();
}
