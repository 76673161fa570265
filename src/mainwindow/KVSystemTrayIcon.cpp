/*
 * Puts the program's icon in the status area and turns its menu entries into signals. The
 * constructor builds the whole menu from the two flags and the current device, and the owner of
 * the icon connects the signals to the windows. The icon stays invisible until its owner shows it.
 */
#include "mainwindow/KVSystemTrayIcon.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QMenu>

namespace {

// Models of the keyboard family: their menu has no store entry.
bool isKeyboardFamily(const QString &device)
{
    // The list is built once, on the first call. The match is exact, so "jm46" does not count as
    // "Jm46".
    static const QStringList models{QStringLiteral("Jm46"), QStringLiteral("RASTEL"), QStringLiteral("PNX74"),
                                    QStringLiteral("HESTRIC"), QStringLiteral("TIB46")};
    return models.contains(device, Qt::CaseSensitive);
}

} // namespace

KVSystemTrayIcon::KVSystemTrayIcon(bool withStore, bool withSetting, QObject *parent)
    : QSystemTrayIcon(parent)
{
    const QString icon =
        QDir::toNativeSeparators(Utilities::getResourcesPath() + "/" + KVCoreConfiguration::getSoftwareIcon());
    setIcon(QIcon(icon));
    setToolTip(KVCoreConfiguration::getSoftwareName());

    LanguageUtilities *language = LanguageUtilities::instance();
    const QString device = Utilities::getCurrentDevice();
    // QMenu accepts only a widget as parent and a tray icon is none, so the menu starts without an
    // owner. The actions are its children and go with it.
    menu = new QMenu;

    showAction = new QAction(language->getTranslation(QStringLiteral("ShowApp"), QStringLiteral("显示应用")), menu);
    connect(showAction, &QAction::triggered, this, &KVSystemTrayIcon::sigShowKeyvane);
    menu->addAction(showAction);
    menu->addSeparator();

    if (withStore) {
        // For the keyboard family the action exists but is not put in the menu. Without withStore
        // the pointer stays null, so test it before use.
        storeAction = new QAction(language->getTranslation(QStringLiteral("Store"), QStringLiteral("商店")), menu);
        connect(storeAction, &QAction::triggered, this, [this]() { emit sigShowStore(QStringLiteral("discover")); });
        if (!isKeyboardFamily(device)) {
            menu->addAction(storeAction);
            menu->addSeparator();
        }
    }
    if (withSetting) {
        settingAction = new QAction(language->getTranslation(QStringLiteral("Setting"), QStringLiteral("设置")), menu);
        connect(settingAction, &QAction::triggered, this, &KVSystemTrayIcon::sigShowSetting);
        menu->addAction(settingAction);
        menu->addSeparator();
    }
    exitAction = new QAction(language->getTranslation(QStringLiteral("Exit"), QStringLiteral("退出")), menu);
    connect(exitAction, &QAction::triggered, this, &KVSystemTrayIcon::sigExitKeyvane);
    menu->addAction(exitAction);

    setContextMenu(menu);
    connect(this, &QSystemTrayIcon::activated, this, &KVSystemTrayIcon::activatedSystemTrayIcon);
}

KVSystemTrayIcon::~KVSystemTrayIcon()
{
    // setContextMenu() does not take ownership, so the menu is released here. The QPointer is null
    // if something else deleted it first.
    if (menu)
        menu->deleteLater();
}

void KVSystemTrayIcon::activatedSystemTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    // A click only lets the platform show the menu.
    Q_UNUSED(reason)
}
