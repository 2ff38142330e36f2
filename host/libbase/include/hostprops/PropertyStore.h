#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hostprops {

// The host's system properties: one file per key in a directory. Every write goes to a
// temporary file that is synced and renamed over the key's file, so a crash at any instant
// leaves either the old or the new value. The directory is used only when it is a real directory
// owned by this user and not writable by group or others; it is opened once and every file is
// reached through that descriptor, so the store keeps working at the process's fd limit as long
// as one descriptor is free.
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

    // The store in an existing directory. One that cannot be trusted is refused with one ERROR
    // line; every read and write then fails.
    explicit PropertyStore(std::string directory);

    // The store at HOST_PROPERTY_DIR (made when missing), else at a private per-user directory
    // under XDG_RUNTIME_DIR, else under /tmp. The directory stays open, and is opened again only
    // when the variable changed or the path no longer leads to it.
    static PropertyStore FromEnvironment();

    const std::string& directory() const { return directory_; }

    // Absent when missing, unreadable or corrupt.
    std::optional<std::string> get(const std::string& key) const;
    // The same, telling why there is no value: *error is 0 when the key is absent or its entry
    // holds no valid value (not a regular file, too long, not UTF-8, a NUL byte), else the errno
    // of the failure that kept the store from reading it. One trailing newline, as `echo` writes,
    // is not part of the value.
    std::optional<std::string> get(const std::string& key, int* error) const;
    // kIoError leaves errno at the cause.
    Status set(const std::string& key, const std::string& value) const;
    // Every readable key with its value, sorted by key.
    std::vector<std::pair<std::string, std::string>> list() const;

    // Names of [A-Za-z0-9._-@:], no leading or trailing dot, no "..", at most kMaxKeyLength.
    static bool IsValidKey(std::string_view key);
    // At most the key's limit, no NUL byte, valid UTF-8.
    static bool IsValidValue(std::string_view key, std::string_view value);
    static const char* Describe(Status status);

  private:
    class Directory;

    PropertyStore(std::string directory, std::shared_ptr<const Directory> open, int openError);

    std::string directory_;
    std::shared_ptr<const Directory> open_;
    int openError_ = 0;  // errno of the failure to open it, when open_ is null
};

}  // namespace hostprops
