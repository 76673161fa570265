#include "keys/KVKnobAcceleration.h"

#include "KVCommon/src/KVTimer.h"

#include <QObject>

KVKnobAcceleration &KVKnobAcceleration::of(Kind kind)
{
    static KVKnobAcceleration knobMultimedia(30);
    static KVKnobAcceleration knobVolume(50);
    static KVKnobAcceleration groupMultimedia(30);
    static KVKnobAcceleration groupVolume(30);
    switch (kind) {
    case KnobMultimedia: return knobMultimedia;
    case KnobVolume: return knobVolume;
    case GroupMultimedia: return groupMultimedia;
    case GroupVolume: break;
    }
    return groupVolume;
}

KVKnobAcceleration::KVKnobAcceleration(int interval)
    : m_interval(interval)
{
}

void KVKnobAcceleration::reset()
{
    m_step = 1;
    m_direction = -1;
}

int KVKnobAcceleration::begin(int type)
{
    if (!m_timer) {
        // Lives as long as the program, like the state it resets.
        m_timer = new KVTimer;
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &KVTimer::timeout, m_timer, [this] { reset(); });
    }
    if (m_direction == -1)
        m_direction = type;
    if (m_direction != type) {
        // A change of direction starts again at the first step; a pause
        // after it does too.
        reset();
        m_direction = type;
    }
    m_timer->start(m_interval);
    return m_step;
}

void KVKnobAcceleration::advance()
{
    m_step = (m_step + 1) % 6;
}
