// getprop: prints system properties from the host's property store.
//   getprop               every property as "[key]: [value]"
//   getprop KEY [DEFAULT] the value of KEY, or DEFAULT (empty) when it is not set

#include <hostprops/PropertyStore.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const hostprops::PropertyStore store = hostprops::PropertyStore::FromEnvironment();
    if (argc == 1) {
        for (const auto& [key, value] : store.list()) {
            std::printf("[%s]: [%s]\n", key.c_str(), value.c_str());
        }
        return 0;
    }
    if (argc > 3) {
        std::fprintf(stderr, "usage: getprop [KEY [DEFAULT]]\n");
        return 1;
    }
    const std::string key = argv[1];
    if (!hostprops::PropertyStore::IsValidKey(key)) {
        std::fprintf(stderr, "getprop: invalid property name '%s'\n", key.c_str());
        return 1;
    }
    const std::string value = store.get(key).value_or("");
    std::printf("%s\n", value.empty() && argc == 3 ? argv[2] : value.c_str());
    return 0;
}
