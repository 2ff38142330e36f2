/*
 * Exercises parcels inside one process, with no service behind them. A test fills a parcel, or
 * lays out its raw words with parcelOf, and reads it back through the NDK functions. Reads follow
 * writes without a rewind, so the tests rely on reading starting at the front. Malformed input is
 * judged by the status of the read, well-formed input by the values that come back.
 */
#include <android/binder_parcel.h>
#include <android/binder_parcel_utils.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Each word takes four bytes, so the list spells out the wire content: {3, 0x41414141} is a length
// of 3 followed by four bytes of 0x41.
ndk::ScopedAParcel parcelOf(const std::vector<int32_t>& words) {
    ndk::ScopedAParcel p(AParcel_create());
    for (int32_t w : words) AParcel_writeInt32(p.get(), w);
    return p;
}

TEST(ParcelTest, ReadsPastTheEndReportNotEnoughData) {
    ndk::ScopedAParcel p = parcelOf({1});
    int64_t wide;
    EXPECT_EQ(AParcel_readInt64(p.get(), &wide), STATUS_NOT_ENOUGH_DATA);
    int32_t value;
    // The eight-byte read above fails on a four-byte parcel and must leave the position alone, or
    // this read would not find the word.
    EXPECT_EQ(AParcel_readInt32(p.get(), &value), STATUS_OK);
    EXPECT_EQ(AParcel_readInt32(p.get(), &value), STATUS_NOT_ENOUGH_DATA);
    bool flag;
    EXPECT_EQ(AParcel_readBool(p.get(), &flag), STATUS_NOT_ENOUGH_DATA);
}

