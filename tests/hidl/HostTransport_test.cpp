// How calls behave between processes: callbacks, descriptors, whole byte strings, concurrency,
// a dying server, the IBase methods and malformed requests.
#include <gtest/gtest.h>
#include <hidl/HidlHostCodec.h>
#include <hidl/HidlHostProxy.h>
#include <hostipc/Client.h>
#include <hostipc/Message.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>
#include <vendor/display/config/1.0/IHwDisplayConfig.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FakeDisplayConfig.h"
#include "RemoteFixture.h"
#include "WaitUntil.h"

namespace hidltest {
namespace {

using namespace ::vendor::display::config::V1_0;
using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::details::HostReader;
using ::android::hardware::details::hostWrite;
using ::android::hardware::details::HostWriter;
using ::android::hidl::base::V1_0::DebugInfo;
using ::android::hidl::base::V1_0::IBase;

// The registered name of the service: interface descriptor, slash, instance. The malformed-request
// test uses it to open a connection of its own beside mConfig.
constexpr char kInstance[] = "vendor.display.config@1.0::IDisplayConfig/default";

// Adds nothing to RemoteFixture, which supplies startServer, mConfig and mServer. A test calls
// startServer first and stops if that fails, because the other two are used without a check.
class HostTransportTest : public RemoteFixture {};

TEST_F(HostTransportTest, CallbackRunsOnceOnTheCallingThreadBeforeTheCallReturns) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    std::vector<std::thread::id> threads;
    // Records one thread id per run, so the size counts the runs and the element names the thread.
    // Capturing a local by reference relies on the promise under test: the callback is done when
    // the call returns.
    Return<void> ret = mConfig->getActiveMode(
            1, [&](int32_t, uint32_t) { threads.push_back(std::this_thread::get_id()); });
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_TRUE(ret.isOk());
}

TEST_F(HostTransportTest, ServerThatSkipsOrRepeatsItsCallbackNeverReachesTheClientTwice) {
    ASSERT_NO_FATAL_FAILURE(startServer({"--broken-callbacks"}));
    int activeModeCalls = 0;
    // The server has no results to send when its implementation never supplies them. The client
    // must see a failed Return, not a success whose callback silently did not run.
    Return<void> skipped = mConfig->getActiveMode(1, [&](int32_t, uint32_t) { ++activeModeCalls; });
    EXPECT_FALSE(skipped.isOk());
    EXPECT_EQ(activeModeCalls, 0);

    std::vector<int32_t> errors;
    Return<void> repeated =
            mConfig->getSNRInfo(2, [&](int32_t error, const SNRInfo&) { errors.push_back(error); });
    EXPECT_TRUE(repeated.isOk());
    // One element means the client's callback ran once although the server's ran twice. The
    // repetition does not turn the call into a failure.
    EXPECT_EQ(errors, std::vector<int32_t>{-2});
}

// The file holds a known number and the fake answers with the number it reads through the received
// descriptor, so a matching answer proves that the descriptor works in the other process.
TEST_F(HostTransportTest, HandleDescriptorIsUsableInTheServerAndStaysOwnedByTheCaller) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    const int fd = memfd_create("eink-buffer", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int32_t content = 0x12345678;
    // pwrite leaves the file offset at 0. Duplicated descriptors share one offset, so after a
    // plain write a sequential read in the server would start behind the content.
    ASSERT_EQ(pwrite(fd, &content, sizeof(content), 0), static_cast<ssize_t>(sizeof(content)));
    native_handle_t* handle = native_handle_create(1, 0);
    ASSERT_NE(handle, nullptr);
    handle->data[0] = fd;
    {
        hidl_handle buffer;
        // buffer now owns fd and closes it at the end of the block, so there is no separate close.
        buffer.setTo(handle, true);
        Return<int32_t> ret = mConfig->setEinkBufferFd(buffer);
        ASSERT_TRUE(ret.isOk()) << ret.description();
        EXPECT_EQ(static_cast<int32_t>(ret), content);
        // Reading again through the caller's own descriptor shows that sending the handle did not
        // close or give away the original.
        int32_t again = 0;
        EXPECT_EQ(pread(fd, &again, sizeof(again), 0), static_cast<ssize_t>(sizeof(again)));
        EXPECT_EQ(again, content);
    }
}

TEST_F(HostTransportTest, StringsAndListsPassWholeWithEmbeddedZeroBytes) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    hidl_string text;
    // The reference is lent to the callback, so the text is copied out in order to use it after
    // the call.
    ASSERT_TRUE(mConfig->dumpDebugInfo([&](const hidl_string& t) { text = t; }).isOk());
    // kDumpText has 10 bytes with zeros at index 4 and 9. Going by c_str() without the size would
    // see just "dump".
    EXPECT_EQ(text.size(), kDumpText.size());
    EXPECT_EQ(std::string(text.c_str(), text.size()), kDumpText);

