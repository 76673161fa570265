#include "mainwindow/Keyvane.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/QtSQLite.h"
#include "profiles/KVProfileManager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QIcon>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

Keyvane::Keyvane(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(KVCoreConfiguration::getSoftwareName());
    setWindowIcon(QIcon(QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/../Resources/"
                                                 + KVCoreConfiguration::getSoftwareIcon())));
    resize(1378, 815);

    checkRuntimeEnvironment();

    // A device-reset re-import ends in a restart.
    connect(KVProfileManager::instance(), &KVProfileManager::sigRestartRequested, this, &Keyvane::restartApp);

    // The process-wide services, the profile store, the plugin host and the
    // panels are created and wired here as their subsystems arrive.
}

void Keyvane::checkRuntimeEnvironment()
{
    const QString softwareUUID = KVCoreConfiguration::getSoftwareUUID();
    const int language = Utilities::getLanguage(softwareUUID);
    QString currentDevice = Utilities::getCurrentDevice();
    const bool resetData = Utilities::isResetData();

    const QString root = QDir::toNativeSeparators(Utilities::getAppDataLocation());
    if (resetData && !root.isEmpty() && QDir::isAbsolutePath(root)) {
        if (!QDir(root).removeRecursively())
            qCritical() << "数据文件夹中存在被占用的文件，无法完全删除！";
    }

    static const char *const folders[] = {"audio", "config", "data", "icons", "images", "logs",
                                          "plugins", "profiles", "space", "storecache", "update"};
    for (const char *folder : folders) {
        const QString path = QDir::toNativeSeparators(root + "/" + QLatin1String(folder));
        if (!QDir(path).exists())
            QDir().mkpath(path);
    }

    if (currentDevice.isEmpty() || currentDevice == QLatin1String("UnknownDevice")
        || !KVCoreConfiguration::isSupportThisDevice(KVCoreConfiguration::getDeviceInfoName(currentDevice))) {
        currentDevice =
            KVCoreConfiguration::getDeviceByDeviceInfoName(KVCoreConfiguration::getSupportedDefaultDevice());
        Utilities::saveCurrentDevice(currentDevice);
    }

    if (resetData) {
        Utilities::saveLanguage(language);
        Utilities::saveCurrentDevice(currentDevice);
    }

    const QByteArray database = (Utilities::getKeyvaneConfigPath() + "/" + "DataCache.db").toUtf8();
    const QString profileTable = currentDevice == softwareUUID ? currentDevice + "Device" : currentDevice;
    QtSQLite sql;
    sql.executeSqlCmdBySetup(
        database, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Device TEXT)").arg(QtSQLite::quoteIdentifier(softwareUUID)));
    sql.executeSqlCmdBySetup(
        database, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Profile TEXT)").arg(QtSQLite::quoteIdentifier(profileTable)));

    // The default plugins shipped with the application are copied here once
    // the plugin host and the store cache exist.
}
