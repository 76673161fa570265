/*
 * Carries the main window from its first show to the end of the process. The first show schedules
 * the one-time setup; a close minimises the window where a tray exists and otherwise goes through
 * the exit question. File-open events are turned into the string form that restoreWindow takes,
 * which imports a profile or fetches a store item and then shows the window. Quitting closes the
 * sub-windows and ends the event loop; the destructor then releases the shared services in a fixed
 * order and, if needRestart was set earlier, starts the program again.
 */
#include "mainwindow/Keyvane.h"

#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/DeviceHotplugWatcher.h"
#include "KVLibrary/Hook.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/KVWebsocketServer.h"
#include "KVLibrary/LogOutWatcher.h"
#include "KVLibrary/MonitorApplicationsTool.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"
#include "KVLibrary/ProfileInformation.h"
#include "KVLibrary/ScreenLockWatcher.h"
#include "KVLibrary/SystemPowerWatcher.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "keys/KVKeyInteraction.h"
#include "KVStore/KVUser.h"
#include "KVStore/ui/KVIconLibrary.h"
#include "KVStore/ui/KVStore.h"
#include "catalogue-ui/DefaultKeyAction.h"
#include "catalogue-ui/KVActionTreeWidget.h"
#include "settings/KVUploadDialog.h"
#include "mainwindow/KVDebugger.h"
#include "mainwindow/KVNotificationWidget.h"
#include "mainwindow/KVPropertyAnimationTips.h"
#include "mainwindow/KVSystemTrayIcon.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/MonitorPluginProgressTool.h"
#include "plugins/ui/WebEngineView.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVSetting.h"
#include "KVCommon/src/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFileOpenEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kRunInBackground = QStringLiteral("--RunInBackground");

// The text with the value of every token field left out: a field whose
// name, percent-decoded and in any case, ends with "token".
QString withoutTokens(const QString &text)
{
    // A name stops at any separator, while a value runs on to the next &, ; or #, so slashes and
    // equals signs inside a value belong to it. For example "a?event=x&accessToken=ab/c==&id=1"
    // comes out as "a?event=x&accessToken=&id=1".
    static const QRegularExpression field(QStringLiteral("([^?&;#=/]*)=([^&;#]*)"));
    QString result;
    qsizetype done = 0;
    for (const QRegularExpressionMatch &match : field.globalMatch(text)) {
        // Decoding comes before the comparison, so a name written as "to%6Ben" still counts as
        // "token".
        const QString name = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
        if (!name.endsWith(QLatin1String("token"), Qt::CaseInsensitive))
            continue;
        result += QStringView(text).sliced(done, match.capturedStart(2) - done);
        done = match.capturedEnd(2);
    }
    // The rest after the last dropped value, or the whole text when no field matched.
    result += QStringView(text).sliced(done);
    return result;
}

// Built on first use and returned by reference, so the setter can assign to it whatever the order
// of static initialisation. Until one is set it tests false and the destructor uses QProcess.
Keyvane::ProgramStarter &programStarter()
{
    static Keyvane::ProgramStarter starter;
    return starter;
}

Keyvane::TrayProbe &trayProbe()
{
    static Keyvane::TrayProbe probe;
    return probe;
}

QString translated(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), defaultText);
}

// Both restoreWindow and confirmStoreLink ask this, so the question shown and the action taken
// agree on what kind of item it is.
bool isPluginEvent(const QString &event)
{
    return event == QLatin1String("getQuavenPlugin") || event == QLatin1String("downloadQuavenPlugin");
}

bool isIconEvent(const QString &event)
{
    return event == QLatin1String("getQuavenIcon") || event == QLatin1String("downloadQuavenIcon");
}

void bringToFront(QWidget *window)
{
    // Has to come before show(), while the window can still be told apart as hidden.
    WindowPlacement::placeIfHidden(window);
    window->show();
    window->activateWindow();
    // Clears only the minimised bit, so a window that was maximised before it was minimised comes
    // back maximised.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
}

} // namespace

