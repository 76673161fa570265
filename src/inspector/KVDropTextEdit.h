#pragma once

#include <QTextEdit>

// The one-line path field of the property panel: a file or folder dropped
// from the desktop replaces its text with the dropped path.
class KVDropTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit KVDropTextEdit(QWidget *parent = nullptr);

    // The local path a drop of this plain text names, or empty when the drop
    // is to be refused (no file URL, or nothing there).
    static QString droppedPath(const QString &text);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
