/*
 * Declares the application drop-down. Its owner fills the list first and then sets the selection,
 * which is placed relative to that list; later picks arrive through the signal.
 */
#pragma once

#include <QList>
#include <QPushButton>
#include <QString>

class QMenu;

// Drop-down button choosing a profile's application: "None", the listed
// applications, "Other..." (a file dialog), and the default mark "*".
class AppIdentifierSelectButton : public QPushButton
{
    Q_OBJECT
public:
    explicit AppIdentifierSelectButton(QWidget *parent = nullptr);
    ~AppIdentifierSelectButton() override;

    void setItem(QList<QString> values);
    void addItem(QString value);
    void setSelectedItem(const QString &value);
    void showMenu();

    QString getSelectedItem() const { return selectedItem; }
    QList<QString> getItems() const { return items; }
    QList<QString> getMenuItems() const { return menuItems; }
    QMenu *getMenu() const { return menu; }

signals:
    // Sent for picks in the menu, not for setSelectedItem calls. The text is empty for the first
    // entry.
    void sigOptionsChanged(QString item);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showValue();
    QString displayText(const QString &value) const;

    QString selectedItem;
    QList<QString> items;
    // Same entries in display order, plus a selected value that items does not contain.
    QList<QString> menuItems;
    QMenu *menu = nullptr;
};
