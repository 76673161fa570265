/*
 * Turns hook codes and hotkey menu picks into entries in the bound key's settings, and stores the
 * multimedia choice. startCapture makes a listen button current, switches the keyboard hook on and
 * resets the entry that hotkeyEntryOf gives for it; getKeyDownValue then edits that entry code by
 * code until a main key or the loss of focus switches the hook off. getHotKey writes the same
 * entries from a menu, without the hook. currentListenButton links the capture steps: it is set at
 * the start and cleared on focus loss, not when the main key arrives.
 */
#include "inspector/KVPropertyInspectorWidget.h"

#include "editors/HotkeySelectButton.h"
#include "editors/ListenHotKeyInputButton.h"
#include "inspector/KVActionSettings.h"
#include "inspector/KVHotkeyCapture.h"
#include "inspector/KVInspectorText.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/Hook.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"

#include <QDebug>
#include <QLabel>

using namespace KVInspectorText;
namespace C = KVHotkeyCapture;

namespace {

// Doubles as a marker: the focus-loss handlers compare a button's tooltip with this text before
// they put the assign prompt back, so both sides must take it from here.
QString watchingText()
{
    return text("WatchingForKeyInput", QStringLiteral("Observing keystrokes..."));
}

QString assignText()
{
    return text("GetHotkeyToolTips", QStringLiteral("Click To Assign Via Keyboard Input"));
}

bool isSuperHotkey(const KVActionCanvasLabel *key)
{
    return key->getActionUUID() == KVActionSettings::builtIn("system.super.hotkey");
}

bool isKnob(const KVActionCanvasLabel *key)
{
    return key->getController() == QLatin1String("Knob");
}

} // namespace

// On a knob ccwListenButton, cwListenButton and pressListenButton give 0, 1 and 2; on any other
// key pressListenButton gives 0 and hotkey2ListenButton gives 1. A null key counts as no knob, and
// a button without a test here, such as hotkey1ListenButton, gives 0.
int KVPropertyInspectorWidget::hotkeyEntryOf(const ListenHotKeyInputButton *button,
                                             const KVActionCanvasLabel *key) const
{
    const bool knob = key && isKnob(key);
    if (button == ccwListenButton)
        return 0;
    if (button == cwListenButton)
        return 1;
    if (button == pressListenButton)
        return knob ? 2 : 0;
    if (button == hotkey2ListenButton)
        return knob ? 0 : 1;
    return 0;
}

// ---- Listen buttons -----------------------------------------------------------

void KVPropertyInspectorWidget::listenForKeyInput()
{
    if (auto *button = qobject_cast<ListenHotKeyInputButton *>(sender()))
        startCapture(button);
}

void KVPropertyInspectorWidget::listenForHotKeyFocusOut()
{
    auto *button = qobject_cast<ListenHotKeyInputButton *>(sender());
    if (button && button->toolTip() == watchingText())
        button->setDisplayText(assignText());
    // Cleared whichever button sent the signal, unlike endCapture, which leaves the capture of
    // another button running.
    currentListenButton = nullptr;
    Hook *hook = Hook::instance();
    if (hook && hook->isKeyboardHookEnabled())
        hook->disableHook();
}

void KVPropertyInspectorWidget::startCapture(ListenHotKeyInputButton *button)
{
    // Set before setFocus: if the focus change makes the previous listen button report its loss,
    // endCapture finds that it is no longer current and returns before touching the new capture.
    currentListenButton = button;
    button->setFocus(Qt::OtherFocusReason);
    button->setDisplayText(watchingText());
    Hook *hook = Hook::instance();
    if (hook && !hook->isKeyboardHookEnabled())
        hook->enableKeyboardHook();
    // getKeyDownValue toggles modifiers against the stored flags, so a flag left over from the
    // former hotkey would go off when the user pressed that modifier again.
    if (KVActionCanvasLabel *key = boundKey())
        key->resetHotkeyActionSettings(hotkeyEntryOf(button, key));
}

void KVPropertyInspectorWidget::endCapture(ListenHotKeyInputButton *button)
{
    if (button->toolTip() == watchingText())
        button->setDisplayText(assignText());
    if (button != currentListenButton)
        return;
    currentListenButton = nullptr;
    Hook *hook = Hook::instance();
    if (hook && hook->isKeyboardHookEnabled())
        hook->disableHook();
}

// ---- Codes from the keyboard hook -------------------------------------------

