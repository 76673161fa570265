#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The system clipboard through which text actions copy and paste.
class WinClipboard : public QObject
{
    Q_OBJECT
public:
    explicit WinClipboard(QObject *parent = nullptr);

    void copy(const QString &text);
    // The paste combination as key names of HotkeyKeyValueHandler.
    QList<QString> getPasteCommand() const;
    static void clearClipboard();
};
