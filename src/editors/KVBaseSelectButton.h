/*
 * Declares a push button that takes over mouse handling and painting and keeps its own menu
 * pointer, list of texts and current index. sigIndexChanged carries an index to whoever listens.
 */
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPushButton>
#include <QString>

class QMenu;

// Drop-down button choosing one text out of a short list; also holds
// separator rows and a row-to-UUID table its owner fills and reads back.
class KVBaseSelectButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KVBaseSelectButton(QWidget *parent = nullptr);
    ~KVBaseSelectButton() override;

    void setItems(QList<QString> items);
    void addItem(QString item);
    void addSeparatorItem();
    QString getItem(int index) const;
    QList<QString> getItems() const;
    bool existItem(QString item, int &index) const;
    void setDefaultItem(QString item);
    void setDefaultItem(int index);
    QString getDefaultItem() const;
    int getDefaultItemIndex() const;
    void insertItem(int index, QString item);
    void removeItem(QString item);
    void clearItems();
    void setItemIndexUUID(QHash<int, QString> table);
    QHash<int, QString> getItemIndexUUID() const;
    void showMenu();

    // Hides QPushButton::menu(), which is not virtual, so a call through a QPushButton pointer
    // reads the base class's menu and not m_menu. The same holds for showMenu().
    QMenu *menu() const { return m_menu; }

signals:
    void sigIndexChanged(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QString> m_items;
    QMenu *m_menu = nullptr;
    QIcon m_checkIcon;
    // Starts at 0 even while m_items is empty, so an index has to be checked against the list
    // before it is used.
    int m_currentIndex = 0;
    QHash<int, QString> m_itemIndexUUID;
};
