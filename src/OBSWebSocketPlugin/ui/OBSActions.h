#pragma once

#include <QString>

// The action UUIDs of the built-in OBS Studio plugin.
namespace OBSActions {

inline const QString record = QStringLiteral("com.brightwell.keyvane.obsstudio.record");
inline const QString stream = QStringLiteral("com.brightwell.keyvane.obsstudio.stream");
inline const QString virtualCamera = QStringLiteral("com.brightwell.keyvane.obsstudio.virtualcamera");
inline const QString studioMode = QStringLiteral("com.brightwell.keyvane.obsstudio.studiomode");
inline const QString screenshot = QStringLiteral("com.brightwell.keyvane.obsstudio.screenshot");
inline const QString transition = QStringLiteral("com.brightwell.keyvane.obsstudio.transition");
inline const QString scene = QStringLiteral("com.brightwell.keyvane.obsstudio.scene");
inline const QString source = QStringLiteral("com.brightwell.keyvane.obsstudio.source");
inline const QString mixerAudio = QStringLiteral("com.brightwell.keyvane.obsstudio.mixeraudio");
inline const QString shortcutUp = QStringLiteral("com.brightwell.keyvane.obsstudio.shortcutup");
inline const QString shortcutDown = QStringLiteral("com.brightwell.keyvane.obsstudio.shortcutdn");

// The eleven actions above.
bool isOBSAction(const QString &actionUUID);
// The four on/off actions whose keys show OBS's state.
bool isOutputStateAction(const QString &actionUUID);
// The nine actions whose keys open the panel when selected.
bool showsPanel(const QString &actionUUID);

} // namespace OBSActions
