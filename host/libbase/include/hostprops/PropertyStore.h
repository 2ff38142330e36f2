#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hostprops {

// The host's system properties: one file per key in a directory. Every write goes to a
// temporary file that is synced and renamed over the key's file, so a crash at any instant
// leaves either the old or the new value.
class PropertyStore {
  public:
    enum class Status {
        kOk,
        kInvalidKey,
        kInvalidValue,
        kReadOnly,  // a "ro." key that already has a value
        kIoError,
    };

    // Longest key: what fits a file name together with the temporary-file suffix.
    static constexpr size_t kMaxKeyLength = 200;
    // Values up to 91 bytes; "ro." keys may hold longer ones.
    static constexpr size_t kMaxValueLength = 91;
    static constexpr size_t kMaxReadOnlyValueLength = 4096;

    explicit PropertyStore(std::string directory);

    // The store at HOST_PROPERTY_DIR, else at a private per-user directory.
    static PropertyStore FromEnvironment();

    const std::string& directory() const { return directory_; }

    // Absent when missing, unreadable or corrupt.
    std::optional<std::string> get(const std::string& key) const;
    Status set(const std::string& key, const std::string& value) const;
    // Every readable key with its value, sorted by key.
    std::vector<std::pair<std::string, std::string>> list() const;

    // Names of [A-Za-z0-9._-@:], no leading or trailing dot, no "..", at most kMaxKeyLength.
    static bool IsValidKey(std::string_view key);
    // At most the key's limit, no NUL byte, valid UTF-8.
    static bool IsValidValue(std::string_view key, std::string_view value);
    static const char* Describe(Status status);

  private:
    std::string directory_;
};

}  // namespace hostprops
