#pragma once

#include "KVLibrary/VirtualKeypadLayout.h"

#include <QString>

// Window faces of virtual keypads from the model catalogue: the model's key
// grid and key picture size, and for every cell the key code the keypad
// reports for it.
class VirtualKeypadLayouts
{
public:
    // The face of a model's keypad; invalid for a model without a grid.
    static VirtualKeypadLayout forModel(const QString &model);
    // The face of the model the brand identifies by these USB ids; invalid
    // when it identifies none.
    static VirtualKeypadLayout forUsbIds(int vid, int pid);
    // Hands forUsbIds to the virtual device registry.
    static void install();
};
