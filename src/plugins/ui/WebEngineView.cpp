#include "plugins/ui/WebEngineView.h"

#include "KVCommon/src/KVClock.h"
#include "plugins/ui/WebEnginePage.h"

#include <QMainWindow>
#include <QMutexLocker>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

WebEngineView::WebEngineView(const QString &softwareUUID, const QString &softwareName, const QString &softwareIcon,
                             LanguageUtilities *languageUtilities, QWidget *parent)
    : QWebEngineView(parent)
    , languageUtilities(languageUtilities)
    , softwareUUID(softwareUUID)
    , softwareName(softwareName)
    , softwareIcon(softwareIcon)
{
    auto *page = new WebEnginePage(languageUtilities, this);
    page->setBackgroundColor(QColor(softwareUUID == QLatin1String("BORVIK_DECK") ? "#2c2d31" : "#2D2D2D"));
    setPage(page);
    QWebEngineSettings *settings = this->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, true);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

void WebEngineView::setBackgroundColor(const QColor &color)
{
    page()->setBackgroundColor(color);
}

void WebEngineView::setCachePath(const QString &path)
{
    if (path.isEmpty())
        return;
    QWebEngineProfile *profile = page()->profile();
    profile->setCachePath(path);
    profile->setPersistentStoragePath(path);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
}

void WebEngineView::clearCookie()
{
    QWebEngineProfile *profile = page()->profile();
    profile->clearHttpCache();
    profile->clearAllVisitedLinks();
    profile->cookieStore()->deleteAllCookies();
    profile->cookieStore()->deleteSessionCookies();
}

QMainWindow *WebEngineView::getChildWindow()
{
    QMutexLocker lock(&childWindowMutex);
    return childWindow;
}

QWebEngineView *WebEngineView::createWindow(QWebEnginePage::WebWindowType)
{
    QMutexLocker lock(&childWindowMutex);
    delete childWindow;
    childWindow = new QMainWindow;
    childWindow->resize(500, 680);
    childWindow->setWindowTitle(softwareName);
    auto *view = new WebEngineView(softwareUUID, softwareName, softwareIcon, languageUtilities, childWindow);
    childWindow->setCentralWidget(view);
    childWindow->show();
    childWindow->activateWindow();
    childWindow->setWindowState((childWindow->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    childWindow->raise();
    KVClock::singleShot(100, this, [this] {
        QMutexLocker lock(&childWindowMutex);
        if (childWindow) {
            childWindow->activateWindow();
            childWindow->raise();
        }
    });
    return view;
}

void WebEngineView::closeChildWindow()
{
    QMutexLocker lock(&childWindowMutex);
    if (!childWindow)
        return;
    childWindow->close();
    childWindow->deleteLater();
    childWindow = nullptr;
}
