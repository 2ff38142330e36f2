/*
 * Encodes HIDL values into a transport message and decodes them again. HostWriter appends bytes
 * and duplicated descriptors to two separate lists, which moveTo() hands to a message; HostReader
 * walks both lists with its own positions. Values carry no type tags, so reads must follow the
 * order of the writes. Sizes that come from a message are checked against what is left in it
 * before they are used.
 */
#include <cutils/native_handle.h>
#include <fcntl.h>
#include <hidl/HidlHostCodec.h>

#include <algorithm>
#include <string>

namespace android::hardware::details {

void HostWriter::writeRaw(const void* data, size_t size) {
    if (size == 0) return;
    // The vector is all room; mSize says how much is written. Room for a typical call comes at
    // once (its interface token and a few values), instead of step by step.
    if (mData.size() - mSize < size) mData.resize(std::max(kInitialRoom, 2 * (mSize + size)));
    std::memcpy(mData.data() + mSize, data, size);
    mSize += size;
}

status_t HostWriter::writeFd(int fd) {
    // The message gets its own duplicate, so the caller keeps its descriptor and may close it
    // before the message is sent.
    hostipc::UniqueFd copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.ok()) return BAD_VALUE;
    mFds.push_back(std::move(copy));
    return OK;
}

void HostWriter::writeInterfaceToken(const char* descriptor) {
    // As a hidl_string travels, without making one.
    const size_t size = std::strlen(descriptor);
    writeUint32(static_cast<uint32_t>(size));
    writeRaw(descriptor, size);
}

void HostWriter::writeStatus(const Status& status) {
    writeInt32(status.exceptionCode());
    // Success is just the exception code. The error and the message follow only on failure, and
    // readStatus() relies on the same rule.
    if (status.isOk()) return;
    writeInt32(status.transactionError());
    hostWrite(*this, hidl_string(status.exceptionMessage()));
}

void HostWriter::moveTo(hostipc::Message* message) {
    // Cuts off the unused room, which would otherwise be sent as data. The writer is left empty
    // and can be filled again.
    mData.resize(mSize);
    mSize = 0;
    message->data = std::move(mData);
    message->fds = std::move(mFds);
    mData.clear();
    mFds.clear();
}

void HostReader::adopt(hostipc::Message&& message) {
    mOwned.emplace(std::move(message));
    // Points into the message kept by this reader, so pointers from readInPlace() hold only until
    // the reader goes away or adopts another message.
    mMessage = &*mOwned;
    mPos = 0;
    mFdPos = 0;
}

size_t HostReader::remaining() const {
    return mMessage ? mMessage->data.size() - mPos : 0;
}

status_t HostReader::readRaw(void* data, size_t size) {
    if (size > remaining()) return NOT_ENOUGH_DATA;
    // Has to come before the copy: without a message remaining() is 0, a read of size 0 passes the
    // check above, and mMessage is null.
    if (size == 0) return OK;
    std::memcpy(data, mMessage->data.data() + mPos, size);
    mPos += size;
    return OK;
}

status_t HostReader::readInPlace(size_t size, const uint8_t** at) {
    if (size > remaining()) return NOT_ENOUGH_DATA;
    *at = size == 0 ? nullptr : mMessage->data.data() + mPos;
    mPos += size;
    return OK;
}

