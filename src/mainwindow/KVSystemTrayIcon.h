#pragma once

#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class QAction;
class QMenu;

// The program's icon in the status area with its menu: show the window,
// the store, the settings window, exit. The menu is fixed at construction
// by the current device.
class KVSystemTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT
public:
    KVSystemTrayIcon(bool withStore, bool withSetting, QObject *parent = nullptr);
    ~KVSystemTrayIcon() override;

signals:
    void sigShowKeyvane();
    void sigShowStore(QString defaultDisplay);
    void sigShowSetting();
    void sigExitKeyvane();

private slots:
    void activatedSystemTrayIcon(QSystemTrayIcon::ActivationReason reason);

private:
    QPointer<QMenu> menu;
    QAction *showAction = nullptr;
    QAction *storeAction = nullptr;
    QAction *settingAction = nullptr;
    QAction *exitAction = nullptr;
};
