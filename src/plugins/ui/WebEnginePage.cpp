/*
 * Answers a web page's requests for files, alerts, confirmations, prompts and console output with
 * desktop dialogs and Qt logging. For a file request, the page's accept list is turned into dialog
 * filters, and the choice goes back twice: as the return value to the engine and as a call of the
 * page's own onFilePickerReturn. The dialogs block until the user answers.
 */
#include "plugins/ui/WebEnginePage.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QLayout>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMimeDatabase>

namespace {

// With the warning threshold, the page's info messages stay off until the logging rules enable
// them for "js".
Q_LOGGING_CATEGORY(jsLog, "js", QtWarningMsg)

const QList<QMimeType> &allMimeTypes()
{
    // The full list is fetched once and kept, as each wildcard entry walks all of it.
    static const QList<QMimeType> types = QMimeDatabase().allMimeTypes();
    return types;
}

QString filterOf(const QMimeType &type, const QStringList &patterns)
{
    return type.comment() + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void addEntry(const QString &entry, QStringList *accepted, QStringList *filters)
{
    const QMimeDatabase database;
    if (entry.startsWith(QLatin1Char('.'))) {
        // An unknown extension gives the database's default type: not a match.
        const QMimeType type = database.mimeTypeForFile(QLatin1String("filename") + entry);
        if (type.isValid() && !type.isDefault()) {
            // Only the extension asked for is accepted, not the other patterns of its type: ".jpg"
            // gives "*.jpg", while "image/jpeg" brings in every pattern the database knows for it.
            const QString pattern = QLatin1Char('*') + entry;
            accepted->append(pattern);
            filters->append(filterOf(type, {pattern}));
        }
    } else if (entry.contains(QLatin1Char('/')) && !entry.endsWith(QLatin1Char('*'))) {
        const QMimeType type = database.mimeTypeForName(entry);
        if (type.isValid() && !type.globPatterns().isEmpty()) {
            accepted->append(type.globPatterns());
            filters->append(filterOf(type, type.globPatterns()));
        }
    } else if (entry.endsWith(QLatin1String("/*"))) {
        const QString prefix = QString(entry).remove(QLatin1String("/*"));
        for (const QMimeType &type : allMimeTypes()) {
            if (type.name().startsWith(prefix) && !type.globPatterns().isEmpty()) {
                accepted->append(type.globPatterns());
                filters->append(filterOf(type, type.globPatterns()));
            }
        }
    }
}

} // namespace

// An empty accept list gives no filters, so the dialog shows all files.
QStringList nameFilters(const QStringList &acceptedMimeTypes)
{
    if (acceptedMimeTypes.isEmpty())
        return {};
    QStringList accepted;
    QStringList filters;
    for (const QString &entry : acceptedMimeTypes) {
        // Several extensions may arrive in one string: ".png .jpg" is split and each part added by
        // itself.
        if (entry.startsWith(QLatin1Char('.')) && entry.contains(QLatin1Char(' '))) {
            const QStringList parts = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString &part : parts)
                addEntry(part, &accepted, &filters);
        } else {
            addEntry(entry, &accepted, &filters);
        }
    }
    // The combined filter is put first so that the dialog starts with it: ".png" and ".jpg" give
    // "Accepted types (*.png *.jpg)", followed by one filter for each type.
    filters.prepend(QStringLiteral("Accepted types (%1)").arg(accepted.join(QLatin1Char(' '))));
    return filters;
}

WebEnginePage::WebEnginePage(LanguageUtilities *languageUtilities, QObject *parent)
    : QWebEnginePage(parent)
    , languageUtilities(languageUtilities)
{
}

