/*
 * Calls the raw service from this process while it runs in another, covering round trips,
 * descriptors, size limits, refused calls, one-way calls, server death and name registration. Each
 * test gets a fresh fixture with its own server and a remote binder to it. A request starts in
 * prepare, the test appends arguments in the order the service reads them, and call sends it and
 * brings back the reply parcel. Tests that kill the server therefore do not disturb the ones after
 * them.
 */
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_parcel_utils.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RawService.h"
#include "ServiceProcess.h"

namespace {

using testbinder::RawCode;

class TransactTest : public ::testing::Test {
  protected:
    // The order matters: the lookup does not wait for a registration, so the service must be ready
    // first, and the class must be associated before prepare can start a transaction on the
    // binder. The remote check makes sure that the calls really cross a process boundary.
    void SetUp() override {
        ASSERT_TRUE(mService.ready()) << mService.child().stderrText();
        mBinder.set(AServiceManager_checkService(testbinder::kRawInstance));
        ASSERT_NE(mBinder.get(), nullptr);
        ASSERT_TRUE(AIBinder_isRemote(mBinder.get()));
        ASSERT_TRUE(AIBinder_associateClass(mBinder.get(), testbinder::rawClass()));
    }

    // The new parcel already begins with the interface token taken from the associated class. The
    // service's side checks that token before the handler sees the arguments.
    ndk::ScopedAParcel prepare() {
        ndk::ScopedAParcel in;
        EXPECT_EQ(AIBinder_prepareTransaction(mBinder.get(), in.getR()), STATUS_OK);
        return in;
    }

    // AIBinder_transact takes over the request parcel even when it fails, so in is passed by value
    // and callers move theirs in. Flags of 0 make the call wait for its reply.
    binder_status_t call(RawCode code, ndk::ScopedAParcel in, ndk::ScopedAParcel* out) {
        return AIBinder_transact(mBinder.get(), code, in.getR(), out->getR(), 0);
    }

