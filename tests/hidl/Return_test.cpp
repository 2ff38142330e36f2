// Return<T> and Status: HIDL's rule that a failed call is never used or dropped unnoticed.
#include <gtest/gtest.h>
#include <hidl/Status.h>

#include <utility>

namespace {

using ::android::DEAD_OBJECT;
using ::android::OK;
using ::android::UNKNOWN_TRANSACTION;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::Void;

// The Status converts implicitly into a failed Return that holds no value. Each call makes a
// fresh, unchecked one.
Return<int32_t> failedInt() {
    return Status::fromStatusT(DEAD_OBJECT);
}

Return<void> failedVoid() {
    return Status::fromStatusT(DEAD_OBJECT);
}

TEST(ReturnDeathTest, ReadingTheValueOfAFailedCallAborts) {
    // Calling isOk first marks the failure as checked, so the abort can come only from reading the
    // value and not from the destructor. The text is a regular expression, hence the escaped
    // parentheses.
    EXPECT_DEATH(
            {
                Return<int32_t> ret = failedInt();
                ret.isOk();
                const int32_t value = ret;
                (void)value;
            },
            "Attempted to retrieve value from failed HIDL call: "
            "Status\\(EX_TRANSACTION_FAILED\\): 'DEAD_OBJECT: '");
}

TEST(ReturnDeathTest, DestroyingAnUncheckedFailureAborts) {
    const char* expected =
            "Failed HIDL return status not checked. Usually this happens because of a transport "
            "error \\(error parceling, binder driver, or from unparceling\\). If you see this in "
            "code calling into \"Bn\" classes in for a HAL server process, then it is likely that "
            "the code there is returning transport errors there \\(as opposed to errors defined "
            "within its protocol\\). Error is: Status\\(EX_TRANSACTION_FAILED\\): 'DEAD_OBJECT: '";
    // Each EXPECT_DEATH runs its statement in a child process, so one test can hold several
    // aborts. Here the closing brace destroys the unchecked Return.
    EXPECT_DEATH({ Return<int32_t> ret = failedInt(); }, expected);
    EXPECT_DEATH({ Return<void> ret = failedVoid(); }, expected);
    // Neither isOkUnchecked nor isDeadObject counts as checking.
    EXPECT_DEATH(
            {
                Return<void> ret = failedVoid();
                ret.isOkUnchecked();
                ret.isDeadObject();
            },
            "Failed HIDL return status not checked");
    // Overwriting an unchecked failure drops it too.
    EXPECT_DEATH(
            {
                Return<void> ret = failedVoid();
                ret = Void();
            },
            "Failed HIDL return status not checked");
}

// Each block ends by destroying its Return in the test process itself, so merely getting past the
// brace is part of the check.
TEST(ReturnTest, CheckedFailuresAndSuccessesEndQuietly) {
    {
        Return<int32_t> ret = failedInt();
        EXPECT_FALSE(ret.isOk());
        EXPECT_TRUE(ret.isDeadObject());
    }
    {
        Return<int32_t> ret = failedInt();
        // withDefault counts as a check: isOk is never called here, yet the block must end without
        // aborting.
        EXPECT_EQ(ret.withDefault(-7), -7);
    }
    {
        Return<int32_t> moved = failedInt();
        // The duty to check moves with the value. Only target is checked, and the moved-from
        // object must still be destroyed quietly.
        Return<int32_t> target(std::move(moved));
        EXPECT_FALSE(target.isOk());
    }
    Return<int32_t> ok(5);
    EXPECT_TRUE(ok.isOkUnchecked());
    EXPECT_EQ(static_cast<int32_t>(ok), 5);
    EXPECT_EQ(ok.withDefault(-7), 5);
    Return<void> done = Void();
    EXPECT_TRUE(done.isOk());
}

TEST(ReturnTest, DescriptionNamesTheExceptionAndTheTransportError) {
    EXPECT_EQ(Status::ok().description(), "No error");
    EXPECT_EQ(Status::fromStatusT(OK).exceptionCode(), Status::EX_NONE);
    const Status unknown = Status::fromStatusT(UNKNOWN_TRANSACTION);
    EXPECT_EQ(unknown.exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(unknown.transactionError(), UNKNOWN_TRANSACTION);
    EXPECT_EQ(unknown.description(), "Status(EX_TRANSACTION_FAILED): 'UNKNOWN_TRANSACTION: '");
    const Status illegal = Status::fromExceptionCode(Status::EX_ILLEGAL_STATE, "no display");
    // An exception raised with a code is no transport failure, so the transport error stays OK and
    // isDeadObject is false below.
    EXPECT_EQ(illegal.transactionError(), OK);
    EXPECT_EQ(illegal.description(), "Status(EX_ILLEGAL_STATE): 'no display'");
    Return<void> ret(illegal);
    // This check is also needed for the test to survive: ret holds a failure and would abort when
    // it goes out of scope.
    EXPECT_FALSE(ret.isOk());
    EXPECT_FALSE(ret.isDeadObject());
    EXPECT_EQ(ret.description(), illegal.description());
}

}  // namespace
