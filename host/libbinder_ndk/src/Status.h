#pragma once

#include <android/binder_status.h>

#include <string>

struct AStatus {
    binder_exception_t exception = EX_NONE;
    int32_t serviceSpecific = 0;
    binder_status_t status = STATUS_OK;
    std::string message;
};

// The platform's name of a transport status, e.g. "DEAD_OBJECT".
const char* statusName(binder_status_t status);
