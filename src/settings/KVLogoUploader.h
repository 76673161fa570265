#pragma once

#include <QSize>
#include <QString>

#include <functional>

class KVDevice;
class QWidget;

// Replaces the boot logo (or key logo) of the connected keypad: the user
// picks a picture, it is checked against the model's logo size, converted to
// the model's format and queued with the finish command. Where animations are
// allowed a GIF is sent frame by frame (firmware "Y8...") or as one encoded
// animation. Every check runs before the device is cleared, so a refused
// picture leaves the device as it was.
class KVLogoUploader
{
public:
    // Called with the model and an empty serial number just before the
    // records are queued; the receiver shows the upload dialog.
    using ShowProgress = std::function<void(const QString &deviceUUID, const QString &deviceSerialNumber)>;

    // Runs the whole operation for the device (null: none connected); file
    // choosers and boxes are parented to window.
    static void changedLogo(QWidget *window, KVDevice *device, const ShowProgress &showProgress);

    // The exact logo size of a model; (-1, -1) for a model without a logo.
    static QSize logoSize(const QString &model);
    // Whether the model sends animations whatever its firmware.
    static bool isAnimationModel(const QString &model);

    // Budget of an animation sent frame by frame, and the frame limit of one
    // sent whole.
    static constexpr qint64 kAnimationBudget = 3145728;
    static constexpr int kMaxWholeAnimationFrames = 50;
};
