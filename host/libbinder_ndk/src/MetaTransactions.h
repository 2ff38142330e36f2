#pragma once

#include <android/binder_ibinder.h>

#include <cstdint>

struct LocalBinder;

// The dump and shell command meta transactions: what a caller sends, and how a local binder
// serves them through its class's handlers. Neither carries an interface token, as on binder.

// A dump request: the descriptor (duplicated into the parcel), the count and the arguments.
binder_status_t writeDumpRequest(AParcel* parcel, int fd, const char** args, uint32_t numArgs);

// Serves a dump request; STATUS_BAD_VALUE for a malformed one, else the dump's status.
binder_status_t serveDump(LocalBinder* binder, const AParcel* request);

// Serves a shell command: in, out and err, the count and the arguments, then the shell callback
// and result receiver binders (which do not travel on the host). Only a caller of this user or
// root may run one, as only the shell or root may on a device.
binder_status_t serveShellCommand(LocalBinder* binder, const AParcel* request);