status_t HostReader::readFd(int* fd) {
    if (mMessage == nullptr || mFdPos >= mMessage->fds.size()) return BAD_VALUE;
    // The caller owns the duplicate and must close it. The position moves on only when duplication
    // succeeds.
    const int copy = fcntl(mMessage->fds[mFdPos].get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return BAD_VALUE;
    ++mFdPos;
    *fd = copy;
    return OK;
}

size_t HostReader::remainingFds() const {
    return mMessage ? mMessage->fds.size() - mFdPos : 0;
}

status_t HostReader::enforceInterface(const char* descriptor) {
    // Compared where it lies, as hostRead() of a hidl_string would read it.
    uint32_t size = 0;
    const status_t err = readUint32(&size);
    if (err != OK) return err;
    if (size > remaining()) return BAD_VALUE;
    const uint8_t* token = nullptr;
    if (readInPlace(size, &token) != OK) return BAD_VALUE;
    // A token that runs past the message gives BAD_VALUE above, while a well-formed token for
    // another interface gives BAD_TYPE.
    return size == std::strlen(descriptor) && std::memcmp(token, descriptor, size) == 0 ? OK
                                                                                        : BAD_TYPE;
}

status_t HostReader::readStatus(Status* status) {
    int32_t exception = 0;
    status_t err = readInt32(&exception);
    if (err != OK) return err;
    if (exception == Status::EX_NONE) {
        *status = Status::ok();
        return OK;
    }
    int32_t transactionError = 0;
    hidl_string message;
    if ((err = readInt32(&transactionError)) != OK) return err;
    if ((err = hostRead(*this, &message)) != OK) return err;
    if (exception == Status::EX_TRANSACTION_FAILED) {
        *status = Status::fromStatusT(transactionError == OK ? UNKNOWN_ERROR : transactionError);
    } else {
        *status = Status::fromExceptionCode(exception, message.c_str());
    }
    return OK;
}

status_t HostCodec<hidl_string>::write(HostWriter& w, const hidl_string& value) {
    if (value.size() > UINT32_MAX) return BAD_VALUE;
    w.writeUint32(static_cast<uint32_t>(value.size()));
    w.writeRaw(value.c_str(), value.size());
    return OK;
}

status_t HostCodec<hidl_string>::read(HostReader& r, hidl_string* value) {
    uint32_t size = 0;
    status_t err = r.readUint32(&size);
    if (err != OK) return err;
    if (size > r.remaining()) return BAD_VALUE;
    const uint8_t* text = nullptr;
    if ((err = r.readInPlace(size, &text)) != OK) return err;
    *value = hidl_string(reinterpret_cast<const char*>(text), size);
    return OK;
}

status_t HostCodec<hidl_handle>::write(HostWriter& w, const hidl_handle& value) {
    const native_handle_t* h = value.getNativeHandle();
    if (h == nullptr) {
        // A count of -1 marks a null handle, which stays distinct from a handle with 0 descriptors
        // and 0 ints.
        w.writeInt32(-1);
        return OK;
    }
    if (h->numFds < 0 || h->numInts < 0) return BAD_VALUE;
    w.writeInt32(h->numFds);
    w.writeInt32(h->numInts);
    // The ints lie behind the descriptors in data. With 2 descriptors and 3 ints, the copy starts
    // at data[2]; the descriptors themselves go into the message's separate list.
    w.writeRaw(&h->data[h->numFds], sizeof(int) * static_cast<size_t>(h->numInts));
    for (int i = 0; i < h->numFds; ++i) {
        const status_t err = w.writeFd(h->data[i]);
        if (err != OK) return err;
    }
    return OK;
}

status_t HostCodec<hidl_handle>::read(HostReader& r, hidl_handle* value) {
    int32_t numFds = 0;
    int32_t numInts = 0;
    status_t err = r.readInt32(&numFds);
    if (err != OK) return err;
    if (numFds == -1) {
        value->setTo(nullptr);
        return OK;
    }
    if ((err = r.readInt32(&numInts)) != OK) return err;
    // Both counts are checked before anything is allocated for them. Dividing the remaining bytes
    // avoids the overflow that multiplying numInts could cause.
    if (numFds < 0 || numInts < 0 || static_cast<size_t>(numFds) > r.remainingFds() ||
        static_cast<size_t>(numInts) > r.remaining() / sizeof(int)) {
        return BAD_VALUE;
    }
    native_handle_t* h = native_handle_create(numFds, numInts);
    if (h == nullptr) return BAD_VALUE;
    // Takes ownership at once, so the early returns below close and free the partly filled handle.
    // The caller's value changes only on full success.
    hidl_handle owner;
    owner.setTo(h, true);
    // Unread descriptor slots stay -1 so that closing a half-read handle closes only ours.
    for (int i = 0; i < numFds; ++i) h->data[i] = -1;
    if ((err = r.readRaw(&h->data[numFds], sizeof(int) * static_cast<size_t>(numInts))) != OK) {
        return err;
    }
    for (int i = 0; i < numFds; ++i) {
        if ((err = r.readFd(&h->data[i])) != OK) return err;
    }
    *value = std::move(owner);
    return OK;
}

}  // namespace android::hardware::details
