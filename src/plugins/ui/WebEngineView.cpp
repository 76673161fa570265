/*
 * Puts the view on a page of its own whose web profile is the application-wide default, so cache
 * settings made through one view apply to every page on that profile, while the background colour
 * belongs to this view's page alone.
 */
#include "plugins/ui/WebEngineView.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>

WebEngineView::WebEngineView(const QString &softwareUUID, const QString &title, const QString &iconPath,
                             LanguageUtilities *language, QWidget *parent)
    : QWebEngineView(parent), m_softwareUUID(softwareUUID), m_title(title), m_iconPath(iconPath),
      m_language(language)
{
    // The page has to be in place first, because the colour goes to whatever page() returns. Its
    // parent is the view, which therefore deletes it.
    setPage(new QWebEnginePage(QWebEngineProfile::defaultProfile(), this));
    setBackgroundColor(QColor(45, 45, 45));
}

WebEngineView::~WebEngineView() = default;

void WebEngineView::setBackgroundColor(const QColor &color)
{
    page()->setBackgroundColor(color);
}

void WebEngineView::setCachePath(const QString &folder)
{
    if (folder.isEmpty())
        return;
    QWebEngineProfile *profile = page()->profile();
    profile->setCachePath(folder);
    profile->setPersistentStoragePath(folder);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
}
