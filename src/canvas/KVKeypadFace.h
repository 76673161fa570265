#pragma once

#include "KVLibrary/VirtualKeypadLayout.h"

#include <QList>
#include <QString>

class KVActionCanvasLabel;
class QWidget;

// The face of a model's keypad as a device view draws it: every key, knob
// and strip segment shown, at its place in the view, with the key code the
// keypad reports for it and how pictures are turned before upload.
class KVKeypadFace
{
public:
    // The model's shown name and how its pictures are turned, with no controls.
    static VirtualKeypadLayout named(const QString &model);
    // The model's shown name alone, which the brand's catalogue decides; a
    // view asks once and hands it to the forms below, which look up the rest.
    static QString shownName(const QString &model);
    static VirtualKeypadLayout named(const QString &model, const QString &shownName);
    static VirtualKeypadLayout of(const QString &model, const QString &shownName, const QWidget *view,
                                  const QList<KVActionCanvasLabel *> &keys);
    // The key code a keypad of the model reports for a key location: the
    // code the program maps back to that location.
    static int keyCodeOf(const QString &model, int location);
};