    // Members are destroyed in reverse order, so mBinder is released before the service object
    // goes away.
    testbinder::ServiceProcess mService{"raw"};
    ndk::SpAIBinder mBinder;
};

TEST_F(TransactTest, EveryParcelTypeRoundTripsAcrossProcesses) {
    ndk::ScopedAParcel in = prepare();
    const std::string text = "vendor.display.output \xc3\xa9";
    const std::vector<int32_t> ints{INT32_MIN, -1, 0, 1, INT32_MAX};
    const std::vector<int64_t> longs{INT64_MIN, 0, INT64_MAX};
    // Five bytes are not a multiple of four, so the null array written after them is found only if
    // both sides agree on the padding.
    const std::vector<int8_t> bytes{-128, 0, 1, 127, 5};
    ASSERT_EQ(AParcel_writeBool(in.get(), true), STATUS_OK);
    ASSERT_EQ(AParcel_writeInt32(in.get(), -123456), STATUS_OK);
    ASSERT_EQ(AParcel_writeUint32(in.get(), 0xfedcba98u), STATUS_OK);
    // This value needs more than 32 bits, so losing the upper half would show.
    ASSERT_EQ(AParcel_writeInt64(in.get(), -(int64_t{1} << 40)), STATUS_OK);
    ASSERT_EQ(AParcel_writeUint64(in.get(), ~uint64_t{0}), STATUS_OK);
    ASSERT_EQ(AParcel_writeFloat(in.get(), 1.5f), STATUS_OK);
    ASSERT_EQ(AParcel_writeDouble(in.get(), -2.25), STATUS_OK);
    ASSERT_EQ(AParcel_writeChar(in.get(), u'\u00e9'), STATUS_OK);
    ASSERT_EQ(AParcel_writeByte(in.get(), -7), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeString(in.get(), text), STATUS_OK);
    // The service answers STATUS_BAD_VALUE unless this string and the array at the end arrive as
    // nulls, so neither may be replaced by an empty value.
    ASSERT_EQ(AParcel_writeString(in.get(), nullptr, -1), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(in.get(), ints), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(in.get(), longs), STATUS_OK);
    ASSERT_EQ(ndk::AParcel_writeVector(in.get(), bytes), STATUS_OK);
    ASSERT_EQ(AParcel_writeInt32Array(in.get(), nullptr, -1), STATUS_OK);

    ndk::ScopedAParcel out;
    ASSERT_EQ(call(testbinder::kEcho, std::move(in), &out), STATUS_OK);
    bool b = false;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    char16_t c = 0;
    int8_t y = 0;
    std::string s;
    std::vector<int32_t> ints2;
    std::vector<int64_t> longs2;
    std::vector<int8_t> bytes2;
    EXPECT_EQ(AParcel_readBool(out.get(), &b), STATUS_OK);
    EXPECT_EQ(AParcel_readInt32(out.get(), &i32), STATUS_OK);
    EXPECT_EQ(AParcel_readUint32(out.get(), &u32), STATUS_OK);
    EXPECT_EQ(AParcel_readInt64(out.get(), &i64), STATUS_OK);
    EXPECT_EQ(AParcel_readUint64(out.get(), &u64), STATUS_OK);
    EXPECT_EQ(AParcel_readFloat(out.get(), &f), STATUS_OK);
    EXPECT_EQ(AParcel_readDouble(out.get(), &d), STATUS_OK);
    EXPECT_EQ(AParcel_readChar(out.get(), &c), STATUS_OK);
    EXPECT_EQ(AParcel_readByte(out.get(), &y), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readString(out.get(), &s), STATUS_OK);
    // A null string and a null array do not fit std::string/std::vector.
    EXPECT_EQ(ndk::AParcel_readString(out.get(), &s), STATUS_UNEXPECTED_NULL);
    // Checked after the refused null read into the same variable, so it also shows that the
    // failure left the earlier text in place. The comparison of ints2 below does the same for the
    // vector.
    EXPECT_EQ(s, text);
    EXPECT_EQ(ndk::AParcel_readVector(out.get(), &ints2), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(out.get(), &longs2), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(out.get(), &bytes2), STATUS_OK);
    EXPECT_EQ(ndk::AParcel_readVector(out.get(), &ints2), STATUS_UNEXPECTED_NULL);
    EXPECT_TRUE(b);
    EXPECT_EQ(i32, -123456);
    EXPECT_EQ(u32, 0xfedcba98u);
    EXPECT_EQ(i64, -(int64_t{1} << 40));
    EXPECT_EQ(u64, ~uint64_t{0});
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    EXPECT_EQ(c, u'\u00e9');
    EXPECT_EQ(y, -7);
    EXPECT_EQ(ints2, ints);
    EXPECT_EQ(longs2, longs);
    EXPECT_EQ(bytes2, bytes);
}

TEST_F(TransactTest, FileDescriptorsCrossProcessesBothWays) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ndk::ScopedFileDescriptor readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    ASSERT_EQ(write(writeEnd.get(), "request", 7), 7);
    // Closes the write end here. The seven bytes stay in the pipe for the service to read.
    writeEnd.set(-1);

    ndk::ScopedAParcel in = prepare();
    ASSERT_EQ(ndk::AParcel_writeRequiredParcelFileDescriptor(in.get(), readEnd), STATUS_OK);
    ndk::ScopedAParcel out;
    ASSERT_EQ(call(testbinder::kReadFd, std::move(in), &out), STATUS_OK);
    std::vector<int8_t> seen;
    ASSERT_EQ(ndk::AParcel_readVector(out.get(), &seen), STATUS_OK);
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "request");
    ndk::ScopedFileDescriptor replyFd;
    ASSERT_EQ(ndk::AParcel_readRequiredParcelFileDescriptor(out.get(), &replyFd), STATUS_OK);
    char buffer[8] = {};
    // The buffer has room for eight bytes, so a count of 5 also shows that nothing follows
    // "reply".
    ASSERT_EQ(read(replyFd.get(), buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "reply");
}

