/*
 * Shows a plugin's property inspector page in an embedded web view and connects it to the plugin
 * server. loadPropertyInspectorHtml() replaces the view and records the page's canonical path;
 * when the load ends, onPropertyInspectorLoadFinished() checks that this page is still shown,
 * waits for the server if need be, and runs the page's connect function. The identifier given to
 * the page is kept in the panel and in the key until dropInspectorIdentifier() takes it back.
 */
#include "inspector/KVPropertyInspectorWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "plugins/KVJavaScriptCall.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/ui/WebEngineView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char *const vMixShortcut = "com.vmix.shortcuts.shortcut";

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// True when path is root itself or lies below it; both canonical.
bool isInside(const QString &path, const QString &root)
{
    // The added slash keeps a sibling folder out: /p/ab/x.html does not count as inside /p/a.
    return !path.isEmpty() && !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

} // namespace

void KVPropertyInspectorWidget::loadPropertyInspectorHtml(QString url)
{
    // The old view goes before the new address is checked, so a refused page leaves the panel
    // without a view.
    releasePropertyInspectorWebView();

    const QUrl address = QUrl(url, QUrl::TolerantMode);
    // canonicalFilePath() is empty for a file that does not exist, so remote addresses and missing
    // files are both refused below.
    const QString page = address.isLocalFile() ? QFileInfo(address.toLocalFile()).canonicalFilePath() : QString();
    if (page.isEmpty()) {
        qWarning().noquote() << "Property inspector page refused:" << url;
        return;
    }

    const QString icon = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                                  + KVCoreConfiguration::getSoftwareIcon());
    auto *view = new WebEngineView(KVCoreConfiguration::getSoftwareUUID(), KVCoreConfiguration::getSoftwareName(), icon,
                                   LanguageUtilities::instance(), nullptr);
    {
        // The view, its address and its page path change together under the lock, which is
        // released before the page starts to load.
        QMutexLocker locker(&webViewMutex);
        propertyInspectorWebView = view;
        inspectorUrl = url;
        inspectorPagePath = page;
    }
    view->setObjectName(QStringLiteral("PropertyInspectorWebView"));
    view->setMinimumHeight(150);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    pluginInspectorLayout->addWidget(view, 0);
    // Connected before load() so that no signal is missed. It fires again when the page navigates,
    // which is why the handler compares the page shown with the recorded one.
    connect(view, &QWebEngineView::loadFinished, this, [this] { onPropertyInspectorLoadFinished(); });
    view->load(address);
}

bool KVPropertyInspectorWidget::showsOriginalInspectorPage(const QString &pluginPath) const
{
    if (!propertyInspectorWebView || inspectorPagePath.isEmpty())
        return false;
    const QUrl shown = propertyInspectorWebView->url();
    if (!shown.isLocalFile())
        return false;
    const QString path = QFileInfo(shown.toLocalFile()).canonicalFilePath();
    // Both must hold: the page is the one recorded at loading, with links resolved, and it lies in
    // the folder of the plugin that owns the key's action.
    return path == inspectorPagePath && isInside(path, QDir(pluginPath).canonicalPath());
}

QJsonObject KVPropertyInspectorWidget::propertyInspectorActionInfo(KVActionCanvasLabel *key) const
{
    const QString model = key->getCurrentDeviceUUID();
    QString device = Utilities::getDeviceInfo(model).value(QStringLiteral("id")).toString();
    // A device without an id in its record is named by its model.
    if (device.isEmpty())
        device = model;
    // The point's x is the column and its y the row.
    const QPoint position = Utilities::getCoordinatesByLocation(Utilities::getCurrentDevice(), key->getLocation());
    const QJsonObject payload{
        {QStringLiteral("controller"), key->getController()},
        {QStringLiteral("coordinates"),
         QJsonObject{{QStringLiteral("column"), position.x()}, {QStringLiteral("row"), position.y()}}},
        {QStringLiteral("isInMultiAction"), key->isInMultiAction()},
        {QStringLiteral("settings"), key->getSettings()},
        {QStringLiteral("state"), key->getState()},
    };
    return QJsonObject{{QStringLiteral("action"), key->getActionUUID()},
                       {QStringLiteral("context"), key->getContext()},
                       {QStringLiteral("device"), device},
                       {QStringLiteral("payload"), payload}};
}

