#pragma once

#include "profiles/ActionData.h"

#include <QString>

class KVActionCanvasLabel;
class KVKeyData;
class QDropEvent;
class QMimeData;
class QObject;

// The drags and drops of one key slot: which drag the key accepts on enter,
// what a drop does, and the actions a catalogue, preset, key or file drop
// places on the key. The decisions need only the key's data; the drops
// themselves act through the key (its look, signals and pictures).
class KVKeyDropHandler
{
public:
    // What a drop onto the key does.
    enum class DropKind
    {
        Refused,   // ignored: the key's own drag, or a back key
        Preset,    // a preset key onto a key whose settings ask for one
        File,      // a file or folder accepted on enter
        Catalogue, // an action of the action catalogue
        Key,       // another key, moved or swapped
        Nothing,   // the key only takes the selected look
    };

    // `key` is the key slot that holds the data; null for decisions on the data alone.
    explicit KVKeyDropHandler(KVKeyData &data, KVActionCanvasLabel *key = nullptr);

    // Decides on a drag entering the key and records what its drop needs.
    // `source` is the drag's source object.
    bool acceptDrag(QMimeData *mimeData, const QObject *source);
    // The route of a drop from the source, after the drag was accepted.
    DropKind dropKind(const QObject *source) const;
    // Carries out a drop; marks the event accepted or ignored.
    void drop(QDropEvent *event);

    // The data of the accepted catalogue or key drag; null otherwise.
    QMimeData *acceptedData() const;
    // A file or folder was accepted; a symbolic link that leads nowhere.
    bool carriesFile() const;
    bool fileIsLink() const;

    // The settings a dropped action starts with by its type, a sub-profile
    // for a folder action, state keys under their present names, and the
    // knob pictures of one model family.
    void prepareDroppedAction(ActionData &action) const;
    // Rewrites the key's own action as the open action of the file accepted
    // on enter, with a new action id and the file's icon as its picture.
    void writeFileAction();

    // The path of a dragged file URL ("file:///..."); empty for other texts.
    static QString fileUrlToPath(const QString &text);
    // A sound file without pictures; probes the media of the nine sound suffixes.
    static bool isSoundboardFile(const QString &path);

private:
    void catalogueDrop(QDropEvent *event);
    void presetDrop(QDropEvent *event, KVActionCanvasLabel *preset);
    void keyDrop(QDropEvent *event);
    void fileDrop(QDropEvent *event);
    // Selected look, event accepted.
    void finishDrop(QDropEvent *event);
    void wakeDeviceScreen();
    // Ends the key's action before a dropped one takes its place.
    void clearForNewAction(bool removeImages);
    // A key with an action asks first; false (the event taken, the hint
    // shown) when the user keeps it, else the action is ended.
    bool makeRoomForDrop(QDropEvent *event, bool removeImages);
    // The page-change knob action moved between the keys on every page.
    void mirrorPageChange(KVActionCanvasLabel *source);

    KVKeyData &data;
    KVActionCanvasLabel *key = nullptr;
    QMimeData *dragMimeData = nullptr;
    bool dragCarriesFile = false;
    bool dropFileIsLink = false;
};
