#pragma once

#include <android/binder_ibinder.h>
#include <stdint.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

// Serves a shell command sent to a binder of the class (a device's `cmd`): in, out and err are
// the caller's descriptors, valid for the call; argv holds argc strings. Its status is the
// transaction's.
typedef binder_status_t (*AIBinder_handleShellCommand)(AIBinder* binder, int in, int out, int err,
                                                       const char** argv, uint32_t argc);

// Without one, a shell command to the class's binders does nothing and answers STATUS_OK.
void AIBinder_Class_setHandleShellCommand(AIBinder_Class* clazz,
                                          AIBinder_handleShellCommand handleShellCommand);

__END_DECLS
