#pragma once

#include <string>

namespace servicetest {

// While it lives, every open of a file named key fails with EIO, as a store with one damaged entry
// would: the other keys read as usual. One at a time per process.
class UnreadableKey {
  public:
    explicit UnreadableKey(std::string key);
    ~UnreadableKey();

    UnreadableKey(const UnreadableKey&) = delete;
    UnreadableKey& operator=(const UnreadableKey&) = delete;
};

}  // namespace servicetest