TEST_F(TransactTest, TransactionsOverTheLimitFailAndTheServerKeepsServing) {
    struct Case {
        size_t requestPadding;
        int32_t replyBytes;
        binder_status_t expected;
    };
    const size_t limit = size_t{1024} * 1024;  // binder's per-transaction limit
    // The limit is 1048576 bytes. A padding of limit - 4096 leaves 4096 bytes for the token, the
    // count and the array length, while limit + 1 is too large by itself. On the way back, limit -
    // 64 leaves room for the length word; a reply of limit bytes fits only without that word and
    // so fails.
    const Case cases[] = {
            {limit - 4096, 16, STATUS_OK},
            {limit + 1, 16, STATUS_FAILED_TRANSACTION},
            {0, static_cast<int32_t>(limit - 64), STATUS_OK},
            {0, static_cast<int32_t>(limit), STATUS_FAILED_TRANSACTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requestPadding) + "/" + std::to_string(c.replyBytes));
        ndk::ScopedAParcel in = prepare();
        // The count goes first because it is all the service reads; the padding behind it only
        // makes the request larger.
        ASSERT_EQ(AParcel_writeInt32(in.get(), c.replyBytes), STATUS_OK);
        std::vector<int8_t> padding(c.requestPadding);
        if (!padding.empty()) {
            ASSERT_EQ(ndk::AParcel_writeVector(in.get(), padding), STATUS_OK);
        }
        ndk::ScopedAParcel out;
        ASSERT_EQ(call(testbinder::kBigReply, std::move(in), &out), c.expected);
        // A failed call brings back no array to read.
        if (c.expected != STATUS_OK) continue;
        std::vector<int8_t> reply;
        ASSERT_EQ(ndk::AParcel_readVector(out.get(), &reply), STATUS_OK);
        EXPECT_EQ(reply.size(), static_cast<size_t>(c.replyBytes));
    }
    // The same binder still answers, so neither the oversized request nor the oversized reply
    // ended the server.
    EXPECT_EQ(AIBinder_ping(mBinder.get()), STATUS_OK);
}

TEST_F(TransactTest, MalformedCallsGetThePlatformAnswers) {
    {
        // A code the service does not know.
        ndk::ScopedAParcel out;
        // 77 lies within the user range, so it reaches the service and ends in the default branch
        // of its switch. The temporary from prepare lives until the end of the whole expression,
        // long enough for the call to take its parcel.
        EXPECT_EQ(AIBinder_transact(mBinder.get(), 77, prepare().getR(), out.getR(), 0),
                  STATUS_UNKNOWN_TRANSACTION);
        EXPECT_EQ(out.get(), nullptr);
    }
    {
        // A code outside the user range never leaves the process.
        ndk::ScopedAParcel out;
        EXPECT_EQ(AIBinder_transact(mBinder.get(), LAST_CALL_TRANSACTION + 1, prepare().getR(),
                                    out.getR(), 0),
                  STATUS_UNKNOWN_TRANSACTION);
    }
    {
        // Arguments missing from the parcel.
        ndk::ScopedAParcel out;
        // The request holds the token and nothing else, so the service's read of its int32 fails
        // and that status comes back unchanged.
        EXPECT_EQ(call(testbinder::kEchoInt, prepare(), &out), STATUS_NOT_ENOUGH_DATA);
    }
    {
        // Another interface's token.
        ndk::ScopedAParcel in(AParcel_create());
        // Built by hand in place of prepare, with a foreign descriptor where the token belongs. A
        // valid int32 follows, so the token is the only thing wrong.
        ASSERT_EQ(ndk::AParcel_writeString(in.get(), std::string("test.binder.IOther")), STATUS_OK);
        ASSERT_EQ(AParcel_writeInt32(in.get(), 1), STATUS_OK);
        ndk::ScopedAParcel out;
        EXPECT_EQ(call(testbinder::kEchoInt, std::move(in), &out), STATUS_BAD_TYPE);
    }
    {
        // Flags that do not exist.
        ndk::ScopedAParcel out;
        EXPECT_EQ(AIBinder_transact(mBinder.get(), testbinder::kEchoInt, prepare().getR(),
                                    out.getR(), 0x100),
                  STATUS_BAD_VALUE);
    }
    // After all the refusals, a well-formed call on the same binder must still work.
    ndk::ScopedAParcel in = prepare();
    ASSERT_EQ(AParcel_writeInt32(in.get(), 41), STATUS_OK);
    ndk::ScopedAParcel out;
    ASSERT_EQ(call(testbinder::kEchoInt, std::move(in), &out), STATUS_OK);
    int32_t value = 0;
    EXPECT_EQ(AParcel_readInt32(out.get(), &value), STATUS_OK);
    EXPECT_EQ(value, 41);
}

