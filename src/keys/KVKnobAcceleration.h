#pragma once

class KVTimer;

// The rotation acceleration shared by every knob of the program, one per
// kind of knob action: fast turns in one direction take growing steps
// (1, 2, 3, 4, 5, 0, 1 ...); a pause longer than the interval or a change of
// direction starts again at 1.
class KVKnobAcceleration
{
public:
    enum Kind
    {
        KnobMultimedia,
        KnobVolume,
        GroupMultimedia,
        GroupVolume,
    };

    static KVKnobAcceleration &of(Kind kind);

    // Takes a turn (a KnobActionType); the step this turn uses.
    int begin(int type);
    // The next turn uses the next step.
    void advance();
    int step() const { return m_step; }

    KVKnobAcceleration(const KVKnobAcceleration &) = delete;
    KVKnobAcceleration &operator=(const KVKnobAcceleration &) = delete;

private:
    explicit KVKnobAcceleration(int interval);
    void reset();

    const int m_interval;
    int m_step = 1;
    int m_direction = -1;
    KVTimer *m_timer = nullptr;
};
