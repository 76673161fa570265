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

namespace {

const QString kRunInBackground = QStringLiteral("--RunInBackground");

// The text with the value of every token field left out: a field whose
// name, percent-decoded and in any case, ends with "token".
QString withoutTokens(const QString &text)
{
    static const QRegularExpression field(QStringLiteral("([^?&;#=/]*)=([^&;#]*)"));
    QString result;
    qsizetype done = 0;
    for (const QRegularExpressionMatch &match : field.globalMatch(text)) {
        const QString name = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
        if (!name.endsWith(QLatin1String("token"), Qt::CaseInsensitive))
            continue;
        result += QStringView(text).sliced(done, match.capturedStart(2) - done);
        done = match.capturedEnd(2);
    }
    result += QStringView(text).sliced(done);
    return result;
}

} // namespace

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

Keyvane::~Keyvane()
{
    // Services and device connections created by the constructor are
    // released here as they arrive.
    if (needRestart) {
        const QString program = QCoreApplication::applicationFilePath();
        const QStringList arguments = QCoreApplication::arguments();
        const QString folder = QCoreApplication::applicationDirPath();
        QStringList logged;
        for (const QString &argument : arguments)
            logged << withoutTokens(argument);
        qInfo() << "Restart:" << program << logged << folder;
        QProcess::startDetached(program, arguments, folder);
    }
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

void Keyvane::runInBackground(const QList<QString> &arguments)
{
    if (arguments.contains(kRunInBackground))
        KVClock::singleShot(500, this, [this]() { close(); });
}

void Keyvane::restoreWindow(QString arguments)
{
    printLog(QStringLiteral("--------- restoreWindow  ") + arguments);

    const QStringList parts = arguments.split(QLatin1Char(';'));
    if (parts.size() >= 2 && parts.at(1) != kRunInBackground) {
        const QString item = parts.at(1);
        if (item.endsWith(QLatin1String(".keyvaneProfile"))) {
            // Imported through the profile store (as a local path) once the
            // profile store exists.
        } else {
            QString event;
            QString token;
            QString productID;
            const QString query = item.section(QLatin1Char('?'), 1);
            for (const QString &field : query.split(QLatin1Char('&'))) {
                if (field.startsWith(QLatin1String("event=")))
                    event = field.mid(6);
                else if (field.startsWith(QLatin1String("token=")))
                    token = field.mid(6);
                else if (field.startsWith(QLatin1String("productID=")))
                    productID = field.mid(10);
            }
            if (!query.isEmpty())
                printLog(QStringLiteral("-----++++++-") + event);
            if (event == QLatin1String("getQuavenPlugin") || event == QLatin1String("downloadQuavenPlugin")) {
                // The account object starts the plugin download with token and
                // product id once it exists.
            } else if (event == QLatin1String("getQuavenIcon") || event == QLatin1String("downloadQuavenIcon")) {
                // The account object starts the icon pack download with token
                // and product id once it exists.
            }
            Q_UNUSED(token)
            Q_UNUSED(productID)
        }
    }

    showKeyvane();
}

void Keyvane::pressedWindow()
{
    // Wakes the current device's screen once the device canvas exists;
    // without a current device there is nothing to do.
}

bool Keyvane::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent *>(event)->url();
        if (!url.isEmpty())
            restoreWindow(QStringLiteral("exe;") + url.toString(QUrl::FullyEncoded));
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void Keyvane::closeEvent(QCloseEvent *event)
{
    event->ignore();
    savedGeometry = geometry();
    showMinimized();
}

void Keyvane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates state = windowState() & ~Qt::WindowActive;
        if (state == Qt::WindowMaximized) {
            wasMaximized = true;
            savedGeometry = geometry();
        } else if (state == Qt::WindowMinimized) {
            savedGeometry = geometry();
        } else if (state == Qt::WindowNoState) {
            wasMaximized = false;
        }
    }
    QWidget::changeEvent(event);
}

void Keyvane::showKeyvane()
{
    if (isMinimized()) {
        if (wasMaximized)
            showMaximized();
        else
            showNormal();
        return;
    }
    if (isHidden() && savedGeometry.isValid())
        setGeometry(savedGeometry);
    show();
    QMetaObject::invokeMethod(
        this,
        [this]() {
            activateWindow();
            raise();
        },
        Qt::QueuedConnection);
}

void Keyvane::printLog(const QString &text)
{
    qInfo().noquote() << withoutTokens(text);
}
