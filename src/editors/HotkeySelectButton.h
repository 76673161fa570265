#pragma once

#include <QIcon>
#include <QPushButton>

class QMenu;

// Arrow button opening a fixed menu of key names for one hotkey entry.
class HotkeySelectButton : public QPushButton
{
    Q_OBJECT
public:
    explicit HotkeySelectButton(QWidget *parent = nullptr);

    // Offers "Fn" at the end of the menu from its next opening on.
    void setShowFunctionKeys(bool show);

    QMenu *menu() const { return m_menu; }

signals:
    void selectHotKey(QString key);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showMenu();
    void resetMenu();
    void addLabelRow(const QString &text);
    void addSubmenu(const QString &title, const QSize &minimum, const QStringList &entries);

    QMenu *m_menu = nullptr;
    QIcon m_arrowIcon;
    QIcon m_placeholderIcon;
    bool m_showFunctionKeys = false;
};
