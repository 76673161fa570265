#pragma once

#include <QColor>
#include <QString>
#include <QWebEngineView>

class LanguageUtilities;

// A web view with a page of its own on the application's default web
// profile (shared by all views) and a dark background. It keeps the brand,
// title and icon for the windows its page opens.
class WebEngineView : public QWebEngineView
{
    Q_OBJECT

public:
    WebEngineView(const QString &softwareUUID, const QString &title, const QString &iconPath,
                  LanguageUtilities *language, QWidget *parent = nullptr);
    ~WebEngineView() override;

    void setBackgroundColor(const QColor &color);
    // For a non-empty folder: cache and persistent storage of the shared
    // profile go there, with persistent cookies and a disk HTTP cache.
    void setCachePath(const QString &folder);

    QString softwareUUID() const { return m_softwareUUID; }
    QString title() const { return m_title; }
    QString iconPath() const { return m_iconPath; }

private:
    QString m_softwareUUID;
    QString m_title;
    QString m_iconPath;
    LanguageUtilities *m_language;
};
