#pragma once

#include <cstddef>

namespace hostipc {

// How many connections one server keeps open at once: HOST_IPC_MAX_CONNECTIONS when it holds a
// positive number, else 1024 or half the descriptors the process may open, whichever is less, so
// that the connections alone never exhaust them. Connections beyond it are closed as they arrive.
size_t maxConnections();

}  // namespace hostipc
