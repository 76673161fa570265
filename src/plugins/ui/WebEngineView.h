#pragma once

#include <QColor>
#include <QMutex>
#include <QString>
#include <QWebEngineView>

class LanguageUtilities;
class QMainWindow;

// The embedded browser view behind every page of the program: plugin pages,
// property inspectors, the store. Pages a script opens in a new window are
// shown in one child window per view.
class WebEngineView : public QWebEngineView
{
    Q_OBJECT

public:
    WebEngineView(const QString &softwareUUID, const QString &softwareName, const QString &softwareIcon,
                  LanguageUtilities *languageUtilities, QWidget *parent);

    void setBackgroundColor(const QColor &color);
    // Keeps cache, storage and all cookies of the shared profile under path.
    void setCachePath(const QString &path);
    void clearCookie();
    void closeChildWindow();

    QMainWindow *getChildWindow();

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;

private:
    LanguageUtilities *languageUtilities = nullptr;
    QString softwareUUID;
    QString softwareName;
    QString softwareIcon;
    QMainWindow *childWindow = nullptr;
    QMutex childWindowMutex;
};