    hidl_vec<uint32_t> modes;
    ASSERT_TRUE(
            mConfig->getSupportedModes(0, [&](const hidl_vec<uint32_t>& m) { modes = m; }).isOk());
    // The zeros before and after 0xffffffff show that an element of zero neither ends nor shortens
    // the list.
    EXPECT_EQ(modes, (hidl_vec<uint32_t>{0, 0, 0xffffffffu, 0}));

    // The other direction: options with zero bytes written back by the fake through fd.
    int pipeFds[2];
    // The fake writes the options into this pipe, so the test can see the exact bytes that arrived
    // in the server.
    ASSERT_EQ(pipe(pipeFds), 0);
    native_handle_t* handle = native_handle_create(1, 0);
    ASSERT_NE(handle, nullptr);
    handle->data[0] = pipeFds[1];
    hidl_handle writeEnd;
    writeEnd.setTo(handle, true);
    const std::string first("a\0b", 3);
    const std::string second("\0\0", 2);
    ASSERT_TRUE(mConfig->debug(writeEnd, {hidl_string(first), hidl_string(second)}).isOk());
    // Closes this process's write end. read returns 0 only after all copies of the write end are
    // closed, so without this line the loop below would block forever.
    writeEnd.setTo(nullptr);
    std::string received;
    char buffer[64];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) received.append(buffer, n);
    close(pipeFds[0]);
    // Six bytes in total: three of first, the separator, and two zeros of second.
    EXPECT_EQ(received, first + "|" + second);
}

TEST_F(HostTransportTest, OversizedRequestFailsWithoutHurtingLaterCalls) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Two strings of 600 KiB exceed the transport's per-call limit together.
    std::vector<hidl_string> options(2, hidl_string(std::string(600 * 1024, 'x')));
    // The request is refused as a whole and surfaces as a failed Return; the test does not insist
    // on a particular error.
    Return<void> ret = mConfig->debug(hidl_handle(), options);
    EXPECT_FALSE(ret.isOk());
    // A normal call through the same proxy must still work, so the refused request may not leave
    // the connection broken or out of step. The 1 at the end of 330001 is the argument that was
    // sent.
    Return<int32_t> after = mConfig->setEinkMode(1);
    ASSERT_TRUE(after.isOk());
    EXPECT_EQ(static_cast<int32_t>(after), 330001);
}

// With a barrier of 4, getMaxLuminance waits until four calls are inside it together and reports
// how many met. The wait is bounded, so a server that handles calls one after another fails the
// test instead of hanging it.
TEST_F(HostTransportTest, ServerWithNThreadsServesNCallsAtOnce) {
    constexpr int kThreads = 4;
    ASSERT_NO_FATAL_FAILURE(startServer(
            {"--threads", std::to_string(kThreads), "--barrier", std::to_string(kThreads)}));
    // Sized before the threads start, so no thread makes it reallocate. Each caller writes its own
    // element and the values are read after the joins, which makes a lock unnecessary.
    std::vector<int32_t> seen(kThreads, 0);
    std::vector<std::thread> callers;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value because the loop goes on changing it; the other locals are
        // captured by reference and outlive the threads, which are joined below.
        callers.emplace_back([&, i] {
            Return<int32_t> ret = mConfig->getMaxLuminance(0);
            // A failed call is stored as 0, which cannot equal kThreads, so it fails the check in
            // the main thread.
            seen[i] = ret.isOk() ? static_cast<int32_t>(ret) : 0;
        });
    }
    for (std::thread& t : callers) t.join();
    for (int32_t value : seen) EXPECT_EQ(value, kThreads);
}