// A one-way call returns once sent, before the service has served it, and brings back nothing:
// no reply parcel content and no status of the service's.
TEST_F(TransactTest, OnewayCallReturnsAtOnceAndGetsNoReply) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ndk::ScopedFileDescriptor readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    ndk::ScopedAParcel in = prepare();
    ASSERT_EQ(ndk::AParcel_writeRequiredParcelFileDescriptor(in.get(), readEnd), STATUS_OK);

    // Atomic because this thread polls it while the caller thread sets it. status needs no such
    // care, as it is read only after the join.
    std::atomic<bool> returned{false};
    binder_status_t status = STATUS_UNKNOWN_ERROR;
    ndk::ScopedAParcel out;
    // The call runs on its own thread so that one which wrongly waits for its reply shows up as a
    // failed expectation and does not hang the test.
    std::thread caller([&] {
        status = AIBinder_transact(mBinder.get(), testbinder::kAwaitByte, in.getR(), out.getR(),
                                   FLAG_ONEWAY);
        returned = true;
    });
    // The service waits for this byte: a call that waited for its reply would still be waiting.
    const bool returnedFirst =
            testsupport::waitUntil([&] { return returned.load(); }, std::chrono::seconds(5));
    // Sent before the join whether or not the call has returned, since a waiting call could not
    // finish without it.
    ASSERT_EQ(write(writeEnd.get(), "x", 1), 1);
    caller.join();
    EXPECT_TRUE(returnedFirst);
    EXPECT_EQ(status, STATUS_OK);
    // A one-way call still fills in a reply parcel, but an empty one.
    ASSERT_NE(out.get(), nullptr);
    EXPECT_EQ(AParcel_getDataSize(out.get()), 0);

    // Arguments missing: a two-way call learns of it, a one-way call cannot.
    ndk::ScopedAParcel failedOut;
    // The service fails this call with STATUS_NOT_ENOUGH_DATA, as the two-way version in the test
    // of malformed calls shows; here only the sending is reported.
    EXPECT_EQ(AIBinder_transact(mBinder.get(), testbinder::kEchoInt, prepare().getR(),
                                failedOut.getR(), FLAG_ONEWAY),
              STATUS_OK);

    // The next two-way call gets its own answer, not one left over from the one-way calls.
    ndk::ScopedAParcel echoIn = prepare();
    ASSERT_EQ(AParcel_writeInt32(echoIn.get(), 41), STATUS_OK);
    ndk::ScopedAParcel echoOut;
    ASSERT_EQ(call(testbinder::kEchoInt, std::move(echoIn), &echoOut), STATUS_OK);
    int32_t value = 0;
    EXPECT_EQ(AParcel_readInt32(echoOut.get(), &value), STATUS_OK);
    EXPECT_EQ(value, 41);
}

// Global because the death callback captures nothing and is linked with a null cookie, so it has
// no other way to reach a counter.
std::atomic<int> gDeaths{0};

TEST_F(TransactTest, DeadServerGivesDeadObjectAndTellsTheRecipient) {
    ndk::ScopedAIBinder_DeathRecipient recipient(
            AIBinder_DeathRecipient_new([](void*) { gDeaths++; }));
    ASSERT_EQ(AIBinder_linkToDeath(mBinder.get(), recipient.get(), nullptr), STATUS_OK);
    gDeaths = 0;
    ndk::ScopedAParcel out;
    EXPECT_EQ(call(testbinder::kDie, prepare(), &out), STATUS_DEAD_OBJECT);
    // Nothing waits here, so the recipient must already have been told by the time the failed call
    // returns.
    EXPECT_EQ(gDeaths.load(), 1);
    EXPECT_FALSE(AIBinder_isAlive(mBinder.get()));
    EXPECT_EQ(AIBinder_ping(mBinder.get()), STATUS_DEAD_OBJECT);
    EXPECT_EQ(call(testbinder::kEchoInt, prepare(), &out), STATUS_DEAD_OBJECT);
    // Further calls on the dead binder must not report the death a second time.
    EXPECT_EQ(gDeaths.load(), 1);
}