// Lengths from the wire are checked before anyone allocates for them.
TEST(ParcelTest, LyingLengthsAreRefusedBeforeAllocation) {
    struct Case {
        std::vector<int32_t> words;
        binder_status_t expected;
    };
    // A million int32 elements need 4000000 bytes, and only 8 follow. INT32_MAX elements need
    // 8589934588 bytes, a size that would wrap in 32-bit arithmetic. Length -1 is left out because
    // it marks a null array, which is valid input.
    const Case cases[] = {
            {{1000000, 1, 2}, STATUS_NOT_ENOUGH_DATA},
            {{INT32_MAX}, STATUS_NOT_ENOUGH_DATA},
            {{-2}, STATUS_BAD_VALUE},
            {{INT32_MIN}, STATUS_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        ndk::ScopedAParcel p = parcelOf(c.words);
        bool allocated = false;
        // The lambda captures nothing, so that it converts to a plain function pointer; the flag
        // travels through data instead.
        auto allocator = [](void* data, int32_t, int32_t**) {
            *static_cast<bool*>(data) = true;
            return false;
        };
        EXPECT_EQ(AParcel_readInt32Array(p.get(), &allocated, allocator), c.expected);
        EXPECT_FALSE(allocated);

        // Each reader gets its own parcel, since the read before may have moved the position past
        // the length.
        ndk::ScopedAParcel s = parcelOf(c.words);
        std::string text;
        EXPECT_NE(ndk::AParcel_readString(s.get(), &text), STATUS_OK);
        ndk::ScopedAParcel v = parcelOf(c.words);
        std::vector<std::string> list;
        EXPECT_NE(ndk::AParcel_readVector(v.get(), &list), STATUS_OK);
        EXPECT_TRUE(list.empty());
    }
}

TEST(ParcelTest, StringWithoutItsTerminatorIsRefused) {
    // Three characters and a terminator fill exactly these four bytes, so there is enough data,
    // but the fourth byte is 0x41 and not zero.
    ndk::ScopedAParcel p = parcelOf({3, 0x41414141});
    std::string text;
    EXPECT_EQ(ndk::AParcel_readString(p.get(), &text), STATUS_BAD_VALUE);
}

TEST(ParcelTest, EmptyValuesRoundTrip) {
    ndk::ScopedAParcel p(AParcel_create());
    ASSERT_EQ(ndk::AParcel_writeString(p.get(), std::string()), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(p.get(), std::vector<int32_t>()), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(p.get(), std::vector<std::string>{"a", ""}), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(p.get(), std::vector<bool>{true, false}), STATUS_OK);
    // text and ints start out filled, so a read that reports success without clearing its output
    // is noticed.
    std::string text = "x";
    std::vector<int32_t> ints{1};
    std::vector<std::string> strings;
    std::vector<bool> bools;
    EXPECT_EQ(ndk::AParcel_readString(p.get(), &text), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(p.get(), &ints), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(p.get(), &strings), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(p.get(), &bools), STATUS_OK);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(ints.empty());
    EXPECT_EQ(strings, (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(bools, (std::vector<bool>{true, false}));
    EXPECT_EQ(AParcel_getDataPosition(p.get()), AParcel_getDataSize(p.get()));
}

TEST(ParcelTest, DescriptorIndexOutsideTheParcelIsRefused) {
    // The leading 1 announces a descriptor, but the parcel was built from integers and holds none.
    // The leading 0 further down stands for a null descriptor, which reads as -1 with STATUS_OK.
    ndk::ScopedAParcel p = parcelOf({1, 0});
    int fd = 123;
    EXPECT_EQ(AParcel_readParcelFileDescriptor(p.get(), &fd), STATUS_BAD_VALUE);
    ndk::ScopedAParcel null = parcelOf({0});
    EXPECT_EQ(AParcel_readParcelFileDescriptor(null.get(), &fd), STATUS_OK);
    EXPECT_EQ(fd, -1);
}

// Dropped parcels are kept for reuse: a reused one must start empty, and the descriptors of the
// dropped one must be closed with it, not kept open for the next user.
TEST(ParcelTest, DroppedParcelClosesItsDescriptorsAndComesBackEmpty) {
    int pipeFds[2];
    // Non-blocking, so that an end left open reads as EAGAIN instead of waiting.
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
    const int readEnd = pipeFds[0];
    {
        ndk::ScopedAParcel p = parcelOf({7, 8});
        ASSERT_EQ(AParcel_writeParcelFileDescriptor(p.get(), pipeFds[1]), STATUS_OK);
        close(pipeFds[1]);
        int32_t first;
        ASSERT_EQ(AParcel_readInt32(p.get(), &first), STATUS_OK);
    }
    char byte;
    // The test has closed its own write end, so end of file (0) arrives only if the parcel's
    // duplicate is closed too.
    EXPECT_EQ(read(readEnd, &byte, 1), 0) << "the parcel's copy of the write end is still open";
    close(readEnd);

    for (int i = 0; i < 8; ++i) {
        ndk::ScopedAParcel p(AParcel_create());
        EXPECT_EQ(AParcel_getDataSize(p.get()), 0);
        EXPECT_EQ(AParcel_getDataPosition(p.get()), 0);
        int32_t value;
        EXPECT_EQ(AParcel_readInt32(p.get(), &value), STATUS_NOT_ENOUGH_DATA);
        // Leaves content behind, so the next round would see it if a reused parcel were not
        // cleared.
        AParcel_writeInt32(p.get(), i);
    }
}

TEST(ParcelTest, StatusHeaderCarriesEachKindOfStatus) {
    struct Case {
        AStatus* status;
        binder_exception_t exception;
        int32_t serviceSpecific;
        std::string message;
    };
    Case cases[] = {
            {AStatus_newOk(), EX_NONE, 0, ""},
            {AStatus_fromServiceSpecificErrorWithMessage(-5, "busy"), EX_SERVICE_SPECIFIC, -5,
             "busy"},
            {AStatus_fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT, "bad"), EX_ILLEGAL_ARGUMENT,
             0, "bad"},
    };
    for (Case& c : cases) {
        // Takes over the raw pointer from the table, so each entry serves for one round.
        ndk::ScopedAStatus written(c.status);
        SCOPED_TRACE(written.getDescription());
        ndk::ScopedAParcel p(AParcel_create());
        ASSERT_EQ(AParcel_writeStatusHeader(p.get(), written.get()), STATUS_OK);
        ndk::ScopedAStatus read;
        ASSERT_EQ(AParcel_readStatusHeader(p.get(), read.getR()), STATUS_OK);
        EXPECT_EQ(read.getExceptionCode(), c.exception);
        EXPECT_EQ(read.getServiceSpecificError(), c.serviceSpecific);
        EXPECT_EQ(std::string(read.getMessage()), c.message);
    }
    // A transport failure is not written: it becomes the transaction's status.
    ndk::ScopedAStatus failed(AStatus_fromStatus(STATUS_DEAD_OBJECT));
    ndk::ScopedAParcel p(AParcel_create());
    EXPECT_EQ(AParcel_writeStatusHeader(p.get(), failed.get()), STATUS_DEAD_OBJECT);
    EXPECT_EQ(AParcel_getDataSize(p.get()), 0);
}

}  // namespace
