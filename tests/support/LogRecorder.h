#pragma once

#include <QString>

namespace KVTest {

// Keeps every message the process logs, from any thread, and still hands it
// to the handler that was there before.
void recordLog();

// Whether a recorded message contains the text.
bool logged(const QString &part);

} // namespace KVTest
