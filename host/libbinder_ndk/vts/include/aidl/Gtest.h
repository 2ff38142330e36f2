#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace android {

// Names a value-parameterized test after its instance: "<index>/<instance>" with every character
// that is not a letter or digit turned into '_', since gtest takes only those in a test name and
// the index keeps two instances that sanitize alike apart.
static inline std::string PrintInstanceNameToString(const testing::TestParamInfo<std::string>& info) {
    std::string name = std::to_string(info.index) + "/" + info.param;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

}  // namespace android