Keyvane::~Keyvane()
{
    releaseWatchers();

    if (uploadDialog) {
        uploadDialog->setSoftwareRelease(true);
        delete uploadDialog.data();
    }
    // Deleting null does nothing, so a window that was never made needs no test.
    delete iconLibrary.data();
    delete storeWindow.data();
    delete settingWindow.data();

    if (user)
        user->cancelAllDownloads();

    // The plugin server goes before the devices close, so plugins hear of no
    // device leaving at exit.
    KVPluginManager::release();
    KVProfileManager::release();
    Hook::release(true);
    HotkeyKeyValueHandler::release();
    KVPluginServer::release();
    KVWebsocketServer::release();

    if (actionCanvasWidget)
        actionCanvasWidget->closeAllDeviceConnected();

    delete systemTrayIcon;
    systemTrayIcon = nullptr;

    if (debugger) {
        // Cuts every signal the debugger sends before it is closed, so the close cannot call back
        // into a window that is half destroyed.
        debugger->disconnect();
        debugger->close();
        debugger->deleteLater();
    }
    if (defaultKeyAction)
        defaultKeyAction->deleteLater();

    // Comes last, so the new process is started only after the release calls above have been made
    // for this one's devices and servers.
    if (needRestart) {
        const QString program = QCoreApplication::applicationFilePath();
        const QStringList arguments = restartArguments(QCoreApplication::arguments());
        const QString folder = QCoreApplication::applicationDirPath();
        qInfo() << "Restart:" << program << arguments << folder;
        if (programStarter())
            programStarter()(program, arguments, folder);
        else
            QProcess::startDetached(program, arguments, folder);
    }
}

void Keyvane::setProgramStarter(ProgramStarter starter)
{
    programStarter() = std::move(starter);
}

void Keyvane::setSystemTrayProbe(TrayProbe probe)
{
    trayProbe() = std::move(probe);
}

// A probe that has been set replaces Qt's answer altogether; closeEvent depends on the result to
// choose between minimising and exiting.
bool Keyvane::isSystemTrayAvailable()
{
    return trayProbe() ? trayProbe()() : QSystemTrayIcon::isSystemTrayAvailable();
}

// Skips the program path at index 0 and keeps only arguments that begin with "--". A profile or
// link from the first start is dropped, so the restart does not handle it again: "app
// --RunInBackground x.keyvaneProfile" leaves just "--RunInBackground". An option's value survives
// only if it is joined to the option in one argument.
QStringList Keyvane::restartArguments(const QStringList &arguments)
{
    QStringList options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(QLatin1String("--")))
            options << arguments.at(i);
    }
    return options;
}

void Keyvane::showEvent(QShowEvent *event)
{
    MonitorDisplayFrontApplicationTool::instance()->updateAppVisibleState(true);

    // Show events come again whenever the window is shown after being hidden, so the setup below
    // is guarded to run once.
    if (!hasBeenShown) {
        hasBeenShown = true;
        savedGeometry = geometry();
        qInfo() << "Main window shown";
        KVClock::singleShot(0, this, [this]() { createPreloadView(); });
        startApplicationWatchers();

        KVClock::singleShot(1000, this, [this]() { connectToDevices(); });

        if (KVCoreConfiguration::getSoftwareUUID() == QLatin1String("Kavrel")) {
            KVClock::singleShot(0, this, [this]() {
                // Tested when the call runs, not when it is scheduled, because the widget may be
                // missing by then.
                if (!actionTreeWidget)
                    return;
                actionTreeWidget->loadThirdPartyPlugins();
                actionTreeWidget->onNormalSetup();
            });
        }
    }

    // Done on every show. Qt delivers this event just before the window becomes visible, which is
    // too early to activate it, so the request is deferred and then repeated after 100 ms.
    const auto toFront = [this]() {
        activateWindow();
        raise();
    };
    KVClock::singleShot(0, this, toFront);
    KVClock::singleShot(100, this, toFront);
    QWidget::showEvent(event);
}

void Keyvane::hideEvent(QHideEvent *event)
{
    // A move leaves no resize or state change behind: keep where the window
    // was, so it comes back there.
    if (!isMinimized() && !isMaximized() && !isFullScreen())
        savedGeometry = geometry();
    QWidget::hideEvent(event);
}

