/*
 * Checks how ScopedAStatus keeps exceptions, service-specific errors and transport errors apart,
 * as seen through its getters and its description text.
 */
#include <android/binder_auto_utils.h>
#include <gtest/gtest.h>

namespace {

TEST(StatusTest, ConstructorsKeepExceptionsApartFromTransportErrors) {
    // A default-constructed object holds no status at all, so it does not count as success; ok()
    // does.
    EXPECT_FALSE(ndk::ScopedAStatus().isOk());
    EXPECT_TRUE(ndk::ScopedAStatus::ok().isOk());
    EXPECT_EQ(ndk::ScopedAStatus::ok().getDescription(), "No error");

    // 12345 is not a known exception code, so it is folded into EX_TRANSACTION_FAILED.
    ndk::ScopedAStatus unknown = ndk::ScopedAStatus::fromExceptionCode(12345);
    EXPECT_EQ(unknown.getExceptionCode(), EX_TRANSACTION_FAILED);

    ndk::ScopedAStatus transport = ndk::ScopedAStatus::fromStatus(STATUS_DEAD_OBJECT);
    EXPECT_EQ(transport.getExceptionCode(), EX_TRANSACTION_FAILED);
    EXPECT_EQ(transport.getStatus(), STATUS_DEAD_OBJECT);
    EXPECT_EQ(transport.getServiceSpecificError(), 0);
    EXPECT_TRUE(ndk::ScopedAStatus::fromStatus(STATUS_OK).isOk());

    ndk::ScopedAStatus specific = ndk::ScopedAStatus::fromServiceSpecificErrorWithMessage(7, "m");
    EXPECT_EQ(specific.getExceptionCode(), EX_SERVICE_SPECIFIC);
    EXPECT_EQ(specific.getServiceSpecificError(), 7);
    // The call itself was delivered, so the transport status stays STATUS_OK although the result
    // is an error.
    EXPECT_EQ(specific.getStatus(), STATUS_OK);
    EXPECT_EQ(specific.getDescription(), "Status(-8, EX_SERVICE_SPECIFIC): '7: m'");

    ndk::ScopedAStatus illegal =
            ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "why");
    EXPECT_EQ(illegal.getDescription(), "Status(-5, EX_ILLEGAL_STATE): 'why'");
    EXPECT_STREQ(ndk::ScopedAStatus::fromExceptionCode(EX_SECURITY).getMessage(), "");
}

}  // namespace
