/*
 * Supplies the identity under which a key's action is known, its UUID and its context, and lowers
 * the run flags of multi-actions registered for the key's location. The lifecycle and text hooks
 * have empty bodies here and ignore their arguments.
 */
#include "keys/KVActionCanvasLabel.h"

#include "profiles/KVProfileManager.h"

QString KVActionCanvasLabel::getActionUUID() const
{
    // Index -1 stands for the key's own action; another index reads the UUID from that step's
    // JSON, which gives an empty string when the field is absent.
    if (multiActionItemIndex == -1)
        return actionData.UUID;
    return getMultiActionItemData(multiActionItemIndex).value(QLatin1String("UUID")).toString();
}

QString KVActionCanvasLabel::getContext()
{
    if (actionData.UUID.isEmpty())
        return {};
    QString actionID = getActionID();
    // Asking for a context can write to the action: an ID is created on first need, stored, and
    // read back.
    if (actionID.isEmpty()) {
        setActionID(KVProfileManager::instance()->getTheUniqueActionID());
        actionID = getActionID();
    }
    // Only the local copy loses its dashes, so "12-ab" gives the context "12ab" while the stored
    // ID keeps them.
    return actionID.remove(QLatin1Char('-'));
}

// Plugin lifecycle events: sent by the plugin server once it exists.

void KVActionCanvasLabel::willAppear()
{
}

void KVActionCanvasLabel::willDisappear()
{
}

void KVActionCanvasLabel::titleParametersDidChange()
{
}

void KVActionCanvasLabel::willAppearMultiActionItems(const QList<QString> &uuids)
{
    Q_UNUSED(uuids);
}

void KVActionCanvasLabel::willDisappearMultiActionItems(const QList<QString> &uuids)
{
    Q_UNUSED(uuids);
}

void KVActionCanvasLabel::titleParametersDidChangeMultiActionItems(const QList<QString> &uuids)
{
    Q_UNUSED(uuids);
}

void KVActionCanvasLabel::propertyInspectorDidDisappear()
{
}

void KVActionCanvasLabel::stopPerformMultiAction()
{
    const QString key = QString::number(location);
    const auto entry = multiActionRunFlags.constFind(key);
    if (entry == multiActionRunFlags.constEnd())
        return;
    // The flags are written through raw pointers and not deleted, so whoever registers one must
    // keep it alive while its entry exists.
    for (bool *flag : entry.value()) {
        if (flag)
            *flag = false;
    }
    multiActionRunFlags.clear();
}

void KVActionCanvasLabel::onCopyPasteTextData(QString text, bool sendEnterKey)
{
    Q_UNUSED(text);
    Q_UNUSED(sendEnterKey);
}

void KVActionCanvasLabel::onSendString(QString text, bool sendEnterKey)
{
    Q_UNUSED(text);
    Q_UNUSED(sendEnterKey);
}
