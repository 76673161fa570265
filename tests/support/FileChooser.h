#pragma once

#include <QString>

namespace KVTest {

// What the file choosers the program ran showed, the last one's texts.
struct FileChooserSeen
{
    int count = 0;
    QString title;
    QString filter;
    QString folder;
};

// Answers every file chooser the program runs through its dialog runner:
// records it in `seen` and selects `path`, or cancels when `path` is empty.
// Other dialogs are cancelled. `seen` must outlive the answers.
void answerFileChoosers(FileChooserSeen *seen, const QString &path);

} // namespace KVTest
