#pragma once

#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <hostipc/Message.h>
#include <hostipc/UniqueFd.h>
#include <utils/Errors.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

// How HIDL values travel over the host transport. Host-only: the device uses hwbinder parcels.
// Every value is written in declaration order, little-endian as the host stores it: scalars and
// enums by their bytes (bool as one byte), strings and vectors as a uint32 count then the bytes or
// elements, a handle as int32 numFds (-1 for none), int32 numInts, the ints, with its descriptors
// travelling beside the bytes in order.
namespace android::hardware::details {

class HostWriter {
  public:
    void writeRaw(const void* data, size_t size);
    void writeUint32(uint32_t value) { writeRaw(&value, sizeof(value)); }
    void writeInt32(int32_t value) { writeRaw(&value, sizeof(value)); }
    // Duplicates fd; the caller keeps its own. BAD_VALUE if it cannot be duplicated.
    status_t writeFd(int fd);

    void writeInterfaceToken(const char* descriptor);
    // The reply header: the exception code, then for a failure the transport error and message.
    void writeStatus(const Status& status);

    // Moves the bytes and descriptors into a message, leaving the writer empty.
    void moveTo(hostipc::Message* message);

  private:
    static constexpr size_t kInitialRoom = 256;

    std::vector<uint8_t> mData;
    size_t mSize = 0;  // bytes of mData written
    std::vector<hostipc::UniqueFd> mFds;
};

// Reads a message in order. Every read checks the remaining size first, so a short or lying
// message gives NOT_ENOUGH_DATA or BAD_VALUE, never an over-read or a huge allocation.
class HostReader {
  public:
    HostReader() = default;
    explicit HostReader(const hostipc::Message& message) : mMessage(&message) {}
    HostReader(const HostReader&) = delete;
    HostReader& operator=(const HostReader&) = delete;

    // Takes ownership of a message and reads from its start.
    void adopt(hostipc::Message&& message);

    status_t readRaw(void* data, size_t size);
    // Passes over the next `size` bytes, pointing *at at them where they lie in the message
    // (valid while the reader is); NOT_ENOUGH_DATA when fewer remain.
    status_t readInPlace(size_t size, const uint8_t** at);
    status_t readUint32(uint32_t* value) { return readRaw(value, sizeof(*value)); }
    status_t readInt32(int32_t* value) { return readRaw(value, sizeof(*value)); }
    // A duplicate of the next descriptor of the message, owned by the caller.
    status_t readFd(int* fd);
    size_t remaining() const;
    size_t remainingFds() const;

    // BAD_TYPE when the token is not descriptor.
    status_t enforceInterface(const char* descriptor);
    status_t readStatus(Status* status);

  private:
    std::optional<hostipc::Message> mOwned;
    const hostipc::Message* mMessage = nullptr;
    size_t mPos = 0;
    size_t mFdPos = 0;
};

// One specialisation per type that can travel; the generated code adds its structs.
// kMinSize is the fewest bytes a value takes on the wire, used to bound counts before allocating.
template <typename T, typename = void>
struct HostCodec;

template <typename T>
status_t hostWrite(HostWriter& w, const T& value) {
    return HostCodec<T>::write(w, value);
}

template <typename T>
status_t hostRead(HostReader& r, T* value) {
    return HostCodec<T>::read(r, value);
}

template <typename T>
struct HostCodec<T, std::enable_if_t<(std::is_arithmetic_v<T> ||
                                      std::is_enum_v<T>)&&!std::is_same_v<T, bool>>> {
    static constexpr size_t kMinSize = sizeof(T);
    static status_t write(HostWriter& w, const T& value) {
        w.writeRaw(&value, sizeof(value));
        return OK;
    }
    static status_t read(HostReader& r, T* value) { return r.readRaw(value, sizeof(*value)); }
};

template <>
struct HostCodec<bool> {
    static constexpr size_t kMinSize = 1;
    static status_t write(HostWriter& w, const bool& value) {
        const uint8_t byte = value ? 1 : 0;
        w.writeRaw(&byte, 1);
        return OK;
    }
    static status_t read(HostReader& r, bool* value) {
        uint8_t byte = 0;
        const status_t err = r.readRaw(&byte, 1);
        *value = byte != 0;
        return err;
    }
};

template <>
struct HostCodec<hidl_string> {
    static constexpr size_t kMinSize = sizeof(uint32_t);
    static status_t write(HostWriter& w, const hidl_string& value);
    static status_t read(HostReader& r, hidl_string* value);
};

template <>
struct HostCodec<hidl_handle> {
    static constexpr size_t kMinSize = sizeof(int32_t);
    static status_t write(HostWriter& w, const hidl_handle& value);
    // The handle read owns duplicates of the descriptors.
    static status_t read(HostReader& r, hidl_handle* value);
};

template <typename T>
struct HostCodec<hidl_vec<T>> {
    static constexpr size_t kMinSize = sizeof(uint32_t);
    static status_t write(HostWriter& w, const hidl_vec<T>& value) {
        if (value.size() > UINT32_MAX) return BAD_VALUE;
        w.writeUint32(static_cast<uint32_t>(value.size()));
        for (const T& element : value) {
            const status_t err = hostWrite(w, element);
            if (err != OK) return err;
        }
        return OK;
    }
    static status_t read(HostReader& r, hidl_vec<T>* value) {
        uint32_t count = 0;
        status_t err = r.readUint32(&count);
        if (err != OK) return err;
        if (count > r.remaining() / HostCodec<T>::kMinSize) return BAD_VALUE;
        value->resize(count);
        for (T& element : *value) {
            err = hostRead(r, &element);
            if (err != OK) return err;
        }
        return OK;
    }
};

template <typename T, size_t N>
struct HostCodec<hidl_array<T, N>> {
    static constexpr size_t kMinSize = N * HostCodec<T>::kMinSize;
    static status_t write(HostWriter& w, const hidl_array<T, N>& value) {
        for (size_t i = 0; i < N; ++i) {
            const status_t err = hostWrite(w, value[i]);
            if (err != OK) return err;
        }
        return OK;
    }
    static status_t read(HostReader& r, hidl_array<T, N>* value) {
        for (size_t i = 0; i < N; ++i) {
            const status_t err = hostRead(r, &(*value)[i]);
            if (err != OK) return err;
        }
        return OK;
    }
};

}  // namespace android::hardware::details
