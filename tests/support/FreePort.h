#pragma once

#include <QtGlobal>

namespace KVTest {

// A loopback port nothing listens on right now.
quint16 freePort();

} // namespace KVTest