TEST_F(HostTransportTest, CallAfterTheServerWasKilledFailsAsDeadObject) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Shows that the connection worked before, so the later failures come from the kill and not
    // from the setup.
    ASSERT_TRUE(mConfig->ping().isOk());
    ASSERT_TRUE(mServer->kill(SIGKILL));
    // Waiting for the exit removes a race: a call sent straight after the signal could otherwise
    // still meet a living server.
    ASSERT_TRUE(mServer->waitForExit().has_value());
    Return<int32_t> ret = mConfig->setEinkMode(1);
    EXPECT_FALSE(ret.isOk());
    EXPECT_TRUE(ret.isDeadObject()) << ret.description();
    // Without a server there are no results, so running the callback at all counts as a failure.
    Return<void> cb = mConfig->getActiveMode(0, [](int32_t, uint32_t) { ADD_FAILURE(); });
    EXPECT_FALSE(cb.isOk());
    EXPECT_TRUE(cb.isDeadObject());
}

// Keeps what the last death notice said and how many there were, so a test can wait for a notice
// and then inspect it.
class RecordingRecipient : public hidl_death_recipient {
  public:
    void serviceDied(uint64_t cookie, const wp<IBase>& who) override {
        mWho = who;
        mCookie = cookie;
        // Incremented last, as the signal that the other two fields are set. mWho is not atomic,
        // so a test should read it only after it has seen mCalls above 0.
        mCalls.fetch_add(1);
    }
    std::atomic<int> mCalls{0};
    std::atomic<uint64_t> mCookie{0};
    wp<IBase> mWho;
};

// Links two recipients, unlinks one and kills the server. The linked one must hear of it once,
// with its own cookie and the proxy it was linked through; the other must hear nothing.
TEST_F(HostTransportTest, LinkedRecipientHearsOfTheServersDeath) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    sp<RecordingRecipient> recipient(new RecordingRecipient);
    sp<RecordingRecipient> unlinked(new RecordingRecipient);
    ASSERT_TRUE(static_cast<bool>(mConfig->linkToDeath(recipient, 42)));
    ASSERT_TRUE(static_cast<bool>(mConfig->linkToDeath(unlinked, 7)));
    ASSERT_TRUE(static_cast<bool>(mConfig->unlinkToDeath(unlinked)));
    // A second unlink finds no link to remove and answers false, which is a normal result and not
    // a failed call.
    EXPECT_FALSE(static_cast<bool>(mConfig->unlinkToDeath(unlinked)));
    ASSERT_TRUE(mServer->kill(SIGKILL));
    // The notice comes some time after the kill, so the test polls for it instead of checking at
    // once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return recipient->mCalls.load() > 0; }));
    EXPECT_EQ(recipient->mCalls.load(), 1);
    EXPECT_EQ(recipient->mCookie.load(), 42u);
    // promote gives a strong pointer, or null once the object is gone. The cast to IBase* makes
    // both sides pointers to the same base type before their addresses are compared.
    EXPECT_EQ(recipient->mWho.promote().get(), static_cast<IBase*>(mConfig.get()));
    EXPECT_EQ(unlinked->mCalls.load(), 0);
}

// Built in one block, as an allocator reuses a freed one: a new recipient has the address of the
// one dropped before it.
class ReusedRecipient : public RecordingRecipient {
  public:
    // Hands out the same address for each allocation, so at most one object may exist at a time; a
    // second one would be built over the first.
    static void* operator new(size_t) { return sBlock; }
    // The block is static, so there is nothing to release. The destructor has already run by now,
    // which leaves the block ready for the next object.
    static void operator delete(void*) {}

  private:
    // A plain byte array may start at any address, so it is aligned for any ordinary object.
    alignas(std::max_align_t) static unsigned char sBlock[256];
};
alignas(std::max_align_t) unsigned char ReusedRecipient::sBlock[256];
// operator new ignores the requested size, so this check is what keeps a larger object from
// running past the block.
static_assert(sizeof(ReusedRecipient) <= 256);

