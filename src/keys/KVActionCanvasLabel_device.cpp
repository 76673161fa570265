#include "keys/KVActionCanvasLabel.h"

// The seams of the execution half: the key's action is performed there.

void KVActionCanvasLabel::stopPerformMultiAction()
{
    const QString key = QString::number(keyData.getLocation());
    const auto entry = multiActionRunFlags.constFind(key);
    if (entry == multiActionRunFlags.constEnd())
        return;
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
