#pragma once

class KVPluginManager;
class WebEngineView;

// Hands the plugin manager how hidden plugin pages are made, closed and
// reloaded; the manager lives in the core layer and never sees the view.
class KVPluginPageHost
{
public:
    static void install(KVPluginManager *manager);

    static void closePage(WebEngineView *view);
    static void reloadPage(WebEngineView *view);
};