WebEnginePage::WebEnginePage(LanguageUtilities *languageUtilities, QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , languageUtilities(languageUtilities)
{
}

QString WebEnginePage::dialogTitle(const char *fallback) const
{
    const QString pageTitle = title();
    return pageTitle.isEmpty() ? QString::fromLatin1(fallback) : pageTitle;
}

QStringList WebEnginePage::chooseFiles(QWebEnginePage::FileSelectionMode mode, const QStringList &oldFiles,
                                       const QStringList &acceptedMimeTypes)
{
    // Qt's file dialogs expect the filters in one string, separated by two semicolons.
    const QString filter = nameFilters(acceptedMimeTypes).join(QLatin1String(";;"));
    // Without languageUtilities the built-in default texts are shown.
    auto text = [this](const char *key, const QString &defaultText) {
        return languageUtilities ? languageUtilities->getTranslation(QLatin1String(key), defaultText) : defaultText;
    };
    QStringList chosen;
    switch (mode) {
    case QWebEnginePage::FileSelectOpen: {
        // oldFiles.value(0) is an empty string when there is no earlier file, and the dialog then
        // opens at the plain path.
        const QString file = QFileDialog::getOpenFileName(
            nullptr, text("SelectIndividualFile", QStringLiteral("选择单个文件")),
            Utilities::getOpenFilePath() + oldFiles.value(0), filter, nullptr, QFileDialog::HideNameFilterDetails);
        if (!file.isEmpty())
            chosen.append(file);
        break;
    }
    case QWebEnginePage::FileSelectOpenMultiple:
        chosen = QFileDialog::getOpenFileNames(nullptr, text("SelectFiles", QStringLiteral("选择多个文件")),
                                               Utilities::getOpenFilePath(), filter, nullptr,
                                               QFileDialog::HideNameFilterDetails);
        break;
    case QWebEnginePage::FileSelectUploadFolder: {
        const QString folder =
            QFileDialog::getExistingDirectory(nullptr, text("SelectUploadDir", QStringLiteral("选择上传文件夹")),
                                              Utilities::getOpenFilePath(), QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty())
            chosen.append(folder);
        break;
    }
    case QWebEnginePage::FileSelectSave: {
        const QString file = QFileDialog::getSaveFileName(nullptr, text("SaveFile", QStringLiteral("保存文件")),
                                                          Utilities::getSaveFilePath() + oldFiles.value(0));
        if (!file.isEmpty())
            chosen.append(file);
        break;
    }
    }
    // A cancelled dialog returns an empty list, and the page's onFilePickerReturn is not called.
    if (chosen.isEmpty())
        return {};
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(chosen)).toJson(QJsonDocument::Compact));
    // The JSON is placed inside a single-quoted script string. Backslashes must be doubled first:
    // were quotes escaped first, the backslash put before each quote would be doubled too and the
    // quote would end the string. The name it's.png arrives as it\'s.png in the script and reads
    // as it's.png again.
    json.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    runJavaScript(QStringLiteral("onFilePickerReturn('%1')").arg(json));
    return chosen;
}

// The message is escaped, so "<b>" in a page's text is shown as typed rather than taken as markup.
void WebEnginePage::javaScriptAlert(const QUrl &, const QString &msg)
{
    CustomMessageBox::showCritical(languageUtilities, nullptr, dialogTitle("Javascript Alert"), msg.toHtmlEscaped(),
                                   QMessageBox::Ok, QMessageBox::NoButton);
}

// Anything but Ok, closing the box included, counts as a refusal.
bool WebEnginePage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    return CustomMessageBox::showQuestion(languageUtilities, nullptr, dialogTitle("Javascript Prompt"),
                                          msg.toHtmlEscaped(), QMessageBox::Ok, QMessageBox::Cancel)
           == QMessageBox::Ok;
}

// Without a place for the result no dialog is shown. On cancel, *result keeps the value it had.
bool WebEnginePage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue, QString *result)
{
    if (!result)
        return false;
    auto *dialog = new QInputDialog;
    dialog->setWindowFlags(Qt::WindowCloseButtonHint);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(QLineEdit::Normal);
    dialog->setWindowTitle(dialogTitle("Javascript Prompt"));
    dialog->setLabelText(msg.toHtmlEscaped());
    dialog->setTextValue(defaultValue.toHtmlEscaped());
    // The dialog's layout, made on first use, would shrink it to its contents.
    dialog->sizeHint();
    if (dialog->layout())
        dialog->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    dialog->setFixedSize(300, 150);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (accepted)
        *result = dialog->textValue();
    delete dialog;
    return accepted;
}

void WebEnginePage::javaScriptConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level,
                                             const QString &message, int lineNumber, const QString &sourceID)
{
    // QMessageLogger keeps only the pointer to the file name, so these bytes must live as long as
    // the logger. Page and line appear as the message's source location.
    const QByteArray source = sourceID.toUtf8();
    QMessageLogger logger(source.constData(), lineNumber, nullptr, jsLog().categoryName());
    switch (level) {
    case QWebEnginePage::InfoMessageLevel:
        if (jsLog().isInfoEnabled())
            logger.info(jsLog).noquote() << message;
        break;
    case QWebEnginePage::WarningMessageLevel:
        if (jsLog().isWarningEnabled())
            logger.warning(jsLog).noquote() << message;
        break;
    case QWebEnginePage::ErrorMessageLevel:
        if (jsLog().isCriticalEnabled())
            logger.critical(jsLog).noquote() << message;
        break;
    }
}
