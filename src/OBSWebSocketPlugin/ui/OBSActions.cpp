/*
 * Sorts action UUIDs into groups by exact, case-sensitive text comparison.
 */
#include "OBSWebSocketPlugin/ui/OBSActions.h"

#include <QStringList>

namespace OBSActions {

bool isOBSAction(const QString &actionUUID)
{
    return showsPanel(actionUUID) || actionUUID == shortcutUp || actionUUID == shortcutDown;
}

bool isOutputStateAction(const QString &actionUUID)
{
    return actionUUID == record || actionUUID == stream || actionUUID == virtualCamera || actionUUID == studioMode;
}

bool showsPanel(const QString &actionUUID)
{
    // Built at the first call and then reused. An action added here also counts as an OBS action,
    // because isOBSAction asks showsPanel first.
    static const QStringList panelActions{record,     stream, virtualCamera, studioMode, screenshot,
                                          transition, scene,  source,        mixerAudio};
    return panelActions.contains(actionUUID);
}

} // namespace OBSActions
