#pragma once

// An output's state; carries nothing.
class OBSOutputState
{
public:
    OBSOutputState() = default;
};