void Keyvane::resizeEvent(QResizeEvent *event)
{
    // The active bit is masked out, since a focused maximised window carries both bits and would
    // fail the comparison. showKeyvane reads the result to choose how to restore the window.
    wasMaximized = (windowState() & ~Qt::WindowActive) == Qt::WindowMaximized;
    savedGeometry = geometry();
    if (propertyAnimationTips)
        propertyAnimationTips->updateLocation(event->size());
    if (notificationWidget)
        notificationWidget->updateLocation(event->size());
    QWidget::resizeEvent(event);
}

void Keyvane::runInBackground(const QList<QString> &arguments)
{
    // Started to run in the background: minimised as a close with a tray
    // would, also where there is no tray (a start at login never quits).
    if (arguments.contains(kRunInBackground))
        KVClock::singleShot(500, this, [this]() { closeToBackground(); });
}

void Keyvane::restoreWindow(QString arguments)
{
    // Goes through printLog because the arguments may hold a token, whose value must not reach the
    // log.
    printLog(QStringLiteral("--------- restoreWindow  ") + arguments);

    const QStringList parts = arguments.split(QLatin1Char(';'));
    if (parts.size() >= 2 && parts.at(1) != kRunInBackground) {
        const QString item = parts.at(1);
        if (item.endsWith(QLatin1String(".keyvaneProfile"))) {
            // The system hands packages over as "file:" URLs; the store takes paths.
            const QUrl url(item);
            const QString path = url.isLocalFile() ? url.toLocalFile() : item;
            KVProfileManager::instance()->importProfile(path);
        } else {
            QString event;
            QString token;
            QString productID;
            const QStringList pieces = item.split(QLatin1Char('?'));
            if (pieces.size() >= 2) {
                // Only the text between the first and second question mark is read. Fields may
                // come in any order, the last of a repeated one wins, and values are kept as
                // written, without percent-decoding. The numbers given to mid() are the prefix
                // lengths, so they must change along with the prefixes.
                for (const QString &field : pieces.at(1).split(QLatin1Char('&'))) {
                    if (field.startsWith(QLatin1String("event=")))
                        event = field.mid(6);
                    else if (field.startsWith(QLatin1String("token=")))
                        token = field.mid(6);
                    else if (field.startsWith(QLatin1String("productID=")))
                        productID = field.mid(10);
                }
                printLog(QStringLiteral("-----++++++-") + event);
                // The question stands last in the condition, so it is asked only for a known event
                // and with a user object to carry it out. A link can come from outside the
                // program, so nothing is fetched without a yes.
                if (isPluginEvent(event) && user && confirmStoreLink(event, productID)) {
                    user->onGetPlugin(token, productID);
                    printLog(QStringLiteral("---------55555555555555"));
                } else if (isIconEvent(event) && user && confirmStoreLink(event, productID)) {
                    user->onGetIconPack(token, productID);
                    printLog(QStringLiteral("--------4444444"));
                }
            }
        }
    }

    // Reached on every path, also after a refused question or an unknown item.
    showKeyvane();
}

