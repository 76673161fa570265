#pragma once

#include <QString>

// Whether the offered (remote) version is newer than the installed (local)
// one. Versions are dotted numbers: major, minor and patch (32-bit), a build
// number (64-bit); further parts are ignored, and a missing part or one that
// is not a decimal number of its width counts as 0. Either text empty: false.
bool haveNewVersion(QString local, QString remote);
