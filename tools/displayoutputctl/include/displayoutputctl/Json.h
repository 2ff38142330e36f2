#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace displayoutputctl {

// A JSON string literal. Control bytes and bytes above 0x7f are escaped, so the output is valid
// JSON on one line whatever bytes the text holds.
std::string jsonString(std::string_view text);

std::string jsonIntList(const std::vector<int32_t>& values);

// Builds one JSON object, members in the order they are added.
class JsonObject {
  public:
    JsonObject& add(std::string_view key, int64_t value);
    JsonObject& add(std::string_view key, int32_t value) {
        return add(key, static_cast<int64_t>(value));
    }
    JsonObject& add(std::string_view key, uint32_t value) {
        return add(key, static_cast<int64_t>(value));
    }
    JsonObject& add(std::string_view key, bool value);
    JsonObject& add(std::string_view key, std::string_view value);
    JsonObject& add(std::string_view key, const char* value) {
        return add(key, std::string_view(value));
    }
    JsonObject& addNull(std::string_view key);
    // value must already be JSON.
    JsonObject& addJson(std::string_view key, std::string_view value);

    std::string str() const { return "{" + mBody + "}"; }

  private:
    void key(std::string_view key);
    std::string mBody;
};

}  // namespace displayoutputctl
