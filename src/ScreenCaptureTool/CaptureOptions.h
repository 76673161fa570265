#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// What the capture is asked for on the command line, and the shaping of
// the selected picture that follows from it.
class CaptureOptions
{
public:
    // "-language", "-softwareUUID", "-targetQSize" ("w,h"), "-isRoundRect",
    // "-isKVScale", "-isEllipse" ("true"/"false"), each followed by its value.
    static CaptureOptions parse(const QStringList &arguments);

    // The selection spanned by two corners, kept at the target's aspect
    // ratio when proportional scaling is asked for.
    QRect selection(const QPoint &anchor, const QPoint &corner) const;
    // The picture of the selection, with rounded or elliptic transparent
    // corners when asked for.
    QImage shape(const QImage &picture) const;

    QString language;
    QString softwareUUID;
    QSize targetSize;
    bool roundRect = false;
    bool proportional = false;
    bool ellipse = false;
};
