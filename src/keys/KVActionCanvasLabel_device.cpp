/*
 * Forwards input events, text output, hotkey lookups and the start and stop of multi-actions from
 * the key to its performer, adding no checks or state of its own.
 */
#include "keys/KVActionCanvasLabel.h"

// Key, knob and multi-action execution; the work is the key's performer's.

void KVActionCanvasLabel::performActionKeyDown()
{
    performer.keyDown();
}

void KVActionCanvasLabel::performActionKeyUp()
{
    performer.keyUp();
}

void KVActionCanvasLabel::performAction(bool pressed, bool released, int releaseDelay)
{
    performer.singleEvent(pressed, released, releaseDelay);
}

void KVActionCanvasLabel::onCopyPasteTextData(QString text, bool sendEnterKey)
{
    performer.copyPasteText(text, sendEnterKey);
}

void KVActionCanvasLabel::onSendString(QString text, bool sendEnterKey)
{
    performer.sendString(text, sendEnterKey);
}

QList<unsigned short> KVActionCanvasLabel::getHotkeyActionValues(int index) const
{
    return performer.hotkeyCodes(index);
}

// Unlike the overload above, this one works from the UUID and settings passed in and leaves this
// key's performer alone, so it can answer for an action the key does not hold.
QList<unsigned short> KVActionCanvasLabel::getHotkeyActionValues(QString actionUUID, QJsonObject settings, int index)
{
    return KVKeyActionPerformer::hotkeyCodes(actionUUID, settings, index);
}

void KVActionCanvasLabel::performActionKnob(KnobActionType type, bool pressed)
{
    performer.knob(type, pressed);
}

void KVActionCanvasLabel::handleKnobOperatingGroupAction(KnobActionType type)
{
    performer.knobGroup(type);
}

void KVActionCanvasLabel::sendRotationImage(KnobActionType type)
{
    performer.sendRotationImage(type);
}

void KVActionCanvasLabel::switchPictureDisplay(KnobActionType type)
{
    Q_UNUSED(type);
}

void KVActionCanvasLabel::dialDown()
{
    // The three dial methods share one performer entry and are told apart by the event name. A
    // press or release passes no ticks or pressed state, so the default arguments of dial apply.
    performer.dial("dialDown");
}

void KVActionCanvasLabel::dialUp()
{
    performer.dial("dialUp");
}

void KVActionCanvasLabel::dialRotate(int ticks, bool pressed)
{
    performer.dial("dialRotate", ticks, pressed);
}

void KVActionCanvasLabel::startPerformMultiAction()
{
    performer.startRunner();
}

void KVActionCanvasLabel::stopPerformMultiAction()
{
    performer.stopRunner();
}

QList<unsigned short> KVActionCanvasLabel::heldKeyCodes() const
{
    return performer.heldCodes();
}
