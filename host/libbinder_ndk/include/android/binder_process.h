#pragma once

#include <stdint.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

// Threads startThreadPool() starts, besides those that join; default 15. False once started.
bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads);
void ABinderProcess_startThreadPool(void);
// Serves transactions on the calling thread; does not return in normal operation.
void ABinderProcess_joinThreadPool(void);

__END_DECLS
