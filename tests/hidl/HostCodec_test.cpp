// The host wire form of HIDL values: round trips, and bounds that hold against lying messages.
#include <gtest/gtest.h>
#include <hidl/HidlHostCodec.h>
#include <unistd.h>
#include <vendor/display/config/1.0/IHwDisplayConfig.h>

#include <string>

namespace {

using namespace ::vendor::display::config::V1_0;
using ::android::BAD_VALUE;
using ::android::NOT_ENOUGH_DATA;
using ::android::OK;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Status;
using ::android::hardware::details::hostRead;
using ::android::hardware::details::HostReader;
using ::android::hardware::details::hostWrite;
using ::android::hardware::details::HostWriter;

// Moves what w has gathered into a fresh message. The callers write nothing more to w afterwards.
hostipc::Message messageOf(HostWriter& w) {
    hostipc::Message m;
    w.moveTo(&m);
    return m;
}

// Writes eight values of different kinds into one message and reads them back. The reads must
// follow the order of the writes, because each one starts where the one before it ended.
TEST(HostCodecTest, ValuesRoundTripInOrder) {
    HostWriter w;
    ASSERT_EQ(hostWrite(w, int32_t{-5}), OK);
    ASSERT_EQ(hostWrite(w, true), OK);
    ASSERT_EQ(hostWrite(w, HdcpLevel::HDCP_V2_1), OK);
    // The explicit length of 3 keeps the zero byte and the y behind it; a plain literal would be
    // cut to "x".
    ASSERT_EQ(hostWrite(w, hidl_string(std::string("x\0y", 3))), OK);
    ASSERT_EQ(hostWrite(w, hidl_vec<PixelFormat>{PixelFormat::PIXEL_FORMAT_NUM}), OK);
    ASSERT_EQ(hostWrite(w, SNRInfo{1, 2, 3, 4}), OK);
    // The empty second string shows that a length of zero is kept as an element and not taken for
    // the end of the list.
    ASSERT_EQ(hostWrite(w, hidl_vec<hidl_string>{"a", ""}), OK);
    w.writeStatus(Status::fromStatusT(::android::DEAD_OBJECT));
    const hostipc::Message message = messageOf(w);

    HostReader r(message);
    // i and b start with values other than the expected ones, so a read that reports OK without
    // storing anything is caught.
    int32_t i = 0;
    bool b = false;
    HdcpLevel level{};
    hidl_string s;
    hidl_vec<PixelFormat> formats;
    SNRInfo info{};
    hidl_vec<hidl_string> strings;
    Status status;
    ASSERT_EQ(hostRead(r, &i), OK);
    ASSERT_EQ(hostRead(r, &b), OK);
    ASSERT_EQ(hostRead(r, &level), OK);
    ASSERT_EQ(hostRead(r, &s), OK);
    ASSERT_EQ(hostRead(r, &formats), OK);
    ASSERT_EQ(hostRead(r, &info), OK);
    ASSERT_EQ(hostRead(r, &strings), OK);
    ASSERT_EQ(r.readStatus(&status), OK);
    EXPECT_EQ(i, -5);
    EXPECT_TRUE(b);
    EXPECT_EQ(level, HdcpLevel::HDCP_V2_1);
    EXPECT_EQ(std::string(s), std::string("x\0y", 3));
    EXPECT_EQ(formats, (hidl_vec<PixelFormat>{PixelFormat::PIXEL_FORMAT_NUM}));
    EXPECT_EQ(info, (SNRInfo{1, 2, 3, 4}));
    EXPECT_EQ(strings, (hidl_vec<hidl_string>{"a", ""}));
    EXPECT_EQ(status.transactionError(), ::android::DEAD_OBJECT);
    // Nothing may be left over once the last value is read. The next read then has no bytes to use
    // and must report that instead of delivering a value.
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(hostRead(r, &i), NOT_ENOUGH_DATA);
}

TEST(HostCodecTest, HandleTravelsWithDuplicatedDescriptors) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    native_handle_t* handle = native_handle_create(1, 1);
    ASSERT_NE(handle, nullptr);
    // The write end goes into the handle, which sent then owns and later closes. The test closes
    // the read end itself.
    handle->data[0] = fds[1];
    handle->data[1] = 77;
    hidl_handle sent;
    sent.setTo(handle, true);
    HostWriter w;
    ASSERT_EQ(hostWrite(w, sent), OK);
    // A null handle contributes no descriptor, so the message carries one in total, yet it must
    // still read back as null.
    ASSERT_EQ(hostWrite(w, hidl_handle()), OK);
    const hostipc::Message message = messageOf(w);
    ASSERT_EQ(message.fds.size(), 1u);

    HostReader r(message);
    hidl_handle received;
    hidl_handle none;
    ASSERT_EQ(hostRead(r, &received), OK);
    ASSERT_EQ(hostRead(r, &none), OK);
    EXPECT_EQ(none.getNativeHandle(), nullptr);
    ASSERT_NE(received.getNativeHandle(), nullptr);
    EXPECT_EQ(received->numFds, 1);
    EXPECT_EQ(received->data[1], 77);
    // The received descriptor may have any number, so it is judged by its effect: a byte written
    // through it must come out at the read end of the same pipe.
    ASSERT_EQ(write(received->data[0], "k", 1), 1);
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'k');
    close(fds[0]);
}

// A count is compared with the bytes that are present before memory is reserved for it, so a short
// message cannot request a huge allocation.
TEST(HostCodecTest, CountsBeyondTheMessageAreRefusedBeforeAllocating) {
    struct Case {
        const char* what;
        uint32_t count;
    };
    // Two int32 values, 8 bytes, follow each count. A count of 3 needs 12 bytes and is refused by
    // the narrowest margin; 0xffffffff would need almost 16 GiB.
    for (const Case& c : {Case{"huge list", 0xffffffffu}, Case{"one too many", 3}}) {
        SCOPED_TRACE(c.what);
        HostWriter w;
        w.writeUint32(c.count);
        w.writeInt32(1);
        w.writeInt32(2);
        const hostipc::Message message = messageOf(w);
        HostReader r(message);
        hidl_vec<int32_t> vec;
        EXPECT_EQ(hostRead(r, &vec), BAD_VALUE);
    }
    HostWriter w;
    // Claims 5 bytes where 3 follow. Even if the writer pads them to a multiple of 4, that is
    // still one short.
    w.writeUint32(5);
    w.writeRaw("abc", 3);
    const hostipc::Message message = messageOf(w);
    HostReader r(message);
    hidl_string s;
    EXPECT_EQ(hostRead(r, &s), BAD_VALUE);
}

}  // namespace