TEST_F(HostTransportTest, UnlinkRemovesThatRecipientNotADroppedOneAtTheSameAddress) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    {
        // Linked with cookie 1 and then dropped without an unlink, which leaves the block free for
        // the next recipient.
        sp<ReusedRecipient> dropped(new ReusedRecipient);
        ASSERT_TRUE(static_cast<bool>(mConfig->linkToDeath(dropped, 1)));
    }
    // Gets the address that dropped had. An unlink that compared bare addresses could remove the
    // link with cookie 1 and leave this one's, cookie 2, in place.
    sp<ReusedRecipient> unlinked(new ReusedRecipient);
    ASSERT_TRUE(static_cast<bool>(mConfig->linkToDeath(unlinked, 2)));
    ASSERT_TRUE(static_cast<bool>(mConfig->unlinkToDeath(unlinked)));
    // Linked last, so told last: once it has heard, every other recipient would have too.
    sp<RecordingRecipient> last(new RecordingRecipient);
    ASSERT_TRUE(static_cast<bool>(mConfig->linkToDeath(last, 3)));
    ASSERT_TRUE(mServer->kill(SIGKILL));
    ASSERT_TRUE(testsupport::waitUntil([&] { return last->mCalls.load() > 0; }));
    // A nonzero count would mean the unlink had answered true but removed the wrong link.
    EXPECT_EQ(unlinked->mCalls.load(), 0);
    EXPECT_EQ(last->mCookie.load(), 3u);
}

TEST_F(HostTransportTest, IBaseMethodsAnswerForTheServedObject) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    std::vector<std::string> chain;
    ASSERT_TRUE(mConfig->interfaceChain([&](const hidl_vec<hidl_string>& c) {
                           for (const auto& s : c) chain.push_back(s);
                       })
                        .isOk());
    // The chain runs from the most derived interface to the base, and its order is part of the
    // comparison.
    EXPECT_EQ(chain, (std::vector<std::string>{IDisplayConfig::descriptor, IBase::descriptor}));

    std::string descriptor;
    ASSERT_TRUE(mConfig->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; }).isOk());
    EXPECT_EQ(descriptor, IDisplayConfig::descriptor);

    DebugInfo info;
    ASSERT_TRUE(mConfig->getDebugInfo([&](const DebugInfo& i) { info = i; }).isOk());
    // Matching the child's process id shows that the server answered and not the proxy in this
    // process.
    EXPECT_EQ(info.pid, mServer->pid());

    hidl_vec<hidl_array<uint8_t, 32>> remoteHashes;
    ASSERT_TRUE(mConfig->getHashChain([&](const auto& h) { remoteHashes = h; }).isOk());
    // A second fake, called directly in this process, supplies the expected hashes, so the test
    // does not have to spell out their bytes.
    sp<IDisplayConfig> local(new FakeDisplayConfig);
    hidl_vec<hidl_array<uint8_t, 32>> localHashes;
    ASSERT_TRUE(local->getHashChain([&](const auto& h) { localHashes = h; }).isOk());
    EXPECT_EQ(remoteHashes, localHashes);
    ASSERT_EQ(remoteHashes.size(), 2u);
    // Equality alone would also hold if both sides left the hash at its default, so that case is
    // excluded separately.
    EXPECT_NE(remoteHashes[0], (hidl_array<uint8_t, 32>()));

    EXPECT_TRUE(mConfig->ping().isOk());
    EXPECT_TRUE(mConfig->setHALInstrumentation().isOk());
    EXPECT_TRUE(mConfig->notifySyspropsChanged().isOk());
}

// Builds a request by hand, which allows forms the generated proxy does not send. A null token or
// an empty body leaves that part out; otherwise the token comes first, followed by the arguments.
hostipc::Message request(uint32_t code, const char* token,
                         const std::function<void(HostWriter&)>& body) {
    HostWriter w;
    if (token) w.writeInterfaceToken(token);
    if (body) body(w);
    hostipc::Message m;
    m.code = code;
    w.moveTo(&m);
    return m;
}

