#pragma once

#include <QIcon>
#include <QPushButton>
#include <QString>

class QMenu;

// Drop-down choosing a multimedia operation for a key or a knob; the menu
// depends on the controller, the device model and the action.
class MultimediaActionSelectButton : public QPushButton
{
    Q_OBJECT
public:
    explicit MultimediaActionSelectButton(QWidget *parent = nullptr);
    ~MultimediaActionSelectButton() override;

    void setController(const QString &controller, const QString &deviceModel, const QString &actionUUID);
    // Operation number of a menu row.
    int getPracticalMultimediaActionIndex(int row) const;
    // Menu row of an operation number.
    int getMultimediaMenuActionIndex(int operation) const;
    void setCurrentIndex(int operation);
    void setCurrentText(const QString &text);

    QMenu *menu() const { return m_menu; }

signals:
    void multimediaActionChanged(int actionIndex);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class MenuKind { None, Keypad, KnobGeneral, KnobMedia, KnobVolume };
    void showMenu();

    QMenu *m_menu = nullptr;
    QIcon m_checkIcon;
    int m_currentRow = 0;
    QString m_controller;
    QString m_deviceModel;
    QString m_actionUUID;
    MenuKind m_kind = MenuKind::None;
};
