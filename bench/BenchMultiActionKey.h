#pragma once

#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "profiles/ActionData.h"

#include <QJsonArray>
#include <QString>

#include <memory>

// A key of a device of `model` on an empty profile `profileName` (written to
// the profiles folder and known to the profile store), holding a multi-action
// routine of the given steps, as the property panel and the multi-action list
// are handed one.
class BenchMultiActionKey
{
public:
    BenchMultiActionKey(const QString &model, const QString &profileName, const QString &actionId,
                        const QJsonArray &steps);

    // False when the profile could not be written; the key is then not made.
    bool isValid() const { return m_key != nullptr; }
    KVActionCanvasLabel &key() { return *m_key; }
    const ActionData &action() const { return m_action; }

private:
    KVDevice m_device;
    ActionData m_action;
    std::unique_ptr<KVActionCanvasLabel> m_key;
};