// Sends each bad request over one raw connection and compares the status in the reply, then makes
// a normal call to show that the server is still working.
TEST_F(HostTransportTest, MalformedRequestsAreRefusedAndTheServerKeepsServing) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    const auto code = [](IHwDisplayConfigCode c) { return static_cast<uint32_t>(c); };
    struct Case {
        const char* what;
        hostipc::Message message;
        int32_t status;
    };
    std::vector<Case> cases;
    // Method and argument are valid but the token names another interface, so the refusal comes
    // from the token check.
    cases.push_back({"wrong token",
                     request(code(IHwDisplayConfigCode::setEinkMode), "x.y@1.0::IZ",
                             [](HostWriter& w) { w.writeInt32(1); }),
                     ::android::BAD_TYPE});
    // The payload is completely empty, so reading the token already runs out of data.
    cases.push_back({"no token", request(code(IHwDisplayConfigCode::setEinkMode), nullptr, nullptr),
                     ::android::NOT_ENOUGH_DATA});
    // The interface has 37 methods and HIDL numbers them from 1, so 38 is the first code beyond
    // them.
    cases.push_back({"unknown code", request(38, IDisplayConfig::descriptor, nullptr),
                     ::android::UNKNOWN_TRANSACTION});
    // setDisplayArgs takes four int32 values and receives one.
    cases.push_back({"missing argument",
                     request(code(IHwDisplayConfigCode::setDisplayArgs), IDisplayConfig::descriptor,
                             [](HostWriter& w) { w.writeInt32(1); }),
                     ::android::NOT_ENOUGH_DATA});
    cases.push_back({"struct cut short",
                     request(code(IHwDisplayConfigCode::setScreenMargin), IDisplayConfig::descriptor,
                             [](HostWriter& w) {
                                 // The display, followed by two of the four margin fields.
                                 w.writeInt32(0);
                                 w.writeInt32(1);
                                 w.writeInt32(2);
                             }),
                     ::android::NOT_ENOUGH_DATA});
    cases.push_back({"handle claiming descriptors it lacks",
                     request(code(IHwDisplayConfigCode::setEinkBufferFd), IDisplayConfig::descriptor,
                             [](HostWriter& w) {
                                 // A handle begins with its descriptor count and its int count.
                                 // This one claims 3 descriptors while the message carries none.
                                 w.writeInt32(3);
                                 w.writeInt32(0);
                             }),
                     ::android::BAD_VALUE});
    cases.push_back({"handle with a huge int count",
                     request(code(IHwDisplayConfigCode::setEinkBufferFd), IDisplayConfig::descriptor,
                             [](HostWriter& w) {
                                 w.writeInt32(0);
                                 // So many ints of 4 bytes each would need nearly 8 GiB, a size
                                 // that also overflows 32-bit arithmetic. The count has to be
                                 // refused before it is used to compute a size.
                                 w.writeInt32(0x7fffffff);
                             }),
                     ::android::BAD_VALUE});
    cases.push_back({"list longer than the message",
                     request(::android::hardware::details::kHidlDebugTransaction, IBase::descriptor,
                             [](HostWriter& w) {
                                 // The -1 fills the handle argument without an int count after it,
                                 // so the next word is read as the list's length. debug belongs to
                                 // IBase, hence that token.
                                 w.writeInt32(-1);
                                 w.writeUint32(0xffffffffu);
                             }),
                     ::android::BAD_VALUE});
    cases.push_back({"string longer than the message",
                     request(::android::hardware::details::kHidlDebugTransaction, IBase::descriptor,
                             [](HostWriter& w) {
                                 w.writeInt32(-1);
                                 // A list of one string has a believable count, so the reader goes
                                 // on to the string, whose claimed length of 1 GiB must then be
                                 // refused.
                                 w.writeUint32(1);
                                 w.writeUint32(1u << 30);
                             }),
                     ::android::BAD_VALUE});

    // One client serves all the cases, so each refusal must also leave the connection usable for
    // the next request.
    std::shared_ptr<hostipc::Client> client = hostipc::Client::connect(kInstance);
    ASSERT_NE(client, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hostipc::Message reply;
        // transact answers OK because a reply arrived; the refusal itself is carried in the status
        // of that reply.
        ASSERT_EQ(client->transact(c.message, &reply), ::android::OK);
        EXPECT_EQ(reply.status, c.status);
    }
    Return<int32_t> ret = mConfig->setEinkMode(2);
    ASSERT_TRUE(ret.isOk());
    EXPECT_EQ(static_cast<int32_t>(ret), 330002);
}

}  // namespace
}  // namespace hidltest
