// hidl_vec, hidl_string, hidl_array, hidl_handle and native_handle_t.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hidl/HidlSupport.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using ::android::hardware::hidl_array;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;

// F_GETFD reads the descriptor's flags without changing anything and fails on a closed one. The
// answer concerns the number, which a later open may reuse, so ask right after the expected close.
bool isOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

TEST(HidlSupportTest, VecCopiesOwnsAndConverts) {
    hidl_vec<int32_t> vec{1, 2, 3};
    hidl_vec<int32_t> copy = vec;
    // Changes the copy alone; vec keeps its 1 because copying duplicates the elements.
    copy[0] = 9;
    EXPECT_EQ(vec[0], 1);
    EXPECT_EQ(std::vector<int32_t>(copy), (std::vector<int32_t>{9, 2, 3}));
    // Growing from 3 to 5 elements keeps the old ones and fills the new ones with zero.
    vec.resize(5);
    EXPECT_EQ(std::vector<int32_t>(vec), (std::vector<int32_t>{1, 2, 3, 0, 0}));
    hidl_vec<int32_t> moved = std::move(copy);
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_EQ(hidl_vec<int32_t>(std::vector<int32_t>{}).size(), 0u);
    // std::vector<bool> packs its bits and offers no bool array, so this conversion has to go
    // element by element.
    EXPECT_EQ(hidl_vec<bool>(std::vector<bool>{true, false}), (hidl_vec<bool>{true, false}));

    int32_t external[] = {4, 5};
    hidl_vec<int32_t> view;
    // Borrows the array without copying, so the view shows the later write of 6. The array must
    // outlive the view.
    view.setToExternal(external, 2);
    external[1] = 6;
    EXPECT_EQ(view[1], 6);
    // Copying a view gives a vector with elements of its own: it keeps the 6 and does not see the
    // 7 written next.
    hidl_vec<int32_t> deep = view;
    external[1] = 7;
    EXPECT_EQ(deep[1], 6);
}

TEST(HidlSupportTest, StringKeepsEveryByte) {
    const std::string bytes("a\0b\0", 4);
    hidl_string text(bytes);
    EXPECT_EQ(text.size(), 4u);
    EXPECT_EQ(std::string(text), bytes);
    EXPECT_EQ(hidl_string(bytes.data(), 3).size(), 3u);
    // The cast selects the const char* constructor, for which null means an empty string.
    EXPECT_TRUE(hidl_string(static_cast<const char*>(nullptr)).empty());
    EXPECT_EQ(hidl_string("abc"), "abc");
    // A comparison that stopped at the first zero byte would find these two equal.
    EXPECT_NE(hidl_string(bytes), hidl_string("a"));
}

TEST(HidlSupportTest, ArrayComparesByValue) {
    const uint8_t bytes[3] = {1, 2, 3};
    hidl_array<uint8_t, 3> array(bytes);
    EXPECT_EQ(array[2], 3);
    EXPECT_EQ(array, (hidl_array<uint8_t, 3>(bytes)));
    EXPECT_NE(array, (hidl_array<uint8_t, 3>()));
}

TEST(HidlSupportTest, HandleBorrowsOwnsAndClonesItsDescriptors) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // One descriptor and two ints. data holds the descriptors first, so data[0] is the descriptor
    // and data[1] and data[2] are the ints.
    native_handle_t* handle = native_handle_create(1, 2);
    ASSERT_NE(handle, nullptr);
    handle->data[0] = fds[0];
    handle->data[1] = 11;
    handle->data[2] = 22;
    {
        // Built from a bare pointer, the wrapper only borrows: fds[0] must still be open after it
        // is gone.
        hidl_handle borrowed(handle);
        EXPECT_EQ(borrowed.getNativeHandle(), handle);
    }
    EXPECT_TRUE(isOpen(fds[0]));
    int cloneFd = -1;
    {
        hidl_handle owner;
        owner.setTo(handle, true);
        // owner was given the handle with true and so closes it. Copying clones: the descriptor is
        // duplicated under a new number, while the ints are copied as they are.
        hidl_handle copy = owner;
        ASSERT_NE(copy.getNativeHandle(), nullptr);
        ASSERT_NE(copy.getNativeHandle(), handle);
        cloneFd = copy->data[0];
        EXPECT_NE(cloneFd, fds[0]);
        EXPECT_EQ(copy->data[1], 11);
        EXPECT_EQ(copy->data[2], 22);
    }
    // Both owners have left scope, so the original and the duplicate are closed. fds[1] was in
    // neither handle and is closed by hand.
    EXPECT_FALSE(isOpen(fds[0]));
    EXPECT_FALSE(isOpen(cloneFd));
    close(fds[1]);
}

TEST(HidlSupportTest, NativeHandleRefusesBadCountsAndTakesNullAsNothingToDo) {
    EXPECT_EQ(native_handle_create(-1, 0), nullptr);
    EXPECT_EQ(native_handle_create(0, 1 << 20), nullptr);
    EXPECT_EQ(native_handle_clone(nullptr), nullptr);
    // As the platform: closing or deleting no handle succeeds, so cleanup paths need no check.
    EXPECT_EQ(native_handle_close(nullptr), 0);
    EXPECT_EQ(native_handle_delete(nullptr), 0);
}

}  // namespace
