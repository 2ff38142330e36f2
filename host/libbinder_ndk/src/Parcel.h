#pragma once

#include <android/binder_parcel.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostipc/Message.h"

// Parcel bytes are laid out in 4-byte units, as binder's; every value is aligned to 4.
struct AParcel {
    std::vector<uint8_t> data;
    std::vector<hostipc::UniqueFd> fds;
    mutable size_t position = 0;

    // A parcel may read a served request in place instead of copying it.
    const hostipc::Message* borrowed = nullptr;

    const uint8_t* bytes() const { return borrowed ? borrowed->data.data() : data.data(); }
    size_t size() const { return borrowed ? borrowed->data.size() : data.size(); }
    const std::vector<hostipc::UniqueFd>& fdList() const { return borrowed ? borrowed->fds : fds; }

    static constexpr size_t padded(size_t n) { return (n + 3) & ~size_t{3}; }

    // Room that a parcel takes at its first write: enough for the interface token and the
    // arguments of a typical call, so that building it allocates once.
    static constexpr size_t kInitialCapacity = 256;

    // Appends n bytes (padded with zeros) and returns where they start.
    uint8_t* grow(size_t n) {
        size_t start = data.size();
        if (data.capacity() == 0) data.reserve(kInitialCapacity);
        data.resize(start + padded(n));
        return data.data() + start;
    }
    void append(const void* value, size_t n) {
        if (n > 0) std::memcpy(grow(n), value, n);
    }
    // The next n bytes (padded), or null when fewer are left.
    const uint8_t* take(size_t n) const {
        size_t total = padded(n);
        if (total < n || position > size() || size() - position < total) return nullptr;
        const uint8_t* at = bytes() + position;
        position += total;
        return at;
    }
    size_t left() const { return position <= size() ? size() - position : 0; }

    // Reads a string and tells whether it equals `expected`, without copying it.
    bool readMatches(const std::string& expected) const {
        int32_t length;
        const uint8_t* at = take(sizeof(length));
        if (at == nullptr) return false;
        std::memcpy(&length, at, sizeof(length));
        if (length < 0 || static_cast<size_t>(length) != expected.size()) return false;
        at = take(expected.size() + 1);
        return at != nullptr && std::memcmp(at, expected.data(), expected.size()) == 0 &&
               at[expected.size()] == '\0';
    }
};

// A call makes and drops a parcel or two; each thread keeps a few dropped ones, their room
// included, so that a call in a loop allocates none. takeParcel() gives an empty parcel;
// giveBackParcel() empties one (closing its descriptors) and keeps or frees it.
AParcel* takeParcel();
void giveBackParcel(AParcel* parcel);

struct ParcelDeleter {
    void operator()(AParcel* parcel) const { giveBackParcel(parcel); }
};
using ParcelPtr = std::unique_ptr<AParcel, ParcelDeleter>;