bool Keyvane::confirmStoreLink(const QString &event, const QString &productID)
{
    const QString text =
        isPluginEvent(event)
            ? translated("StoreLinkPluginQuestion", QStringLiteral("Get the plugin %1 from the store?")).arg(productID)
            : translated("StoreLinkIconQuestion", QStringLiteral("Get the icon pack %1 from the store?")).arg(productID);
    // No is passed as the default button, and any answer other than Yes counts as a refusal.
    const int answer = CustomMessageBox::showQuestion(LanguageUtilities::instance(), this,
                                                      KVCoreConfiguration::getSoftwareName(), text,
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// Resets the screen-off timer of the device on display and then wakes its screen. Does nothing
// when there is no canvas, view or device, or when the stored screen-off time is -10087.
void Keyvane::pressedWindow()
{
    KVDeviceDisplayWidget *view = actionCanvasWidget ? actionCanvasWidget->getCurrentDisplayWidget() : nullptr;
    KVDevice *device = view ? view->getCurrentDevice() : nullptr;
    if (!device)
        return;
    if (Utilities::getScreenOffTime(view->getCurrentDeviceUUID(), QString()) == -10087)
        return;
    device->resetScreenOffTimer(-1);
    device->sendWakeUpScreenPack();
}

bool Keyvane::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        // Opened files arrive here as "file:" URLs and links as they are. The "exe;" prefix fills
        // the first part that restoreWindow skips, and full encoding keeps an escaped delimiter
        // such as %26 from becoming a real one before the split.
        const QUrl url = static_cast<QFileOpenEvent *>(event)->url();
        if (!url.isEmpty())
            restoreWindow(QStringLiteral("exe;") + url.toString(QUrl::FullyEncoded));
        // False lets the event travel on to the object it was meant for.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void Keyvane::closeEvent(QCloseEvent *event)
{
    // Refused in both cases, so Qt does not close the window itself; if the exit question is then
    // cancelled, the window simply stays.
    event->ignore();
    // Without a tray a minimised window could neither come back nor quit:
    // closing it is the tray menu's Exit.
    if (!isSystemTrayAvailable()) {
        exitKeyvane();
        return;
    }
    closeToBackground();
}

void Keyvane::closeToBackground()
{
    // Read before minimising, while the geometry is still that of the window on screen.
    savedGeometry = geometry();
    showMinimized();
    const QList<QString> models = KVProfileManager::instance()->getManifestProfileNameList().keys();
    for (const QString &model : models)
        trySwitchingToDefaultScene(model);
    // The counterpart of the true reported by showEvent; the two keep the tool's idea of
    // visibility in step with the window.
    MonitorDisplayFrontApplicationTool::instance()->updateAppVisibleState(false);
}

void Keyvane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // The comparisons are exact. A window that is minimised and maximised at once matches no
        // branch, and the minimised branch leaves wasMaximized alone, so showKeyvane can still
        // bring a maximised window back as such.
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
    // Only a hidden window is moved; a visible one keeps its place. A geometry that was never
    // saved is an invalid rectangle and is skipped.
    if (isHidden() && savedGeometry.isValid())
        setGeometry(savedGeometry);
    show();
    KVClock::singleShot(0, this, [this]() {
        activateWindow();
        raise();
    });
}

void Keyvane::exitKeyvane()
{
    if (!Utilities::getShowQueryExitApplicationDialogFlag()) {
        quitApp();
        return;
    }

    const QString software = KVCoreConfiguration::getSoftwareName();
    const bool yarrick = KVCoreConfiguration::brandKey() == QLatin1String("yarrick");
    // With no parent the dialog does not depend on the main window, which may be minimised at this
    // moment. It lives on the stack and, as parent, frees the widgets made below.
    QDialog dialog(nullptr, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    dialog.setModal(true);
    dialog.setMinimumSize(200, 120);
    dialog.setWindowTitle(yarrick ? translated("Warning", QStringLiteral("警告")) : software);
    // The program name is filled in after translation, so a translated text must keep its %1.
    auto *label = new QLabel(
        (yarrick ? translated("ExitAppInfo_1", QStringLiteral("%1 将在退出软件后失去每个键的功能。"))
                 : translated("ExitAppInfo", QStringLiteral("确定要退出 %1？\r\n再次启动此应用之前，按下按键不会有任何反应。")))
            .arg(software),
        &dialog);
    label->setWordWrap(true);
    auto *askNoMore = new QCheckBox(translated("AskNoMore", QStringLiteral("不再询问")), &dialog);
    askNoMore->setStyleSheet(QStringLiteral("QCheckBox:focus { outline: none; }"));
    auto *exitButton = new QPushButton(translated("Exit", QStringLiteral("退出")), &dialog);
    auto *cancelButton = new QPushButton(translated("Cancel", QStringLiteral("取消")), &dialog);
    connect(exitButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->addWidget(label, 1);
    layout->addWidget(askNoMore);
    // Made without a parent; addLayout below hands it to the outer layout, which then owns it.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(exitButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    // Closing the dialog by its window button rejects it, just as Cancel does.
    if (KVKeyInteraction::runDialog(&dialog) != QDialog::Accepted)
        return;
    // Stored only once the exit is confirmed, so ticking the box and then cancelling does not
    // silence the question next time.
    if (askNoMore->isChecked())
        Utilities::setShowQueryExitApplicationDialogFlag(false);
    quitApp();
}

void Keyvane::quitApp()
{
    // Sent first, while the sub-windows and plugin services still exist for whoever listens.
    emit quitBegun();
    if (preloadView) {
        WebEngineView *view = preloadView.data();
        // Disconnected before it is stopped and closed, so neither step can trigger a handler
        // during the quit.
        view->disconnect();
        if (!view->url().isEmpty())
            view->stop();
        view->close();
        delete view;
        preloadView = nullptr;
    }
    closeSubWindows();
    // The destructor calls this again, so release() has to tolerate a second call.
    KVPluginManager::release();
    // Only asks the event loop to end and then returns, so callers go on running; the remaining
    // teardown waits for the destructor.
    QCoreApplication::exit(0);
}

// Closes whichever windows exist without deleting them here; the destructor frees those that are
// left.
void Keyvane::closeSubWindows()
{
    if (uploadDialog)
        uploadDialog->close();
    if (propertyInspectorWidget) {
        propertyInspectorWidget->showSelectActionTipsWidget();
        propertyInspectorWidget->closePluginInstallerWindows();
    }
    if (iconLibrary)
        iconLibrary->close();
    if (settingWindow) {
        settingWindow->closeUpdateWindow();
        settingWindow->close();
    }
    if (storeWindow) {
        storeWindow->releaseWebView();
        storeWindow->close();
    }
}

void Keyvane::showDebuggerWindow()
{
    if (debugger)
        bringToFront(debugger);
}

void Keyvane::showSettingWindow()
{
    if (settingWindow)
        bringToFront(settingWindow);
}

void Keyvane::showStoreWindow(QString defaultDisplay)
{
    if (!storeWindow)
        return;
    // Only a visible store is raised here; a hidden one is left to loadStore, which is called in
    // both cases.
    if (storeWindow->isVisible()) {
        storeWindow->activateWindow();
        storeWindow->raise();
    }
    storeWindow->loadStore(defaultDisplay);
}

void Keyvane::showIconLibraryWindow()
{
    auto *library = new KVIconLibrary(nullptr);
    setIconLibrary(library);
    // Released once it closes.
    connect(library, &KVIconLibrary::sigReleaseIconLibrary, this, [this, library]() {
        // Deferred because the library is still inside the signal it is sending; deleting it at
        // once would destroy the sender in the middle of its call.
        library->deleteLater();
        // Another library may have taken the field since this one was opened, and clearing it then
        // would lose the newer one.
        if (iconLibrary == library)
            setIconLibrary(nullptr);
    });
    if (propertyInspectorWidget)
        connect(library, &KVIconLibrary::sigUpdateActionIcon,
                propertyInspectorWidget->getActionPropertyInspectorLabel(),
                &KVActionPropertyInspectorLabel::loadCustomImage);
    // Positioned before it is shown, so it first appears in its place.
    WindowPlacement::place(library, this);
    library->show();
}

void Keyvane::restartApp()
{
    // Must be set before the process ends, since the destructor reads it to decide on a new start.
    needRestart = true;
    quitApp();
}

void Keyvane::onRestartApplication()
{
    restartApp();
}

void Keyvane::onResetApplicationData()
{
    // No data is removed here: the method only sets the reset state and restarts, in that order.
    Utilities::updateResetDataState(true);
    restartApp();
}

void Keyvane::printLog(const QString &text)
{
    // Filtered once, ahead of both outputs, so the debugger window and the log get the same text
    // without token values.
    const QString line = withoutTokens(text);
    if (debugger)
        debugger->onPrintLog(line);
    qInfo().noquote() << line;
}
