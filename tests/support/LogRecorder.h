#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace KVTest {

// Keeps every message the process logs, from any thread, and still hands it
// to the handler that was there before.
void recordLog();

// Whether a recorded message contains the text.
bool logged(const QString &part);

// The recorded messages of that kind, oldest first.
QStringList loggedOfType(QtMsgType type);
// Forgets what was recorded so far.
void clearLog();

} // namespace KVTest
