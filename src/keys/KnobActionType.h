#pragma once

// What a knob report asks of its key.
enum KnobActionType
{
    KnobPress = 0,       // the knob was pressed
    KnobRotateRight = 1, // one step clockwise
    KnobRotateLeft = 2,  // one step counter-clockwise
};
