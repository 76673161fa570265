/*
 * Gives the settings of the built-in actions one shared vocabulary: constants for the JSON member
 * names and inline readers that pair a name with its fallback. A typed reader hands its constant
 * to readInt(), readBool() or readString(), so a fallback changed here reaches each caller of that
 * reader. The readers check the JSON type but not the range, so a stored number that makes no
 * sense for its action comes back unchanged and the caller has to check it. The name constants
 * also serve for writing, which keeps both directions on the same spelling.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// The "Settings" members of the built-in actions, their readers and their
// values when absent. A reader gives the default for a missing member and for
// a member of another JSON type.
namespace KVActionSettings {

// ---- Action UUIDs ------------------------------------------------------------

// "com.brightwell.keyvane." followed by the suffix.
QString builtIn(const char *suffix);
// The suffix of a built-in action UUID; empty for any other UUID.
QString suffixOf(const QString &uuid);

// ---- Member names ------------------------------------------------------------

inline constexpr char ProfileUUID[] = "ProfileUUID";
// JSON member names are case-sensitive and the spelling style varies in this list, so a changed
// letter makes the readers miss stored settings and return their fallbacks.
inline constexpr char PageIndex[] = "PageIndex";
// Shared by brightnessAction() and multimediaAction(); the number can only be interpreted together
// with the action that owns the settings.
inline constexpr char ActionIdx[] = "actionIdx";
inline constexpr char Path[] = "path";
inline constexpr char OpenInBrowser[] = "openInBrowser";
inline constexpr char HotkeyRadioButtonIndex[] = "hotkeyRadioButtonIndex";
inline constexpr char ExecutionTimes[] = "executionTimes";
inline constexpr char CCWRemarks[] = "CCWRemarks";
inline constexpr char CWRemarks[] = "CWRemarks";
inline constexpr char Remarks[] = "Remarks";
// Read through hotkeySwitchIndex(), although the name itself does not mention hotkeys.
inline constexpr char Index[] = "Index";
inline constexpr char AppArguments[] = "appArguments";
inline constexpr char IsCmd[] = "isCmd";
inline constexpr char AppId[] = "appId";
inline constexpr char Applications[] = "applications";
inline constexpr char PastedText[] = "pastedText";
inline constexpr char IsSendingEnter[] = "isSendingEnter";
inline constexpr char UseCopyAndPaste[] = "useCopyAndPaste";
inline constexpr char MouseEventIndex[] = "mouseEventIndex";
inline constexpr char MouseButtonIndex[] = "mouseButtonIndex";
inline constexpr char MouseRadioButtonIndex[] = "mouseRadioButtonIndex";
inline constexpr char XCoordinate[] = "xCoordinate";
inline constexpr char YCoordinate[] = "yCoordinate";
inline constexpr char AmountOfWheelMovement[] = "amountOfWheelMovement";
inline constexpr char MouseEventIndexKnob[] = "mouseEventIndexKnob";
inline constexpr char MouseButtonIndexKnob[] = "mouseButtonIndexKnob";
inline constexpr char XCoordinateKnob[] = "xCoordinateKnob";
inline constexpr char YCoordinateKnob[] = "yCoordinateKnob";
// The stored spelling ends in a lower-case "knob", unlike the other knob names; altering it would
// lose values saved under this one.
inline constexpr char AmountOfWheelMovementKnob[] = "amountOfWheelMovementknob";
inline constexpr char OpenModifier[] = "openModifier";
// Read through audioPlayType().
inline constexpr char ActionType[] = "actionType";
inline constexpr char Volume[] = "volume";
inline constexpr char OutputType[] = "outputType";
inline constexpr char EnablingCycle[] = "enablingCycle";
inline constexpr char CycleMode[] = "cycleMode";
inline constexpr char CycleNumber[] = "cycleNumber";
inline constexpr char CycleDelay[] = "cycleDelay";
inline constexpr char Step[] = "Step";
inline constexpr char StepIndex[] = "StepIndex";
// Stored as a number; the panel's onMultiActionsDelayValueChanged() compares and writes it, taking
// 0 when it is missing.
inline constexpr char Delay[] = "delay";
inline constexpr char ChatMessage[] = "chatmessage";
inline constexpr char NetworkIP[] = "networkIP";
// Held as text: a JSON number such as 8080 is not a string, so networkPort() would return an empty
// text for it.
inline constexpr char NetworkPort[] = "networkPort";
inline constexpr char NetworkPacket[] = "networkPacket";
inline constexpr char ShortcutIdx[] = "shortcutIdx";
inline constexpr char LongPress[] = "longpress";

// The previous profile as "ProfileUUID" of a switch-profile key.
inline constexpr char PreviousScene[] = "PreviousScene";

// ---- Limits ------------------------------------------------------------------

inline constexpr int maxTextLength = 500;
inline constexpr int maxDataLength = 256;
inline constexpr int maxPasswordLength = 32;
// Both bounds are inclusive in isPort(), and port 0 is left out.
inline constexpr int lowestPort = 1;
inline constexpr int highestPort = 65535;

// ---- Plain readers -----------------------------------------------------------

int readInt(const QJsonObject &settings, const char *key, int absent);
// A stored 1 or "true" is not a JSON boolean, so it gives `absent` rather than true.
bool readBool(const QJsonObject &settings, const char *key, bool absent);
// With `absent` left out, a missing member and a stored empty string look the same to the caller.
QString readString(const QJsonObject &settings, const char *key, const QString &absent = QString());

// ---- Typed readers, with the values used when absent ---------------------------

inline QString profileUUID(const QJsonObject &s) { return readString(s, ProfileUUID); }
inline int pageIndex(const QJsonObject &s) { return readInt(s, PageIndex, 0); }
inline int brightnessAction(const QJsonObject &s) { return readInt(s, ActionIdx, 0); }
inline QString path(const QJsonObject &s) { return readString(s, Path); }
// The fallback is true here, unlike isSendingEnter() and useCopyAndPaste(), so settings without
// the member count as switched on.
inline bool openInBrowser(const QJsonObject &s) { return readBool(s, OpenInBrowser, true); }
// -1 keeps "nothing stored" apart from a stored choice of 0, so a caller must test for it before
// using the result as an index.
inline int hotkeyRadioButtonIndex(const QJsonObject &s) { return readInt(s, HotkeyRadioButtonIndex, -1); }
inline QString ccwRemarks(const QJsonObject &s) { return readString(s, CCWRemarks); }
inline QString cwRemarks(const QJsonObject &s) { return readString(s, CWRemarks); }
inline QString remarks(const QJsonObject &s) { return readString(s, Remarks); }
inline int hotkeySwitchIndex(const QJsonObject &s) { return readInt(s, Index, 0); }
inline QString appArguments(const QJsonObject &s) { return readString(s, AppArguments); }
inline int appId(const QJsonObject &s) { return readInt(s, AppId, 0); }
inline QString pastedText(const QJsonObject &s) { return readString(s, PastedText); }
inline bool isSendingEnter(const QJsonObject &s) { return readBool(s, IsSendingEnter, false); }
inline bool useCopyAndPaste(const QJsonObject &s) { return readBool(s, UseCopyAndPaste, false); }
inline int multimediaAction(const QJsonObject &s) { return readInt(s, ActionIdx, 0); }
// From here to yCoordinate() the fallback is -1, which tells an absent value from a stored 0.
inline int mouseEventIndex(const QJsonObject &s) { return readInt(s, MouseEventIndex, -1); }
inline int mouseButtonIndex(const QJsonObject &s) { return readInt(s, MouseButtonIndex, -1); }
inline int mouseRadioButtonIndex(const QJsonObject &s) { return readInt(s, MouseRadioButtonIndex, -1); }
// A stored coordinate of -1 cannot be told from a missing one.
inline int xCoordinate(const QJsonObject &s) { return readInt(s, XCoordinate, -1); }
inline int yCoordinate(const QJsonObject &s) { return readInt(s, YCoordinate, -1); }
inline int amountOfWheelMovement(const QJsonObject &s) { return readInt(s, AmountOfWheelMovement, 0); }
// The knob readers fall back to 0, not -1, so for them an absent member and a stored 0 are the
// same.
inline int mouseEventIndexKnob(const QJsonObject &s) { return readInt(s, MouseEventIndexKnob, 0); }
inline int mouseButtonIndexKnob(const QJsonObject &s) { return readInt(s, MouseButtonIndexKnob, 0); }
inline int xCoordinateKnob(const QJsonObject &s) { return readInt(s, XCoordinateKnob, 0); }
inline int yCoordinateKnob(const QJsonObject &s) { return readInt(s, YCoordinateKnob, 0); }
inline int amountOfWheelMovementKnob(const QJsonObject &s) { return readInt(s, AmountOfWheelMovementKnob, 0); }
inline int openModifier(const QJsonObject &s) { return readInt(s, OpenModifier, -1); }
inline int audioPlayType(const QJsonObject &s) { return readInt(s, ActionType, 0); }
// Only an absent or mistyped volume becomes 50; a stored 0 stays 0, because the reader tests the
// type and not the value.
inline int volume(const QJsonObject &s) { return readInt(s, Volume, 50); }
inline QString outputType(const QJsonObject &s) { return readString(s, OutputType); }
// Read as a number, not a boolean: a stored JSON true would give 0.
inline int enablingCycle(const QJsonObject &s) { return readInt(s, EnablingCycle, 0); }
inline int cycleMode(const QJsonObject &s) { return readInt(s, CycleMode, 0); }
inline int cycleNumber(const QJsonObject &s) { return readInt(s, CycleNumber, 0); }
inline int cycleDelay(const QJsonObject &s) { return readInt(s, CycleDelay, 0); }
inline QString chatMessage(const QJsonObject &s) { return readString(s, ChatMessage); }
inline QString networkIP(const QJsonObject &s) { return readString(s, NetworkIP); }
// Returns the text unchecked; isPort() tells whether it names a port in range.
inline QString networkPort(const QJsonObject &s) { return readString(s, NetworkPort); }
inline QString networkPacket(const QJsonObject &s) { return readString(s, NetworkPacket); }
inline int vMixShortcut(const QJsonObject &s) { return readInt(s, ShortcutIdx, 0); }

// ---- Defaults the panel writes --------------------------------------------------

// Press mode a new hotkey key on a keypad gets on this device model: 1 (long
// press) for the models that default to it, else 0. Compared exactly.
int defaultHotkeyPressMode(const QString &deviceModel);

// A text cut to its first `limit` characters.
QString cut(const QString &text, int limit);

// Whether a port text names a port from 1 to 65535.
bool isPort(const QString &text);

} // namespace KVActionSettings
