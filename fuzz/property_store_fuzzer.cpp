// Drives the host property store with arbitrary keys and values, checking it against a model:
// bad keys and over-long values are refused, an accepted write reads back, "ro." keys are
// write-once, a damaged file reads as absent, a value followed by one newline (as `echo` writes
// it) reads as the value, and nothing is ever created outside the store.
#include <android-base/properties.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "FuzzEnv.h"

namespace {

constexpr size_t kMaxValueBytes = 91;
const char kDefault[] =
        "\x01"
        "default";

bool validKey(const std::string& key) {
    if (key.empty() || key.front() == '.' || key.back() == '.') return false;
    if (key.find("..") != std::string::npos) return false;
    for (unsigned char c : key) {
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '@' || c == ':')) {
            return false;
        }
    }
    return true;
}

bool isReadOnly(const std::string& key) {
    return key.rfind("ro.", 0) == 0;
}

// Plain decimal text whose value no reading rule can take for anything else.
bool plainInt32(const std::string& v, int32_t* out) {
    if (v.empty() || v.size() > 10) return false;
    size_t i = v[0] == '-' ? 1 : 0;
    if (i == v.size() || (v[i] == '0' && v.size() > i + 1)) return false;
    for (size_t j = i; j < v.size(); ++j) {
        if (!std::isdigit(static_cast<unsigned char>(v[j]))) return false;
    }
    long long n = std::strtoll(v.c_str(), nullptr, 10);
    if (n < INT32_MIN || n > INT32_MAX) return false;
    *out = static_cast<int32_t>(n);
    return true;
}

void check(bool ok) {
    if (!ok) std::abort();
}

std::string storeDir() {
    return fuzz::propertyDir() + "/store";
}

// The store is a child of an otherwise empty directory, so an escape shows as a sibling.
void checkContained() {
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::propertyDir())) {
        check(entry.path().filename() == "store");
    }
    for (const auto& entry : std::filesystem::directory_iterator(storeDir())) {
        check(!entry.is_directory());
    }
}

void clearStore() {
    for (const auto& entry : std::filesystem::directory_iterator(storeDir())) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

// Keys drawn either from a few real ones (so that operations meet) or from the input.
std::string pickKey(FuzzedDataProvider& in) {
    static const char* const kKeys[] = {"persist.vendor.display.color_temperature",
                                        "persist.vendor.display.reading_mode", "ro.build.x", "a",
                                        "a.b"};
    if (in.ConsumeBool()) return kKeys[in.ConsumeIntegralInRange<size_t>(0, 4)];
    return in.ConsumeRandomLengthString(300);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpHostEnvironment();
    std::filesystem::create_directory(storeDir());
    // The store uses only a directory that nobody else can write, whatever the umask.
    std::filesystem::permissions(storeDir(), std::filesystem::perms::owner_all);
    setenv("HOST_PROPERTY_DIR", storeDir().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // What the store must hold for each key written in this input; absent means unknown.
    std::map<std::string, std::string> model;
    while (in.remaining_bytes() > 0) {
        std::string key = pickKey(in);
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
            case 0: {
                std::string value = in.ConsumeRandomLengthString(200);
                bool hadValue = model.count(key) > 0;
                bool accepted = android::base::SetProperty(key, value);
                if (!validKey(key)) check(!accepted);
                if (value.size() > kMaxValueBytes && !isReadOnly(key)) check(!accepted);
                if (isReadOnly(key) && hadValue && !model[key].empty()) check(!accepted);
                if (accepted) {
                    if (value.find('\0') == std::string::npos) {
                        model[key] = value;
                    } else {
                        model.erase(key);
                    }
                }
                break;
            }
            case 1: {
                std::string got = android::base::GetProperty(key, kDefault);
                auto it = model.find(key);
                if (it != model.end()) check(got == (it->second.empty() ? kDefault : it->second));
                if (!validKey(key)) check(got == kDefault);
                int32_t n;
                if (it != model.end() && plainInt32(it->second, &n)) {
                    check(android::base::GetIntProperty<int32_t>(key, -7) == n);
                }
                android::base::GetBoolProperty(key, false);
                android::base::GetUintProperty<uint16_t>(key, 3, 1000);
                break;
            }
            case 2: {
                // A damaged or foreign file where the key's file would be: must not crash, and
                // reads must not be affected for any other key.
                if (!validKey(key)) break;
                std::ofstream(storeDir() + "/" + key, std::ios::binary)
                        << in.ConsumeRandomLengthString(200);
                model.erase(key);
                android::base::GetProperty(key, kDefault);
                android::base::GetIntProperty<int64_t>(key, 0);
                break;
            }
            case 3: {
                for (const auto& [k, v] : model) {
                    check(android::base::GetProperty(k, kDefault) == (v.empty() ? kDefault : v));
                }
                break;
            }
            case 4: {
                // A value the store took, rewritten by hand with a newline after it.
                auto it = model.find(key);
                if (it == model.end()) break;
                std::ofstream(storeDir() + "/" + key, std::ios::binary | std::ios::trunc)
                        << it->second << '\n';
                check(android::base::GetProperty(key, kDefault) ==
                      (it->second.empty() ? kDefault : it->second));
                break;
            }
        }
    }
    checkContained();
    clearStore();
    return 0;
}
