// setprop KEY VALUE: sets a system property in the host's property store.

#include <hostprops/PropertyStore.h>

#include <cstdio>
#include <string>

namespace {

using hostprops::PropertyStore;

// Words a refused set() for the user. The limits come from PropertyStore's constants, so the text
// follows them, and the switch has no default, which lets a compiler that checks enum switches
// point out a status added later.
void explain(PropertyStore::Status status, const std::string& key, const std::string& value,
             const PropertyStore& store) {
    switch (status) {
        case PropertyStore::Status::kInvalidKey:
            std::fprintf(stderr,
                         "setprop: invalid property name '%s': use letters, digits and . _ - @ "
                         ":, at most %zu characters, no leading or trailing '.', no '..'\n",
                         key.c_str(), PropertyStore::kMaxKeyLength);
            break;
        // Reports the size in bytes instead of echoing the value.
        case PropertyStore::Status::kInvalidValue:
            std::fprintf(stderr,
                         "setprop: invalid value for '%s': at most %zu bytes (%zu for ro. "
                         "properties) of UTF-8 text, got %zu bytes\n",
                         key.c_str(), PropertyStore::kMaxValueLength,
                         PropertyStore::kMaxReadOnlyValueLength, value.size());
            break;
        case PropertyStore::Status::kReadOnly:
            std::fprintf(stderr, "setprop: '%s' is read-only and already set\n", key.c_str());
            break;
        case PropertyStore::Status::kIoError:
            std::fprintf(stderr, "setprop: could not write '%s' to the property store '%s'\n",
                         key.c_str(), store.directory().c_str());
            break;
        case PropertyStore::Status::kOk:
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // An empty VALUE still counts as an argument, so it goes on to the store and is judged there.
    if (argc != 3) {
        std::fprintf(stderr, "usage: setprop KEY VALUE\n");
        return 1;
    }
    const PropertyStore store = PropertyStore::FromEnvironment();
    const std::string key = argv[1];
    const std::string value = argv[2];
    // Key and value are not checked beforehand: set() reports a bad one through its status, and
    // any status but kOk ends in exit code 1.
    const PropertyStore::Status status = store.set(key, value);
    if (status != PropertyStore::Status::kOk) {
        explain(status, key, value, store);
        return 1;
    }
    return 0;
}
