#pragma once

#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <android/binder_ibinder.h>

#include <cstddef>
#include <vector>

namespace bench {

// A client's handles on displayoutputd.
struct Endpoint {
    AIBinder* binder = nullptr;
    aidl::vendor::display::output::IDisplayOutputManager* service = nullptr;
};

// One call of the table: what the client calls and how many samples back its figures.
struct CallRow {
    const char* id;     // the benchmark's name
    const char* label;  // the table's
    bool (*call)(const Endpoint& endpoint);
    // The service stores a property, durably, before it calls the HAL; the row is also set
    // against that store alone.
    bool durableWrite;
    size_t samples;
    // Calls per turn: the row and its floor take turns in blocks of this many.
    size_t block;
};

const std::vector<CallRow>& callRows();

// Sends getInterfaceVersion as a raw transaction (a proxy would answer it from its cache); true
// when the call came back with version 2.
bool rawGetInterfaceVersion(AIBinder* binder);

}  // namespace bench