void KVPropertyInspectorWidget::onPropertyInspectorLoadFinished()
{
    // The host is raised before any check, so the page is visible even when it gets no connect
    // call.
    pluginInspectorHost->show();
    pluginInspectorHost->raise();
    KVActionCanvasLabel *key = previewLabel->getActionCanvasLabel();
    if (!key || !propertyInspectorWebView)
        return;

    const QString actionUUID = key->getActionUUID();
    KVPluginManager *manager = KVPluginManager::instance();
    const QString pluginPath = manager->findPluginPathByUUID(actionUUID);
    // A page that navigated elsewhere gets no identifier.
    if (!showsOriginalInspectorPage(pluginPath)) {
        qWarning().noquote() << "No connect call for" << propertyInspectorWebView->url().toString();
        return;
    }

    // The page connects once the server listens, to the port it listens on.
    KVPluginServer *server = KVPluginServer::instance();
    if (!server->isListening()) {
        // Only the latest waiting page is remembered, and one connection serves them all. When the
        // server starts listening, the handler runs again from the top, but only if that page's
        // view is still the current one.
        pageWaitingForServer = propertyInspectorWebView;
        if (!serverWait) {
            serverWait = connect(server, &KVPluginServer::listening, this, [this] {
                // Disconnecting makes serverWait test false, so a later wait can connect again.
                QObject::disconnect(serverWait);
                if (pageWaitingForServer && pageWaitingForServer == propertyInspectorWebView)
                    onPropertyInspectorLoadFinished();
            });
        }
        return;
    }
    const QString port = QString::number(server->getServerPort());
    const QString identifier = manager->getPluginUUID();
    const QString info = QFileInfo::exists(pluginPath)
                             ? compactJson(Utilities::prepareInfo(KVCoreConfiguration::getSoftwareUUID(), pluginPath))
                             : QStringLiteral("{}");
    const QString actionInfo = compactJson(propertyInspectorActionInfo(key));

    const QJsonObject manifest = Utilities::getManifestJsonData(pluginPath);
    // An APIVersion that is missing, empty or not a JSON string reads as empty and selects
    // connectPluginSocket; the text "2" selects connectTollmarkKVSocket. The shortcut action below
    // overrides either choice.
    QString callTemplate = manifest.value(QStringLiteral("APIVersion")).toString().isEmpty()
                               ? QStringLiteral("connectPluginSocket('%1','%2','%3','%4','%5')")
                               : QStringLiteral("connectTollmarkKVSocket('%1','%2','%3','%4','%5')");
    if (actionUUID == QLatin1String(vMixShortcut))
        callTemplate = QStringLiteral("connectSocket('%1','%2','%3','%4','%5')");

    const QString call = KVJavaScriptCall::format(
        callTemplate, {port, identifier, QStringLiteral("registerPropertyInspector"), info, actionInfo});
    // Panel and key hold the identifier before the script is started, since runJavaScript()
    // returns without waiting for the page.
    inspectorIdentifier = identifier;
    key->setPropertyInspectorContext(identifier);
    propertyInspectorWebView->page()->runJavaScript(call, [](const QVariant &) {});
}

void KVPropertyInspectorWidget::dropInspectorIdentifier()
{
    if (inspectorIdentifier.isEmpty())
        return;
    if (KVActionCanvasLabel *key = previewLabel ? previewLabel->getActionCanvasLabel() : nullptr) {
        // The key is cleared only while it still holds this panel's identifier; one set by someone
        // else stays.
        if (key->getPropertyInspectorContext() == inspectorIdentifier)
            key->setPropertyInspectorContext(QString());
    }
    inspectorIdentifier.clear();
}
