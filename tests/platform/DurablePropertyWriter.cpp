// Writes durable::value(generation, key) to every durable key, generation after generation,
// until it is killed. Usage: durable_property_writer KEY_COUNT [FIRST_GENERATION]

#include <android-base/properties.h>

#include <cstdio>
#include <cstdlib>

#include "DurableValues.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: durable_property_writer KEY_COUNT [FIRST_GENERATION]\n");
        return 2;
    }
    const int keys = std::atoi(argv[1]);
    const long first = argc > 2 ? std::atol(argv[2]) : 1;
    for (long generation = first;; ++generation) {
        for (int index = 0; index < keys; ++index) {
            if (!android::base::SetProperty(durable::key(index), durable::value(generation, index))) {
                std::fprintf(stderr, "SetProperty failed for %s\n", durable::key(index).c_str());
                return 1;
            }
        }
    }
}
