#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_status.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

// Registers a local binder under `instance` (1 to 127 characters of [A-Za-z0-9_./-]) and keeps
// its own reference. STATUS_OK on success; EX_ILLEGAL_ARGUMENT for a bad name, as the platform's
// service manager answers; STATUS_ALREADY_EXISTS when a live service holds the name;
// STATUS_UNEXPECTED_NULL for a null binder and STATUS_INVALID_OPERATION for a remote one.
binder_status_t AServiceManager_addService(AIBinder* binder, const char* instance);
// A +1 reference or null; does not wait.
AIBinder* AServiceManager_checkService(const char* instance);
// A +1 reference or null; waits a few seconds for the instance to appear.
AIBinder* AServiceManager_getService(const char* instance);
// A +1 reference; waits until the instance appears.
AIBinder* AServiceManager_waitForService(const char* instance);

__END_DECLS
