/*
 * Manages who closes a native handle and formats numbers as hex text. A hidl_handle either owns
 * its handle or borrows it, and the assignments and setTo() first release what was held through
 * freeHandle(). Copying clones the descriptors, while moving passes on both the pointer and the
 * ownership.
 */
#include <hidl/HidlSupport.h>

#include <cstdio>

namespace android::hardware {

hidl_handle::hidl_handle(const hidl_handle& o) {
    *this = o;
}

hidl_handle::hidl_handle(hidl_handle&& o) noexcept
    : mHandle(std::exchange(o.mHandle, nullptr)),
      mOwnsHandle(std::exchange(o.mOwnsHandle, false)) {}

hidl_handle::~hidl_handle() {
    freeHandle();
}

hidl_handle& hidl_handle::operator=(const hidl_handle& o) {
    if (this == &o) return *this;
    freeHandle();
    if (o.mHandle != nullptr) {
        // A copy that cannot duplicate the descriptors holds no handle rather than a partial one.
        mHandle = native_handle_clone(o.mHandle);
        mOwnsHandle = mHandle != nullptr;
    }
    return *this;
}

hidl_handle& hidl_handle::operator=(hidl_handle&& o) noexcept {
    if (this == &o) return *this;
    freeHandle();
    mHandle = std::exchange(o.mHandle, nullptr);
    mOwnsHandle = std::exchange(o.mOwnsHandle, false);
    return *this;
}

hidl_handle& hidl_handle::operator=(const native_handle_t* handle) {
    // Clears mOwnsHandle too, so the new handle is only borrowed and the caller has to keep it
    // alive.
    freeHandle();
    mHandle = handle;
    return *this;
}

void hidl_handle::setTo(native_handle_t* handle, bool shouldOwn) {
    freeHandle();
    mHandle = handle;
    mOwnsHandle = shouldOwn && handle != nullptr;
}

void hidl_handle::freeHandle() {
    if (mOwnsHandle && mHandle != nullptr) {
        native_handle_close(mHandle);
        native_handle_delete(const_cast<native_handle_t*>(mHandle));
    }
    mHandle = nullptr;
    mOwnsHandle = false;
}

namespace details {

std::string toHexString(uint64_t value) {
    if (value == 0) return "0";
    // Room for the prefix, the 16 digits of a full 64-bit value and the terminator; 255 gives
    // 0xff.
    char text[2 + 16 + 1];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace details

}  // namespace android::hardware
