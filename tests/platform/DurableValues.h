#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// The values that the crash-durability test's writer process stores: each names its generation
// and key and is padded to the longest allowed value, so a torn write cannot pass for a whole one.
namespace durable {

inline std::string key(int index) {
    return "persist.test.durable" + std::to_string(index);
}

inline std::string value(long generation, int index) {
    std::string v = "gen-" + std::to_string(generation) + "-key-" + std::to_string(index) + "-";
    v.resize(91, 'p');
    return v;
}

// The generation that v was written for, or nullopt if v is not exactly such a value.
inline std::optional<long> generationOf(const std::string& v, int index) {
    if (v.rfind("gen-", 0) != 0) return std::nullopt;
    const long generation = std::strtol(v.c_str() + 4, nullptr, 10);
    if (generation <= 0 || v != value(generation, index)) return std::nullopt;
    return generation;
}

}  // namespace durable
