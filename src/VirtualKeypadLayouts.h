#pragma once

#include "KVLibrary/VirtualKeypadLayout.h"

#include <QString>
#include <QStringList>

// What the program tells the device library about a virtual keypad before
// its device view opens it: the model's name and how its pictures are turned
// before upload, or, for ids this build's brand offers no model for, why the
// program leaves the keypad alone. The keys themselves come from the view
// that opens the keypad (KVKeypadFace), as it draws them.
class VirtualKeypadLayouts
{
public:
    static VirtualKeypadLayout forModel(const QString &model);
    static VirtualKeypadLayout forUsbIds(int vid, int pid);
    // The USB ids ("vvvv:pppp", hex) this build's brand names a model for,
    // each with the model's display name.
    static QStringList acceptedIds();
    // Hands forUsbIds to the virtual device registry.
    static void install();
};
