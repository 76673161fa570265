/*
 * Declares a push button that keeps a list of texts, a menu and the index of the current text, and
 * reports an index through sigIndexChanged. The default item can be set by its text or by its
 * index.
 */
#pragma once

#include <QIcon>
#include <QList>
#include <QPushButton>
#include <QString>

class QMenu;

// Lighter drop-down button choosing one text out of a short list.
class CustomSelectButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CustomSelectButton(QWidget *parent = nullptr);
    ~CustomSelectButton() override;

    void setItems(QList<QString> items);
    QList<QString> getItems() const;
    bool existItem(QString item, int &index) const;
    void setDefaultItem(QString item);
    void setDefaultItem(int index);
    QString getDefaultItem() const;
    int getDefaultItemIndex() const;
    void insertItem(int index, QString item);
    void removeItem(QString item);
    void showMenu();

    QMenu *menu() const { return m_menu; }

signals:
    void sigIndexChanged(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<QString> m_items;
    QMenu *m_menu = nullptr;
    QIcon m_checkIcon;
    // Zero from the start, even while the list is still empty.
    int m_currentIndex = 0;
};
