/*
 * Builds JSON text by appending to strings. JsonObject gathers its members in mBody: the add
 * methods write the key through key(), then the value, and return the object so that calls can be
 * chained. Strings pass through jsonString, which puts out plain ASCII.
 */
#include "displayoutputctl/Json.h"

#include <cstdio>

namespace displayoutputctl {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string jsonIntList(const std::vector<int32_t>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(values[i]);
    }
    out += ']';
    return out;
}

void JsonObject::key(std::string_view key) {
    // A non-empty body means a member came before, so the add methods need not deal with commas.
    if (!mBody.empty()) mBody += ',';
    mBody += jsonString(key);
    mBody += ':';
}

JsonObject& JsonObject::add(std::string_view k, int64_t value) {
    key(k);
    mBody += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, bool value) {
    key(k);
    mBody += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, std::string_view value) {
    key(k);
    mBody += jsonString(value);
    return *this;
}

JsonObject& JsonObject::addNull(std::string_view k) {
    key(k);
    mBody += "null";
    return *this;
}

// The value goes in unescaped, so it must already be complete JSON, such as jsonIntList returns.
JsonObject& JsonObject::addJson(std::string_view k, std::string_view value) {
    key(k);
    mBody += value;
    return *this;
}

}  // namespace displayoutputctl