void KVPropertyInspectorWidget::getKeyDownValue(uint code)
{
    if (code == C::ignoredCode)
        return;
    HotkeyKeyValueHandler *table = HotkeyKeyValueHandler::instance();
    // A non-empty flag marks a modifier, which skips the table test. For other codes the range is
    // tested before the cast, since 0x10041 would otherwise be looked up as 0x0041.
    const QString flag = C::modifierFlagOf(code);
    // Codes outside the table (mouse buttons among them) never become a key.
    if (flag.isEmpty() && (code > 0xFFFF || !table->keyOf(ushort(code))))
        return;

    KVActionCanvasLabel *key = boundKey();
    QString shown;
    bool mainKeySet = false;
    if (key) {
        // Returns before the display and the hook are touched, so the capture goes on waiting for
        // another key.
        if (isSuperHotkey(key) && table->isFunctionsKey(ushort(code)))
            return;
        const int index = hotkeyEntryOf(currentListenButton, key);
        QJsonObject settings = key->getSettings();
        QJsonObject entry = C::workingArray(settings, true).at(index).toObject();

        QJsonObject flags;
        for (const QString &name : C::modifierFlags())
            flags.insert(name, key->getHotkeyActionModifierKey(name, index));
        if (!flag.isEmpty()) {
            // A modifier press flips its flag: the first press turns it on, the next turns it off.
            // The local copy is changed too, because the display text is built from it.
            const bool on = !flags.value(flag).toBool();
            flags.insert(flag, on);
            entry.insert(flag, on);
        } else {
            entry.insert(QStringLiteral("VKeyCode"), int(code));
            mainKeySet = true;
        }
        key->setSettings(C::withEntry(settings, index, entry, true));
        // The code is read after setSettings so that a main key written just now can appear in the
        // text.
        shown = C::displayText(flags, key->getHotkeyActionCode(QStringLiteral("VKeyCode"), index));
    }

    if (currentListenButton)
        currentListenButton->setDisplayText(shown.isEmpty() ? watchingText() : shown);
    // After a modifier the keyboard hook stays on so the combination can grow; a main key
    // completes it and ends the hook. Ctrl followed by C takes two calls, and only the second one
    // gets to disableHook.
    if (Hook *hook = Hook::instance()) {
        hook->disableMouseHook();
        if (mainKeySet)
            hook->disableHook();
    }
}

void KVPropertyInspectorWidget::getKeyUpValue(uint code)
{
    // Releases take no part in a hotkey.
    Q_UNUSED(code)
}

void KVPropertyInspectorWidget::getMousePressValue(uint button)
{
    Hook *hook = Hook::instance();
    if (hook && hook->isKeyboardHookEnabled())
        getKeyDownValue(button);
}

// ---- Hotkey menus --------------------------------------------------------------

void KVPropertyInspectorWidget::getHotKey(QString keyName)
{
    KVActionCanvasLabel *key = boundKey();
    if (keyName.isEmpty() || !key)
        return;
    HotkeyKeyValueHandler *table = HotkeyKeyValueHandler::instance();
    const int value = table->getValue(keyName);
    if (value < 0) {
        qWarning() << "Hotkey menu: unknown key name" << keyName;
        return;
    }
    const uchar code = uchar(value);
    if (isSuperHotkey(key) && table->isFunctionsKey(code))
        return;

    const bool knob = isKnob(key);
    // The sending menu decides which entry is written, so this slot has to be reached through a
    // signal.
    auto *select = qobject_cast<HotkeySelectButton *>(sender());
    ListenHotKeyInputButton *listen = nullptr;
    int index = 0;
    // On a knob these two menus write entry 0 and update no listen button. On other keys they
    // write entries 0 and 1, and the remaining menus share entry 0.
    if (select == hotkey1Button || select == hotkey2Button) {
        if (!knob) {
            listen = select == hotkey1Button ? hotkey1ListenButton : hotkey2ListenButton;
            index = select == hotkey1Button ? 0 : 1;
        }
    } else if (!knob) {
        listen = pressListenButton;
    } else if (select == ccwHotkeyButton) {
        listen = ccwListenButton;
    } else if (select == cwHotkeyButton) {
        listen = cwListenButton;
        index = 1;
    } else {
        listen = pressListenButton;
        index = 2;
    }
    if (listen)
        listen->setDisplayText(keyName);

    // Picking the stored key again leaves the settings and the title alone; only the listen
    // button's text was refreshed.
    if (key->getHotkeyActionCode(QStringLiteral("VKeyCode"), index) == code)
        return;
    const QJsonObject settings = key->getSettings();
    QJsonObject entry = C::workingArray(settings).at(index).toObject();
    entry.insert(QStringLiteral("VKeyCode"), int(code));
    key->setSettings(C::withEntry(settings, index, entry));

    key->setTitle(keyName);
    // A step of a multi-action reports its new title by signal with its row; otherwise the key
    // itself is redrawn and sent.
    if (multiActionConfigShown && multiActionItemRow != -1) {
        emit sigMultiActionItemTitleChanged(keyName, multiActionItemRow);
    } else {
        key->updateThisPixmap();
        key->sendThisPixmap();
    }
}

// ---- Multimedia -----------------------------------------------------------------

void KVPropertyInspectorWidget::multimediaActionChanged(int actionIndex)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    // Only the write depends on a change; the redraw below runs either way.
    if (actionIndex != key->getMultimediaActionIndex()) {
        QJsonObject settings = key->getSettings();
        settings.insert(QLatin1String(KVActionSettings::ActionIdx), actionIndex);
        key->setSettings(settings);
    }
    redrawAndUpload(key);
}
