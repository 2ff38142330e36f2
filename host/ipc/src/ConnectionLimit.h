#pragma once

#include <cstddef>

namespace hostipc {

// How many connections one server keeps open at once: HOST_IPC_MAX_CONNECTIONS when it holds a
// positive number, else 1024 or half the descriptors the process may open, whichever is less, so
// that the connections alone never exhaust them. Connections beyond it are refused as they arrive.
size_t maxConnections();

// How many of those `total` connections one client process may hold: an eighth, or 16 (all of
// them when fewer), so that a process flooding a server with connections leaves room for the
// others, while one client's own concurrent callers are never short of connections.
size_t maxPeerConnections(size_t total);

}  // namespace hostipc
