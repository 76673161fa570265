/*
 * Removes the action a key holds and supplies the dialog that asks for confirmation.
 * runQueryDialog builds the dialog from the caller's texts, and showQueryDeleteActionDialog stores
 * the wish not to be asked again. deleteAction does not ask anything itself. It takes the action
 * apart in a fixed order: notifications first, then the property inspector connection, the profile
 * entries and the image files, and only then actionData, because the earlier steps still read it.
 */
#include "keys/KVActionCanvasLabel.h"

#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVKeyInteraction.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "plugins/PluginCode.h"
#include "KVCommon/src/Utilities.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebSocket>

namespace {

QString uiText(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

} // namespace

const QStringList &KVActionCanvasLabel::pageMirroringKnobModels()
{
    // Built on the first call and shared afterwards. Callers test it with contains(), which
    // compares whole strings, so "Vorsk-Wb5" and "Vorsk-Wb5 " with a trailing space are separate
    // entries.
    static const QStringList models = {
        QStringLiteral("Vorsk-Wb8"),   QStringLiteral("UX37Wb8Y8"),     QStringLiteral("Vorsk-Wb5"),
        QString(),                     QStringLiteral("Jm46"),          QStringLiteral("RASTEL"),
        QStringLiteral("HESTRIC"),     QStringLiteral("TIB46"),         QStringLiteral("PNX74"),
        QStringLiteral("Vorsk-Wb5 "),  QStringLiteral("YR48"),          QStringLiteral("PELTRIXDIALY8"),
        QStringLiteral("E742B"),       QStringLiteral("Wb5E"),          QStringLiteral("UX27Wb5"),
        QStringLiteral("UX27Wb5Y8"),   QStringLiteral("DTX-TWO"),       QStringLiteral("Vorsk-Wb5E"),
        QStringLiteral("Zt16"),        QStringLiteral("Zt16E"),         QStringLiteral("Zt16R"),
        QStringLiteral("Zt16Y8"),      QStringLiteral("Zt16EY8"),       QStringLiteral("Zt16RY8"),
        QStringLiteral("FerrixProKB"),
    };
    return models;
}

// askNoMore must point at a bool, as it is written whatever the answer. The dialog is a local
// object that owns its widgets, so they are destroyed on return.
bool KVActionCanvasLabel::runQueryDialog(const QString &question, const QString &confirmText, bool *askNoMore)
{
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

    // The tick counts only together with acceptance: ticking the box and then cancelling gives
    // false, so a cancelled question is asked again next time.
    const bool accepted = KVKeyInteraction::runDialog(&dialog) == QDialog::Accepted;
    *askNoMore = accepted && checkBox->isChecked();
    return accepted;
}

bool KVActionCanvasLabel::showQueryDeleteActionDialog()
{
    bool askNoMore = false;
    const bool accepted =
        runQueryDialog(uiText("SureDeleteOperation", QStringLiteral("确定要删除此操作？")),
                       uiText("Delete", QStringLiteral("删除")), &askNoMore);
    if (askNoMore)
        Utilities::setShowQueryDeleteActionDialogFlag(false);
    return accepted;
}

void KVActionCanvasLabel::deleteAction()
{
    if (actionData.UUID.isEmpty())
        return;

    // These notifications go out while actionData still describes the outgoing action;
    // resetActionData must not move above them.
    emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
    willDisappear();
    willDisappearMultiActionItems({});

    if (!propertyInspectorContext.isEmpty()) {
        propertyInspectorDidDisappear();
        // The copy keeps the context for the plugin lookup below, because the member is cleared
        // before the socket is closed.
        const QString context = propertyInspectorContext;
        propertyInspectorContext.clear();
        if (KVPluginManager *plugins = KVPluginManager::instance()) {
            const PluginCode code = plugins->getPluginCode(context);
            if (code.webView && code.webSocket)
                code.webSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        }
    }

    KVProfileManager *store = KVProfileManager::instance();
    if (actionData.UUID == QLatin1String("com.brightwell.keyvane.profile.openchild")) {
        // The folder's profile is found through this action's Settings, so it has to be deleted
        // before they are reset.
        const QString folder = actionData.Settings.value(QLatin1String("ProfileUUID")).toString();
        store->deleteFolderActionProfile(folder, currentMainProfileName);
    }

    store->onRemoveAction(currentProfileName, currentProfilePath, column, row);

    if (actionData.UUID == QLatin1String("com.brightwell.keyvane.page.change")
        && controller == QLatin1String("Knob") && pageMirroringKnobModels().contains(getCurrentDeviceUUID())) {
        // On these knob models a page change action is held by the page profiles too, matching the
        // loop in catalogueDrop that inserts it there. The loop stops at the shorter list: 3 names
        // and 2 paths give two removals.
        const QStringList names = store->getAllPageKVProfileNames();
        const QStringList paths = store->getAllPageKVProfilePaths();
        for (int i = 0; i < names.size() && i < paths.size(); ++i)
            store->onRemoveAction(names.at(i), paths.at(i), column, row);
    }

    // Reads the image names from actionData.States, so it has to run before resetActionData.
    removeCustomImages();
    resetActionData(false);
    clearThisPixmap();
    emit sigShowAddActionTipsWidget();
}
