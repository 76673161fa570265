#pragma once

#include "profiles/ActionData.h"

class KVActionCanvasLabel;
class KVKeyData;
class QMimeData;

// Copy and paste of one key slot through the system clipboard. The copy is
// an object named "kvCopyAction" whose properties carry the action, the main
// profile path and the state-0 picture file; a multi-action item copy has
// the action only. Building and checking the copy need only the key's data;
// the paste acts through the key.
class KVKeyClipboard
{
public:
    // `key` is the key slot that holds the data; null for the data alone.
    explicit KVKeyClipboard(KVKeyData &data, KVActionCanvasLabel *key = nullptr);

    // The copy of the key's action; fills in the key's controller when the
    // action has none. The caller owns the result.
    QMimeData *copyData();
    // An action copy of the key's controller whose action is not limited to
    // multi-actions.
    bool mayPaste(const QMimeData *mimeData) const;

    // Puts the copy on the clipboard.
    void copy();
    // The clipboard holds a copy this key may take.
    bool havePasteData() const;
    // Places the clipboard's action on the key with a new action id, its
    // picture and, for a folder action, a copy of the folder's sub-profile.
    void paste();

private:
    // Copies the sub-profile of a pasted folder action and names the copy in
    // its settings; false, with the clipboard cleared and the error shown,
    // when the source folder is gone.
    bool copyFolder(ActionData &copied, const QString &sourceMainPath);
    // Copies the picture file into the profile and names it in the state.
    void takePicture(const QString &imagePath, ActionData &copied);

    KVKeyData &data;
    KVActionCanvasLabel *key = nullptr;
};
