#pragma once

#include "catalogue-ui/ActionTreeItemRole.h"
#include "profiles/ActionData.h"
#include "profiles/PluginData.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class KVActionTreeWidgetItemDelegate;
class KVPluginMarks;
class QLabel;

// The action catalogue: top-level category rows and, under them, one row per
// action a plugin manifest declares. All rows exist from construction on;
// the filter pass decides which are visible. Rows are dragged out onto keys.
// The implementation is split by concern: construction and the built-in
// categories here, built-in rows (_builtin), the filter (_filter), store
// plugins (_store), drag source (_drag).
class KVActionTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit KVActionTreeWidget(QWidget *parent = nullptr);
    ~KVActionTreeWidget() override;

    // The most recently constructed catalogue; null before the first.
    static KVActionTreeWidget *GetInstance();

    // ---- Built-in categories and rows --------------------------------------
    void loadPrivatePlugins();
    void loadPrivatePluginActions(QTreeWidgetItem *category, QHash<QString, QJsonObject> &privatePlugins,
                                  const QString &pluginsFolder, const QString &pluginFolder, bool collect);
    // The folder holding the built-in plugin folders.
    static QString builtInPluginsDir();

    QList<ActionData> defaultActions;
    QStringList defaultActionNames;

    // ---- Filter --------------------------------------------------------------
    QJsonArray updatePluginsDisplay(const QString &deviceUUID);
    void onNormalSetup();
    void onMulticationsSetup();
    void onKnobOperatingGroupActionSetup();
    QString getCurrentController() const { return currentController; }
    QString getSearchContent() const { return searchContent; }
    bool isMultiActionSetup() const { return multiActionSetup; }
    bool isKnobOperatingGroupSetup() const { return knobOperatingGroupSetup; }
    // The label shown when a search finds nothing; null before the first pass.
    QLabel *getSearchFailureLabel() const { return searchFailureLabel; }

    // ---- Store plugins -------------------------------------------------------
    void loadThirdPartyPlugins();
    void loadThirdPartyPluginActions(const QJsonObject &manifest, const QString &pluginsFolder,
                                     const QString &pluginFolderName);
    void showRightClickMenu(QTreeWidgetItem *item, const QPoint &pos);
    // The title of the category shared by store plugins without their own.
    static QString customCategoryTitle();

    KVPluginMarks *pluginMarks() const { return marks; }
    KVActionTreeWidgetItemDelegate *itemDelegateOfRows() const { return delegate; }

    // ---- Model groups ----------------------------------------------------------
    QStringList allModels;
    QStringList modelGroupA;
    QStringList modelGroupB;
    QStringList modelGroupC;
    QStringList modelGroupD;
    QStringList modelGroupE;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    QJsonArray setCurrentController(QString controller);
    void onCancelSearch();
    void onSearchContentChanged(QString searchContent);

    void loadPlugin(QString kvPluginName, QString kvPluginPath);
    void requestUninstallPlugin(QString kvPluginName, QString kvPluginPath);
    void requestShowPlugin(QString kvPluginName, QString kvPluginPath);
    void requestHidePlugin(QString kvPluginName, QString kvPluginPath);
    void requestUpdatePlugin(QString kvPluginName, QString kvPluginPath);
    void onUpdateActionList(QString pluginName, QString pluginPath, bool isEnable);

signals:
    void sigUpdateKeyvaneStoreDownloadedData(QString module, QString pluginName);
    void sigInstallPlugin(QString kvPluginName, QString kvPluginPath);
    void sigClickUninstallPlugin(QString kvPluginName, QString kvPluginPath);
    void sigUninstallPlugin(QString kvPluginName, QString kvPluginPath, bool deleteKey = true);
    void sigLoadPlugin(QString kvPluginName, QString kvPluginPath);

private slots:
    void displayConfirmationUninstallPluginWindow(PluginData pluginData);

private:
    QTreeWidgetItem *addCategory(const QString &icon, const QString &title, const QStringList &models);
    void applyStyleSheet();

    // Filter pieces.
    bool passesRowTests(QTreeWidgetItem *row, const QString &deviceUUID, bool search, bool custom) const;
    void setRowShown(QTreeWidgetItem *row, bool shown);

    // Store pieces.
    enum class RequestCheck { Store, Other, Refused };
    RequestCheck checkRequest(const QString &name, const QString &path, const char *request) const;
    bool isPluginRow(QTreeWidgetItem *row, const QString &name, const QString &path) const;
    bool isCustomCategory(QTreeWidgetItem *category) const;
    // The first category holding rows of the plugin, whether the current
    // tab and set-up mode show them or not: a listed plugin is never loaded
    // a second time. Its models updated.
    QTreeWidgetItem *updatePluginModels(const QString &name, const QString &path);
    // Starts a listed plugin again whose folder was replaced while it was
    // stopped (an update or reinstall stops it first).
    void launchIfStopped(const QString &name, const QString &path);
    QTreeWidgetItem *storeActionRow(const QJsonObject &action, const QJsonObject &manifest,
                                    const QString &pluginsFolder, const QString &folder,
                                    const QString &translationFile) const;
    void resetPressState();
    void startDrag();

    QString searchContent;
    QString currentController;
    bool privatePluginsLoaded = false;
    bool multiActionSetup = false;
    bool knobOperatingGroupSetup = false;

    bool pressArmed = false;
    QPoint pressPosition;
    QTreeWidgetItem *pressedItem = nullptr;
    QRect pressedItemRect;

    KVActionTreeWidgetItemDelegate *delegate = nullptr;
    KVPluginMarks *marks = nullptr;
    QLabel *searchFailureLabel = nullptr;
};
