/*
 * Stands in for the user at file choosers by installing a dialog runner that fills the caller's
 * FileChooserSeen.
 */
#include "FileChooser.h"

#include "keys/KVKeyInteraction.h"

#include <QDir>
#include <QFileDialog>

namespace KVTest {

void answerFileChoosers(FileChooserSeen *seen, const QString &path)
{
    KVKeyInteraction::setDialogRunner([seen, path](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files)
            return int(QDialog::Rejected);
        // Counted and described before the path is looked at, so a cancelled chooser is recorded
        // too.
        ++seen->count;
        seen->title = files->windowTitle();
        seen->filter = files->nameFilters().join(QStringLiteral(";;"));
        seen->folder = files->directory().absolutePath();
        if (path.isEmpty())
            return int(QDialog::Rejected);
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
}

} // namespace KVTest
