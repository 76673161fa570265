/*
 * Registers the close and reload handlers with the manager, plus a factory that makes a view,
 * keeps the plugin's name and connect script on it as properties, and starts loading its page.
 */
#include "plugins/ui/KVPluginPageHost.h"

#include "plugins/KVPluginManager.h"
#include "plugins/ui/WebEngineView.h"

#include <QUrl>

void KVPluginPageHost::install(KVPluginManager *manager)
{
    manager->setPageHandlers(&KVPluginPageHost::closePage, &KVPluginPageHost::reloadPage);
    manager->setPageFactory([](LanguageUtilities *languageUtilities, const QString &pluginName,
                               const QString &jsCommand, const QString &url) {
        auto *view = new WebEngineView(QString(), QString(), QString(), languageUtilities, nullptr);
        view->setProperty("pluginName", pluginName);
        view->setProperty("jsCommand", jsCommand);
        // Every load, the reload on wake included, tells the page where to connect.
        QObject::connect(view, &QWebEngineView::loadFinished, view,
                         [view](bool) { view->page()->runJavaScript(view->property("jsCommand").toString()); });
        // Loading starts only after loadFinished is connected, so the first load runs the script
        // too.
        view->load(QUrl(url));
        return view;
    });
}

void KVPluginPageHost::closePage(WebEngineView *view)
{
    if (!view)
        return;
    // Cutting all connections first keeps signals sent during close and delete from reaching the
    // script lambda or other listeners.
    QObject::disconnect(view, nullptr, nullptr, nullptr);
    view->close();
    delete view;
}

void KVPluginPageHost::reloadPage(WebEngineView *view)
{
    if (view)
        view->reload();
}
