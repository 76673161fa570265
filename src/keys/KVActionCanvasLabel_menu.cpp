/*
 * Offers the key's context menu, asks before an action is replaced or deleted, and carries out the
 * deletion. Menu entries lead to small guards that check the key again before using keyClipboard
 * or deleteAction. Both questions share one dialog, whose check box can switch that question off
 * for later. Deletion reports to plugins first and empties the key last.
 */
#include "keys/KVActionCanvasLabel.h"

#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginManager.h"
#include "plugins/PluginCode.h"

#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebSocket>
#include <QWidgetAction>

namespace {

const char *kBackToParent = "com.brightwell.keyvane.profile.backtoparent";

QString uiText(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

// A menu entry shown greyed: a disabled widget action made of a label.
void addDisabledEntry(QMenu *menu, const QString &text)
{
    // The menu owns the action and the action owns the label, so clearing the menu frees both.
    auto *action = new QWidgetAction(menu);
    auto *label = new QLabel(text);
    action->setDefaultWidget(label);
    action->setText(text);
    action->setEnabled(false);
    menu->addAction(action);
}

} // namespace

// ---- Context menu ---------------------------------------------------------------

void KVActionCanvasLabel::showMenu()
{
    QFile sheet(QStringLiteral(":/qss/QMenu.qss"));
    QString styleSheet;
    // If the resource cannot be opened, the style sheet stays empty and the menu keeps its default
    // look.
    if (sheet.open(QIODevice::ReadOnly))
        styleSheet = QString::fromUtf8(sheet.readAll());

    auto *menu = new QMenu;
    menu->clear();
    menu->setStyleSheet(styleSheet);

    const bool canPaste = havePasteData();
    const bool hasAction = !keyData.action().UUID.isEmpty();
    const QString copyText = uiText("Copy", QStringLiteral("拷贝        Ctrl+C"));
    const QString pasteText = uiText("Paste", QStringLiteral("粘贴        Ctrl+V"));
    const QString deleteText = uiText("Delete", QStringLiteral("删除"));

    // Copy and paste stay visible when unavailable, as greyed entries, so their places do not
    // shift. Delete is left out entirely on an empty key.
    if (hasAction)
        menu->addAction(copyText, this, &KVActionCanvasLabel::copyAction);
    else
        addDisabledEntry(menu, copyText);
    if (canPaste)
        menu->addAction(pasteText, this, &KVActionCanvasLabel::pasteAction);
    else
        addDisabledEntry(menu, pasteText);
    if (hasAction) {
        menu->addSeparator();
        QAction *deleteEntry = menu->addAction(deleteText, this, &KVActionCanvasLabel::requestDeleteAction);
        deleteEntry->setFont(QFont());
    }

    KVKeyInteraction::runMenu(menu, QCursor::pos());
    // Runs only once runMenu has returned; the menu has no parent, so it must be released here.
    menu->clear();
    menu->deleteLater();
}

// ---- Copy and paste ---------------------------------------------------------------

void KVActionCanvasLabel::myCopy()
{
    keyClipboard.copy();
}

bool KVActionCanvasLabel::havePasteData()
{
    return keyClipboard.havePasteData();
}

void KVActionCanvasLabel::myPaste()
{
    keyClipboard.paste();
}

void KVActionCanvasLabel::copyAction()
{
    // Checked again because an entry is enabled for any action with a UUID, which includes
    // back-to-parent.
    const QString &uuid = keyData.action().UUID;
    if (!uuid.isEmpty() && uuid != QLatin1String(kBackToParent))
        myCopy();
}

void KVActionCanvasLabel::pasteAction()
{
    // The clipboard is asked at the moment of the click instead of relying on the answer from when
    // the menu was built.
    if (havePasteData() && keyData.action().UUID != QLatin1String(kBackToParent))
        myPaste();
}

// ---- Questions ------------------------------------------------------------------------

bool KVActionCanvasLabel::runQueryDialog(const QString &question, const QString &confirmText, bool *askNoMore)
{
    // The dialog lives on the stack and owns its widgets, so the check box has to be read before
    // this method returns.
    QDialog dialog;
    dialog.setWindowTitle(KVCoreConfiguration::getSoftwareName());
    dialog.setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    dialog.setMinimumSize(200, 120);

    auto *label = new QLabel(question, &dialog);
    label->setWordWrap(true);
    auto *checkBox = new QCheckBox(uiText("AskNoMore", QStringLiteral("不再询问")), &dialog);
    checkBox->setStyleSheet(QStringLiteral("QCheckBox:focus { outline: none; }"));
    auto *confirmButton = new QPushButton(confirmText, &dialog);
    auto *cancelButton = new QPushButton(uiText("Cancel", QStringLiteral("取消")), &dialog);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(confirmButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->addWidget(label, 1);
    layout->addWidget(checkBox);
    layout->addLayout(buttons);

    QObject::connect(confirmButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);

    // The check box counts only together with a confirmation: ticking it and then cancelling
    // leaves the question switched on. askNoMore must not be null, as it is written in either
    // case.
    const bool accepted = KVKeyInteraction::runDialog(&dialog) == QDialog::Accepted;
    *askNoMore = accepted && checkBox->isChecked();
    return accepted;
}

bool KVActionCanvasLabel::showQueryReplaceActionDialog()
{
    bool askNoMore = false;
    const bool accepted = runQueryDialog(uiText("SureRelpaceOperation", QStringLiteral("确定要替换当前操作？")),
                                         uiText("Replace", QStringLiteral("替换")), &askNoMore);
    if (askNoMore)
        Utilities::setShowQueryReplaceActionDialogFlag(false);
    return accepted;
}

bool KVActionCanvasLabel::replaceRefused()
{
    // The order matters, since the dialog opens only when the first two conditions hold. A key
    // with greyedNoReplaceQuestion set, or a question switched off earlier, gives false without
    // asking; true means the user declined.
    return !greyedNoReplaceQuestion && Utilities::getShowQueryReplaceActionDialogFlag()
           && !showQueryReplaceActionDialog();
}

bool KVActionCanvasLabel::showQueryDeleteActionDialog()
{
    bool askNoMore = false;
    const bool accepted = runQueryDialog(uiText("SureDeleteOperation", QStringLiteral("确定要删除此操作？")),
                                         uiText("Delete", QStringLiteral("删除")), &askNoMore);
    if (askNoMore)
        Utilities::setShowQueryDeleteActionDialogFlag(false);
    return accepted;
}

// ---- Deletion -------------------------------------------------------------------------

void KVActionCanvasLabel::requestDeleteAction()
{
    // With the question switched off the action is deleted at once; otherwise only after a
    // confirmation.
    if (!Utilities::getShowQueryDeleteActionDialogFlag() || showQueryDeleteActionDialog())
        deleteAction();
}

void KVActionCanvasLabel::deleteAction()
{
    if (keyData.action().UUID.isEmpty())
        return;

    // Plugins must hear of the removal while the key still holds the action, because UUID, context
    // and settings are read from it.
    announceDisappearance();
    closePropertyInspector();
    // The profile entry and custom images go before the reset, while keyData still describes the
    // action they belong to.
    keyData.removeFromProfiles();
    keyData.removeCustomImages();
    resetActionData(false);
    clearThisPixmap();
    emit sigShowAddActionTipsWidget();
}

void KVActionCanvasLabel::closePropertyInspector()
{
    // A copy is kept because the stored context is cleared before the plugin manager is asked for
    // its record. The cleared field also makes a second call return at once.
    const QString context = keyData.getPropertyInspectorContext();
    if (context.isEmpty())
        return;
    propertyInspectorDidDisappear();
    keyData.setPropertyInspectorContext(QString());
    KVPluginManager *plugins = KVPluginManager::instance();
    if (!plugins)
        return;
    // An inspector's record holds the socket its page registered with; a
    // plugin page's record also holds the page.
    const PluginCode code = plugins->getPluginCode(context);
    // The socket is closed only when the record has a page or is marked as an inspector; other
    // records keep their connection.
    if (code.webSocket && (code.webView || code.isPropertyInspector))
        code.webSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}
