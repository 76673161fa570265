#pragma once

#include <QIcon>
#include <QList>
#include <QPushButton>
#include <QString>

class QMenu;
class QMouseEvent;

// A button that opens a list of entries under itself on a left click and
// reports the entry picked when it differs from the one shown last.
// Duplicates are allowed; the shown text is set by the owner with setText.
class OBSDropDownSelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit OBSDropDownSelectButton(QWidget *parent = nullptr);
    ~OBSDropDownSelectButton() override;

    void insertOBSOperation(const QString &entry);
    void insertOBSOperation(const QList<QString> &entries);
    // Removes the first equal entry; a button showing the removed text shows
    // the new first entry (or nothing).
    void removeOBSOperation(const QString &entry);
    // Empties the entries; the shown text stays.
    void clearOBSOperation();
    QList<QString> obsOperations() const;

    // Fills the menu, marks currentText and runs it modally under the button.
    void refreshMenuBar();

signals:
    void selectChange(QString text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QMenu *menu = nullptr;
    QIcon selectedIcon;
    QString currentText;
    QList<QString> operations;
};
