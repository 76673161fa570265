#pragma once

#include <QStringList>
#include <QWebEnginePage>

class LanguageUtilities;
class QWebEngineProfile;

// The page of every view of ours: file choosers, script dialogs and console
// messages go through the program's own dialogs, boxes and log.
class WebEnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
    WebEnginePage(LanguageUtilities *languageUtilities, QObject *parent);
    WebEnginePage(LanguageUtilities *languageUtilities, QWebEngineProfile *profile, QObject *parent);

protected:
    QStringList chooseFiles(QWebEnginePage::FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    void javaScriptConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;

private:
    QString dialogTitle(const char *fallback) const;

    LanguageUtilities *languageUtilities = nullptr;
};

// File-dialog name filters for the types a page's file input accepts: the
// "Accepted types (...)" filter first, then one per recognised type.
QStringList nameFilters(const QStringList &acceptedMimeTypes);
