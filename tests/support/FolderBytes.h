#pragma once

#include <QString>
#include <QtGlobal>

namespace KVTest {

// Bytes written into the folder (not below it): its files, and the unnamed
// files this process holds open there (a save file's temporary file).
qint64 bytesIn(const QString &folder);

} // namespace KVTest
