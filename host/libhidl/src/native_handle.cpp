/*
 * Creates, copies and releases native handles: one heap block with a header, then numFds file
 * descriptors, then numInts plain ints. Closing the descriptors and freeing the block are separate
 * steps, so a full release calls native_handle_close and then native_handle_delete, as the failure
 * path of the clone does.
 */
#include <cutils/native_handle.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The platform's limits, which also keep a size from the wire from asking for a huge block.
constexpr int kMaxFds = 1024;
constexpr int kMaxInts = 1024;

// The version field holds the header's size, so a handle built with another layout is refused
// before its counts are used.
bool valid(const native_handle_t* h) {
    return h != nullptr && h->version == static_cast<int>(sizeof(native_handle_t)) &&
           h->numFds >= 0 && h->numFds <= kMaxFds && h->numInts >= 0 && h->numInts <= kMaxInts;
}

}  // namespace

extern "C" {

native_handle_t* native_handle_create(int numFds, int numInts) {
    if (numFds < 0 || numFds > kMaxFds || numInts < 0 || numInts > kMaxInts) return nullptr;
    // Both counts are at most 1024, so the sum cannot overflow. Two descriptors and three ints add
    // five int slots to the header.
    const size_t size =
            sizeof(native_handle_t) + sizeof(int) * static_cast<size_t>(numFds + numInts);
    auto* h = static_cast<native_handle_t*>(std::calloc(1, size));
    if (h == nullptr) return nullptr;
    h->version = static_cast<int>(sizeof(native_handle_t));
    h->numFds = numFds;
    h->numInts = numInts;
    return h;
}

native_handle_t* native_handle_clone(const native_handle_t* h) {
    if (!valid(h)) return nullptr;
    native_handle_t* clone = native_handle_create(h->numFds, h->numInts);
    if (clone == nullptr) return nullptr;
    for (int i = 0; i < h->numFds; ++i) {
        clone->data[i] = fcntl(h->data[i], F_DUPFD_CLOEXEC, 0);
        if (clone->data[i] < 0) {
            // Trims the count to the descriptors already duplicated. If the third fails, i is 2
            // and two get closed; the zeroed slots after it would otherwise close descriptor 0.
            clone->numFds = i;
            native_handle_close(clone);
            native_handle_delete(clone);
            return nullptr;
        }
    }
    // The ints start right after the descriptors and are copied as they are.
    std::memcpy(&clone->data[h->numFds], &h->data[h->numFds],
                sizeof(int) * static_cast<size_t>(h->numInts));
    return clone;
}

int native_handle_close(const native_handle_t* h) {
    if (h == nullptr) return 0;
    if (!valid(h)) return -EINVAL;
    for (int i = 0; i < h->numFds; ++i) close(h->data[i]);
    return 0;
}

int native_handle_delete(native_handle_t* h) {
    if (h == nullptr) return 0;
    if (!valid(h)) return -EINVAL;
    std::free(h);
    return 0;
}

}  // extern "C"
