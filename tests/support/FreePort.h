#pragma once

#include <QtGlobal>

namespace KVTest {

// The port to make a loopback server with when any port will do: the system
// picks a free one as the server listens, so no other program can take it
// first.
constexpr quint16 anyFreePort = 0;

} // namespace KVTest
