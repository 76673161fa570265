#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class KVActionCanvasWidget;
class KVDebugger;
class KVNotificationWidget;
class KVPropertyAnimationTips;
class KVSetting;
class KVSystemTrayIcon;
class ProfileInformation;
class WebEngineView;

// The main window. For now it prepares the data folders and the cache
// database, restores itself on a second start or a file-open event, and
// minimises instead of closing; the components it wires join as they exist.
class Keyvane : public QWidget
{
    Q_OBJECT
public:
    explicit Keyvane(QWidget *parent = nullptr);
    ~Keyvane() override;

    // Data folders (after a requested data reset), the current device and
    // the tables of "DataCache.db".
    static void checkRuntimeEnvironment();

    // With "--RunInBackground" among the arguments the window closes
    // (minimises) itself 500 ms later.
    void runInBackground(const QList<QString> &arguments);

public slots:
    // "<program>;<item>": an item is a profile package or a store link.
    // Shows the window in every case.
    void restoreWindow(QString arguments);
    // A mouse press anywhere in the application: wakes the current device.
    void pressedWindow();
    // Sets the restart flag and quits; the destructor starts the program again.
    void restartApp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void showKeyvane();

private:
    // Log window line (the log file until the log window exists).
    void printLog(const QString &text);

    bool needRestart = false;
    bool wasMaximized = false;
    QRect savedGeometry;

    // Window lifecycle
public:
    // Starts a program detached: program, arguments, working folder; true
    // when it started. Replaceable so a restart can be observed.
    using ProgramStarter = std::function<bool(const QString &, const QStringList &, const QString &)>;
    // An empty function restores QProcess::startDetached.
    static void setProgramStarter(ProgramStarter starter);
    // The arguments a restart hands the new instance: the options ("--...")
    // of the running one, without the program path, profile packages or
    // links.
    static QStringList restartArguments(const QStringList &arguments);

public slots:
    void onRestartApplication();
    void onResetApplicationData();
    void quitApp();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void exitKeyvane();

private:
    void closeSubWindows();
    // Asks before a store link signs in or downloads; true when confirmed.
    bool confirmStoreLink(const QString &event, const QString &productID);

    bool hasBeenShown = false;

    // Panels and services the construction creates; each may stay null.
    KVActionCanvasWidget *lifeCanvas = nullptr;
    KVSystemTrayIcon *lifeTrayIcon = nullptr;
    QPointer<KVDebugger> lifeDebugger;
    KVPropertyAnimationTips *lifeTips = nullptr;
    KVNotificationWidget *lifeNotifications = nullptr;
    QPointer<KVSetting> lifeSettingWindow;
    QPointer<WebEngineView> lifePreloadView;
    QPointer<QWidget> lifeStoreWindow;
    QPointer<QWidget> lifeIconLibrary;
    QPointer<QWidget> lifeUploadDialog;
    QPointer<QWidget> lifeDefaultKeyAction;

    // Steps of the device, profile and account handling, handed in by the
    // construction; an empty one is skipped.
    std::function<void()> lifeConnectToDevices;
    std::function<void(const QString &deviceUUID)> lifeSwitchToDefaultScene;
    std::function<void(const ProfileInformation &profile)> lifeFrontApplication;
    std::function<void(const QString &token, const QString &productID)> lifeGetPlugin;
    std::function<void(const QString &token, const QString &productID)> lifeGetIconPack;
    std::function<void()> lifeCancelAllDownloads;

    friend class TestKeyvaneLife;
};
