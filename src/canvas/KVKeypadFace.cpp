/*
 * Turns the key widgets of a device view into a plain layout. Each visible key is measured in the
 * view's coordinates and given its key code, found by searching the program's code-to-location map
 * backwards, and then the whole set is shifted to start at the origin.
 */
#include "canvas/KVKeypadFace.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"

namespace {
// Key codes are one byte of a key report.
constexpr int kLastKeyCode = 255;
} // namespace

// The location itself is tried first and wins even if a lower code maps there too. Otherwise the
// lowest matching code is taken: if 3 does not map to 3 but 7 is the first code that does, the
// result is 7. With no match the location comes back unchanged.
int KVKeypadFace::keyCodeOf(const QString &model, int location)
{
    if (Utilities::mapToSoftwareLocation(model, location) == location)
        return location;
    for (int code = 0; code <= kLastKeyCode; ++code) {
        if (Utilities::mapToSoftwareLocation(model, code) == location)
            return code;
    }
    return location;
}

QString KVKeypadFace::shownName(const QString &model)
{
    const QString name = KVCoreConfiguration::getDeviceInfoName(model);
    if (!name.isEmpty())
        return name;
    return model.isEmpty() ? QStringLiteral("(unnamed)") : model;
}

VirtualKeypadLayout KVKeypadFace::named(const QString &model)
{
    return named(model, shownName(model));
}

VirtualKeypadLayout KVKeypadFace::named(const QString &model, const QString &shownName)
{
    VirtualKeypadLayout face;
    face.model = shownName;
    // Looked up by the model, not by the shown name stored above.
    const Utilities::ImageTurn turn = Utilities::getImageTurn(model);
    face.rotate = turn.rotate;
    face.angle = turn.angle;
    face.mirrorHorizontal = turn.mirrorHorizontal;
    face.mirrorVertical = turn.mirrorVertical;
    return face;
}

VirtualKeypadLayout KVKeypadFace::of(const QString &model, const QString &shownName, const QWidget *view,
                                     const QList<KVActionCanvasLabel *> &keys)
{
    VirtualKeypadLayout face = named(model, shownName);

    QRect bounds;
    for (const KVActionCanvasLabel *key : keys) {
        // isVisibleTo ignores whether the view itself is shown, so a layout can be built before
        // the view appears.
        if (!key || !key->isVisibleTo(view) || key->size().isEmpty())
            continue;
        VirtualKeypadControl control;
        control.rect = QRect(key->mapTo(view, QPoint(0, 0)), key->size());
        control.location = key->getLocation();
        control.code = keyCodeOf(model, control.location);
        control.coordinates = Utilities::getCoordinatesByLocation(model, control.location);
        control.kind = key->getController();
        bounds |= control.rect;
        face.controls.append(control);
    }
    // A second pass, since the bounds are known only after the last key. With bounds starting at
    // (40, 20), a key at (100, 20) moves to (60, 0).
    for (VirtualKeypadControl &control : face.controls)
        control.rect.translate(-bounds.topLeft());
    return face;
}