TEST_F(TransactTest, ALiveRemoteObjectIsOneBinderAndItsSuccessorAnother) {
    ndk::SpAIBinder again(AServiceManager_getService(testbinder::kRawInstance));
    // Compares addresses: as long as a binder for the remote object is held, each lookup must give
    // that same AIBinder and not a second proxy.
    EXPECT_EQ(again.get(), mBinder.get());
    ndk::SpAIBinder checked(AServiceManager_checkService(testbinder::kRawInstance));
    EXPECT_EQ(checked.get(), mBinder.get());
    AIBinder_Weak* weak = AIBinder_Weak_new(mBinder.get());
    // Promotion gives a strong reference of its own, which is why the weak one can be deleted
    // before the result is used.
    ndk::SpAIBinder promoted(AIBinder_Weak_promote(weak));
    AIBinder_Weak_delete(weak);
    EXPECT_EQ(promoted.get(), mBinder.get());

    ASSERT_TRUE(mService.child().kill(SIGKILL));
    // The old owner must be gone before the successor tries to register the same name in the same
    // directories.
    ASSERT_TRUE(mService.child().waitForExit());
    testsupport::ChildProcess successor(BINDER_TEST_SERVICE, {"raw"}, mService.dirs().environment());
    ASSERT_TRUE(testsupport::waitUntil(
            [&] { return successor.stdoutText().find("ready") != std::string::npos; }));
    ndk::SpAIBinder next(AServiceManager_checkService(testbinder::kRawInstance));
    ASSERT_NE(next.get(), nullptr);
    // mBinder still holds the old proxy, so its address cannot have been reused, and different
    // pointers really mean different objects.
    EXPECT_NE(next.get(), mBinder.get());
    EXPECT_EQ(AIBinder_ping(next.get()), STATUS_OK);
    // The old binder stays dead; it is not redirected to the new owner of its name.
    EXPECT_EQ(AIBinder_ping(mBinder.get()), STATUS_DEAD_OBJECT);
    ndk::SpAIBinder nextAgain(AServiceManager_checkService(testbinder::kRawInstance));
    EXPECT_EQ(nextAgain.get(), next.get());
}

TEST_F(TransactTest, InvalidInstanceNamesAreRefused) {
    ndk::SpAIBinder mine(AIBinder_new(testbinder::rawClass(), nullptr));
    // The names cover the empty string, one of 128 characters, and a blank, a semicolon and a
    // newline as forbidden characters.
    const std::string names[] = {"", std::string(128, 'a'), "bad name", "semi;colon", "x\n"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AServiceManager_addService(mine.get(), name.c_str()), EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(AServiceManager_checkService(name.c_str()), nullptr);
    }
    // The name is acceptable here, so the null binder is what gets refused, with a status and not
    // an exception code.
    EXPECT_EQ(AServiceManager_addService(nullptr, "test.binder.null"), STATUS_UNEXPECTED_NULL);
}

TEST_F(TransactTest, CallerIdentityIsTheCallingProcess) {
    // This thread is not serving an incoming call, so the caller's identity falls back to the
    // process itself.
    EXPECT_EQ(AIBinder_getCallingPid(), getpid());
    EXPECT_EQ(AIBinder_getCallingUid(), getuid());
}

// Last: it leaves this process holding the raw service's name.
TEST_F(TransactTest, LiveNameIsRefusedAndAKilledOwnersNameIsTakenOver) {
    ndk::SpAIBinder mine(AIBinder_new(testbinder::rawClass(), nullptr));
    // The server is still running and holds the name, so a second owner is turned away.
    EXPECT_EQ(AServiceManager_addService(mine.get(), testbinder::kRawInstance),
              STATUS_ALREADY_EXISTS);
    // Only an object living in this process can be registered by it, and mBinder stands for one in
    // the server.
    EXPECT_EQ(AServiceManager_addService(mBinder.get(), "test.binder.remote"),
              STATUS_INVALID_OPERATION);

    ASSERT_TRUE(mService.child().kill(SIGKILL));
    ASSERT_TRUE(mService.child().waitForExit());
    // The same call that was refused above succeeds once the owner has exited, with no cleanup by
    // the test in between.
    EXPECT_EQ(AServiceManager_addService(mine.get(), testbinder::kRawInstance), STATUS_OK);
    // Inside this process the registered object itself is handed out.
    ndk::SpAIBinder local(AServiceManager_checkService(testbinder::kRawInstance));
    EXPECT_EQ(local.get(), mine.get());
}

}  // namespace
