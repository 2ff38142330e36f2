#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ForkedChild.h"
#include "ScopedEnv.h"
#include "ScopedHostDirs.h"
#include "WaitUntil.h"
#include "hostipc/Client.h"
#include "hostipc/Registry.h"
#include "hostipc/Server.h"
#include "hostipc/Status.h"
#include "hostipc/Wire.h"

namespace {

using hostipc::Message;
using hostipc::UniqueFd;

constexpr char kName[] = "test.ipc/echo";

// Answers a request's data followed by its code and flags, and duplicates of its descriptors.
void echo(const Message& request, Message* reply, const hostipc::CallContext&) {
    // The reply is two bytes longer than the request, which the size checks below count on. Code
    // and flags are cut to their low byte.
    reply->data = request.data;
    reply->data.push_back(static_cast<uint8_t>(request.code));
    reply->data.push_back(static_cast<uint8_t>(request.flags));
    // The request is const and keeps its descriptors, so the reply needs duplicates that it can
    // own and close.
    for (const UniqueFd& fd : request.fds) reply->fds.emplace_back(dup(fd.get()));
}

// Makes a call on a thread of its own over and over, counting those that succeed, until a call
// fails or it is destroyed.
class CallingInALoop {
  public:
    // The call runs on the new thread, so whatever it captures by reference must outlive this
    // object. Tests declare the client first and the loop after it.
    explicit CallingInALoop(std::function<bool()> call)
        : mThread([this, call = std::move(call)] {
              while (!mStop && call()) ++mCalls;
          }) {}
    ~CallingInALoop() {
        // The flag is looked at only between calls, so the join waits for the call in flight to
        // return.
        mStop = true;
        mThread.join();
    }
    int calls() const { return mCalls; }

  private:
    std::atomic<bool> mStop{false};
    std::atomic<int> mCalls{0};
    std::thread mThread;  // last: it starts once the counters exist
};

// A server with `threads` joined threads, stopped and joined when the fixture ends.
class ClientServerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(mDirs.ok()); }
    void TearDown() override { stop(); }

    // The instance is registered before the threads start, so a client can connect as soon as this
    // returns. With threads = 2 two of them sit in join on the same server.
    void start(hostipc::Handler handler, int threads = 1) {
        mServer = hostipc::Server::create();
        ASSERT_EQ(mServer->addInstance(kName, std::move(handler)), hostipc::kStatusOk);
        for (int i = 0; i < threads; ++i) mThreads.emplace_back([this] { mServer->join(); });
    }
    void stop() {
        // Lets teardown follow a test that already stopped the server, or one whose start never
        // ran.
        if (!mServer) return;
        // Shutdown has to come first, since the threads stay in join until then. The server is
        // destroyed only after the last of them has left it.
        mServer->shutdown();
        for (std::thread& t : mThreads) t.join();
        mThreads.clear();
        mServer.reset();
    }

    static Message request(uint32_t code, size_t size = 4) {
        Message m;
        m.code = code;
        // Each data byte is the code's low byte, so request(42, 3) carries 42, 42, 42 and a reply
        // can be traced to its request.
        m.data.assign(size, static_cast<uint8_t>(code));
        return m;
    }

    // One good call through a fresh client: the server still serves.
    static void expectServes() {
        auto client = hostipc::Client::connect(kName);
        ASSERT_TRUE(client);
        Message reply;
        ASSERT_EQ(client->transact(request(7), &reply), hostipc::kStatusOk);
        EXPECT_EQ(reply.status, hostipc::kStatusOk);
        // The default four bytes plus the two that echo adds, so this helper fits only a server
        // that runs echo.
        EXPECT_EQ(reply.data.size(), 6u);
    }

    // Connects without Client, so that a test decides exactly which bytes go out. Gives an empty
    // descriptor on failure. The socket path with its terminator must fit in sun_path.
    static UniqueFd rawConnect() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = hostipc::socketPath(kName);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // SOCK_SEQPACKET keeps message boundaries, so what one send passes arrives as one frame.
        UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            return UniqueFd();
        }
        return fd;
    }

    // Sends bytes as one datagram, with `descriptor` attached unless it is -1.
    static ssize_t sendRaw(int socket, const void* bytes, size_t size, int descriptor = -1) {
        // iovec has no const form; sendmsg only reads from the buffer.
        iovec iov{const_cast<void*>(bytes), size};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        // The buffer needs cmsghdr's alignment. CMSG_SPACE counts the trailing padding and sizes
        // the buffer, while CMSG_LEN below leaves it out and sizes the entry.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        if (descriptor >= 0) {
            msg.msg_control = control;
            msg.msg_controllen = sizeof(control);
            cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
            cmsg->cmsg_level = SOL_SOCKET;
            cmsg->cmsg_type = SCM_RIGHTS;
            cmsg->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(cmsg), &descriptor, sizeof(int));
        }
        // If the server has already hung up, this gives an error instead of a SIGPIPE that would
        // end the whole test run.
        return sendmsg(socket, &msg, MSG_NOSIGNAL);
    }

    // The header that announces a message with descriptors.
    static hostipc::wire::Header marker() {
        // The braces zero the remaining fields. That matters, because a marker that also carries a
        // code is refused.
        hostipc::wire::Header header{};
        header.magic = hostipc::wire::kMagic;
        header.wireFlags = hostipc::wire::kDescriptorsNext;
        return header;
    }

    testsupport::ScopedHostDirs mDirs;
    std::unique_ptr<hostipc::Server> mServer;
    // Must be empty by the time the fixture is destroyed, since destroying a joinable thread
    // terminates the process. The stop at teardown sees to that.
    std::vector<std::thread> mThreads;
};

TEST_F(ClientServerTest, RoundTripCarriesCodeFlagsDataAndDescriptors) {
    start(echo);
    int32_t status = -1;
    auto client = hostipc::Client::connect(kName, &status);
    ASSERT_TRUE(client);
    EXPECT_EQ(status, hostipc::kStatusOk);
    // Server and client live in the same process, so the peer is this process itself.
    EXPECT_EQ(client->peerPid(), getpid());

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    Message m = request(42, 3);
    m.flags = 0x10;  // a flag the transport gives no meaning (kFlagOneway would get no reply)
    m.fds.emplace_back(dup(writeEnd.get()));
    Message reply;
    ASSERT_EQ(client->transact(m, &reply), hostipc::kStatusOk);
    // Three data bytes of 42, then the code 42, then the flags 0x10.
    EXPECT_EQ(reply.data, (std::vector<uint8_t>{42, 42, 42, 42, 0x10}));
    ASSERT_EQ(reply.fds.size(), 1u);
    // dup gives copies without close-on-exec, so the flag seen here was set on the receiving side.
    EXPECT_NE(fcntl(reply.fds[0].get(), F_GETFD) & FD_CLOEXEC, 0);
    // A byte written through the returned descriptor comes out of the original pipe, which proves
    // that it refers to the same pipe and is not just some valid number.
    ASSERT_EQ(write(reply.fds[0].get(), "x", 1), 1);
    char c = 0;
    ASSERT_EQ(read(readEnd.get(), &c, 1), 1);
    EXPECT_EQ(c, 'x');
}

TEST_F(ClientServerTest, RegisteredSocketIsTheOwnersOnlyWhateverTheUmask) {
    // With a umask of 0 nothing trims the mode of a new socket file, so 0600 must be the server's
    // own doing. The umask belongs to the whole process and is put back at once; the socket exists
    // by then, since start registers it before returning.
    const mode_t saved = umask(0);
    start(echo);
    umask(saved);
    struct stat st {};
    ASSERT_EQ(lstat(hostipc::socketPath(kName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ClientServerTest, PayloadUpToTheLimitTravelsAndBeyondIsRefused) {
    start(echo);
    auto client = hostipc::Client::connect(kName);
    ASSERT_TRUE(client);
    struct Case {
        size_t size;
        int32_t transport;
        int32_t replyStatus;
    };
    // The echo adds two bytes, so a request at the limit gets a reply over it.
    const Case cases[] = {
            {hostipc::wire::kMaxInline - 2, hostipc::kStatusOk, hostipc::kStatusOk},
            {hostipc::wire::kMaxInline + 1, hostipc::kStatusOk, hostipc::kStatusOk},
            {hostipc::kMaxPayloadBytes - 2, hostipc::kStatusOk, hostipc::kStatusOk},
            {hostipc::kMaxPayloadBytes, hostipc::kStatusOk, hostipc::kStatusFailedTransaction},
            {hostipc::kMaxPayloadBytes + 1, hostipc::kStatusFailedTransaction, 0},
    };
    // The first row's reply lands exactly on kMaxInline and the third's exactly on
    // kMaxPayloadBytes. In the fourth the request is allowed but its reply is two bytes too long,
    // so the call itself succeeds and the error is in the reply's status. In the last the request
    // is refused before there is any reply.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Message reply;
        ASSERT_EQ(client->transact(request(3, c.size), &reply), c.transport);
        if (c.transport != hostipc::kStatusOk) continue;
        EXPECT_EQ(reply.status, c.replyStatus);
        if (c.replyStatus == hostipc::kStatusOk) {
            ASSERT_EQ(reply.data.size(), c.size + 2);
            // A sample from the middle: request(3, size) fills the data with 3, so another value
            // would mean the payload was damaged on the way.
            EXPECT_EQ(reply.data[c.size / 2], 3);
        }
    }
    expectServes();
}

TEST_F(ClientServerTest, MoreDescriptorsThanTheKernelCarriesAreRefused) {
    start(echo);
    auto client = hostipc::Client::connect(kName);
    ASSERT_TRUE(client);
    Message m = request(1);
    for (size_t i = 0; i < hostipc::kMaxFds; ++i) m.fds.emplace_back(open("/dev/null", O_RDONLY));
    Message reply;
    ASSERT_EQ(client->transact(m, &reply), hostipc::kStatusOk);
    EXPECT_EQ(reply.fds.size(), hostipc::kMaxFds);
    // The message still owns the descriptors of the first call, so this one brings it to kMaxFds +
    // 1.
    m.fds.emplace_back(open("/dev/null", O_RDONLY));
    EXPECT_EQ(client->transact(m, &reply), hostipc::kStatusBadValue);
    expectServes();
}

TEST_F(ClientServerTest, MissingNameIsNotFound) {
    int32_t status = 0;
    EXPECT_FALSE(hostipc::Client::connect("test.ipc/absent", &status));
    EXPECT_EQ(status, hostipc::kStatusNameNotFound);
}

TEST_F(ClientServerTest, LiveNameIsRefusedAndStaleSocketIsReplaced) {
    start(echo);
    auto other = hostipc::Server::create();
    // The name is refused to a second server and, on the next line, to the very server that holds
    // it.
    EXPECT_EQ(other->addInstance(kName, echo), hostipc::kStatusAlreadyExists);
    EXPECT_EQ(mServer->addInstance(kName, echo), hostipc::kStatusAlreadyExists);
    expectServes();

    // A socket file with nobody listening, as a killed process leaves it.
    const std::string stale = "test.ipc/stale";
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = hostipc::socketPath(stale);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // Closing a bound Unix socket does not remove its file, so the path outlives this block
        // and refuses connections. The next addInstance must tell that from a live server.
        UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET, 0));
        ASSERT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    EXPECT_EQ(other->addInstance(stale, echo), hostipc::kStatusOk);
}

TEST_F(ClientServerTest, RegistryDeeperThanAnAddressHoldsStillServes) {
    // One component of 100 characters is a legal directory name, yet with the root and the service
    // name the path outgrows sun_path. The variable is set before start so that server and client
    // work out the same path. rawConnect cannot be used here, as it copies the whole path into the
    // address.
    const std::string dir = mDirs.root() + "/" + std::string(100, 'd');
    ASSERT_EQ(setenv("HOST_SERVICE_DIR", dir.c_str(), 1), 0);
    ASSERT_GT(hostipc::socketPath(kName).size(), sizeof(sockaddr_un::sun_path));
    start(echo);
    auto client = hostipc::Client::connect(kName);
    ASSERT_TRUE(client);
    Message reply;
    ASSERT_EQ(client->transact(request(7), &reply), hostipc::kStatusOk);
    EXPECT_EQ(reply.data.size(), 6u);
}

TEST_F(ClientServerTest, NameTooLongForAnyAddressFailsClearly) {
    // Here the name alone is longer than the 108 bytes that sun_path has on Linux, so no choice of
    // directory can make it fit.
    const std::string name(120, 'n');
    auto server = hostipc::Server::create();
    EXPECT_EQ(server->addInstance(name, echo), hostipc::kStatusBadValue);
    EXPECT_FALSE(hostipc::Client::connect(name));
}

TEST_F(ClientServerTest, DeadServerGivesDeadObject) {
    start(echo);
    auto client = hostipc::Client::connect(kName);
    ASSERT_TRUE(client);
    // The client stays connected while the server goes away. Both later calls must report the
    // death, including the one made once the client knows of it.
    stop();
    Message reply;
    EXPECT_EQ(client->transact(request(1), &reply), hostipc::kStatusDeadObject);
    EXPECT_FALSE(client->isAlive());
    EXPECT_EQ(client->transact(request(1), &reply), hostipc::kStatusDeadObject);
}

// A client is bound to the server process it first reached. A new connection it opens once the
// old ones are gone must not carry its calls to another process that took the name since.
TEST_F(ClientServerTest, SuccessorUnderTheSameNameIsNotReachedOnAFreshConnection) {
    // The first server: another process that only listens under the name.
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    UniqueFd readyRead(ready[0]);
    UniqueFd readyWrite(ready[1]);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    // Ends the first server also when an assertion ends the test early.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{first};
    if (first == 0) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = hostipc::socketPath(kName);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(fd, 8) != 0 || write(ready[1], "r", 1) != 1) {
            _exit(1);
        }
        for (;;) pause();
    }
    readyWrite = UniqueFd();
    char byte = 0;
    ASSERT_EQ(read(readyRead.get(), &byte, 1), 1);
    auto client = hostipc::Client::connect(kName);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->peerPid(), first);

    // A descriptor that cannot be sent fails the call and costs the connection it was on: the
    // client is alive with no connection left.
    Message unsendable = request(1);
    unsendable.fds.emplace_back(std::numeric_limits<int>::max());
    Message reply;
    EXPECT_NE(client->transact(unsendable, &reply), hostipc::kStatusOk);
    EXPECT_TRUE(client->isAlive());

    ASSERT_EQ(kill(first, SIGKILL), 0);
    ASSERT_EQ(waitpid(first, nullptr, 0), first);
    reaper.pid = 0;
    // The successor: this process, under the name the first one left behind.
    start(echo);
    expectServes();

    EXPECT_EQ(client->transact(request(2), &reply), hostipc::kStatusDeadObject);
    EXPECT_FALSE(client->isAlive());
}

// Calls that block in the handler until released, logging when each begins and ends.
class Gate {
  public:
    void handle(const Message& request, Message* reply, const hostipc::CallContext&) {
        std::unique_lock<std::mutex> lock(mMutex);
        mLog.push_back("begin " + std::to_string(request.code));
        mChanged.notify_all();
        // Waiting gives up the mutex, so another handler thread can log its own begin meanwhile.
        // The ten second bound lets a failing test end instead of hanging.
        mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mReleased; });
        mLog.push_back("end " + std::to_string(request.code));
        reply->data = request.data;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mMutex);
        // Stays set, so a call that begins after the release logs its begin and end without
        // stopping.
        mReleased = true;
        mChanged.notify_all();
    }
    bool logged(size_t n) {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLog.size() >= n;
    }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mMutex);
        // Returns a copy, which the caller can read without holding the mutex.
        return mLog;
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mReleased = false;
    std::vector<std::string> mLog;
};

TEST_F(ClientServerTest, SingleThreadServesConcurrentCallsOneAfterTheOther) {
    Gate gate;
    start([&gate](const Message& r, Message* o, const hostipc::CallContext& c) {
        gate.handle(r, o, c);
    });
    std::atomic<bool> secondSent{false};
    std::thread first([] {
        Message reply;
        hostipc::Client::connect(kName)->transact(request(1), &reply);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate.logged(1); }));
    std::thread second([&] {
        auto client = hostipc::Client::connect(kName);
        Message reply;
        // Set just before the call, so it does not prove that the request has arrived. The
        // expected log holds either way: the only thread must finish call 1 before it can begin
        // call 2.
        secondSent = true;
        client->transact(request(2), &reply);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return secondSent.load(); }));
    gate.release();
    first.join();
    second.join();
    EXPECT_EQ(gate.log(), (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2"}));
}

TEST_F(ClientServerTest, TwoThreadsServeConcurrentCallsAtOnce) {
    Gate gate;
    start([&gate](const Message& r, Message* o,
                  const hostipc::CallContext& c) { gate.handle(r, o, c); },
          2);
    // Both threads share this one client, so the client too must let a second call out while the
    // first is still unanswered.
    auto client = hostipc::Client::connect(kName);
    std::thread first([&] {
        Message reply;
        client->transact(request(1), &reply);
    });
    std::thread second([&] {
        Message reply;
        client->transact(request(2), &reply);
    });
    // Both calls are inside the handler before either is released.
    EXPECT_TRUE(testsupport::waitUntil([&] { return gate.logged(2); }));
    gate.release();
    first.join();
    second.join();
    // Two begins and two ends. The order in which the two calls finish is left open, so only the
    // number is checked.
    EXPECT_EQ(gate.log().size(), 4u);
}

// Whether the server tells a connection that it is full and hangs up on it, within a bound,
// rather than keeping it or closing it without a word.
bool hearsServerFull(int fd) {
    pollfd state{fd, POLLIN, 0};
    if (::poll(&state, 1, 10000) != 1) return false;
    Message notice;
    if (hostipc::wire::receive(fd, &notice, false) != hostipc::wire::kReceivedServerFull) {
        return false;
    }
    char byte;
    return ::poll(&state, 1, 10000) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST_F(ClientServerTest, ConnectionsBeyondTheLimitHearTheServerIsFullWhileTheOthersAreServed) {
    testsupport::ScopedEnv limit("HOST_IPC_MAX_CONNECTIONS", "3");
    start(echo);
    auto client = hostipc::Client::connect(kName);
    ASSERT_TRUE(client);
    std::vector<UniqueFd> held;
    for (int i = 0; i < 2; ++i) held.push_back(rawConnect());
    // Taken in the order they connected: this one is the fourth.
    UniqueFd beyond = rawConnect();
    ASSERT_TRUE(beyond.ok());
    EXPECT_TRUE(hearsServerFull(beyond.get()));

    Message reply;
    EXPECT_EQ(client->transact(request(1), &reply), hostipc::kStatusOk);
    ASSERT_EQ(hostipc::wire::send(held[0].get(), request(2), -1), hostipc::kStatusOk);
    EXPECT_EQ(hostipc::wire::receive(held[0].get(), &reply), hostipc::kStatusOk);

    // One that leaves makes room for the next.
    held.pop_back();
    EXPECT_TRUE(testsupport::waitUntil([] {
        auto next = hostipc::Client::connect(kName);
        Message answer;
        return next && next->transact(request(3), &answer) == hostipc::kStatusOk;
    }));
}

// A client whose connection the full server refused is not told the server is gone: its call
// waits a while for room, gives up with STATUS_WOULD_BLOCK while none comes, and once there is,
// the same client is served, each request once.
TEST_F(ClientServerTest, ACallRefusedByAFullServerWaitsForRoomAndIsServedOnce) {
    testsupport::ScopedEnv limit("HOST_IPC_MAX_CONNECTIONS", "2");
    std::atomic<int> served{0};
    start([&served](const Message& r, Message* o, const hostipc::CallContext& c) {
        ++served;
        echo(r, o, c);
    });
    std::vector<UniqueFd> held;
    for (int i = 0; i < 2; ++i) held.push_back(rawConnect());
    auto client = hostipc::Client::connect(kName);
    ASSERT_TRUE(client);
    // Refused after the client's own connection, which was refused before it.
    UniqueFd probe = rawConnect();
    ASSERT_TRUE(hearsServerFull(probe.get()));

    Message reply;
    EXPECT_EQ(client->transact(request(1), &reply), hostipc::kStatusWouldBlock);
    EXPECT_TRUE(client->isAlive());
    EXPECT_EQ(served.load(), 0);

    std::thread call([&] {
        Message answer;
        EXPECT_EQ(client->transact(request(2), &answer), hostipc::kStatusOk);
        EXPECT_EQ(answer.data.size(), 6u);
    });
    held.pop_back();
    call.join();
    EXPECT_EQ(served.load(), 1);
}

// Connections are counted per client process: one that holds its share cannot keep another out.
TEST_F(ClientServerTest, AProcessHoldingItsShareOfConnectionsLeavesRoomForAnother) {
    // A share of 16 each.
    testsupport::ScopedEnv limit("HOST_IPC_MAX_CONNECTIONS", "64");
    start(echo);
    std::vector<UniqueFd> held;
    for (int i = 0; i < 16; ++i) held.push_back(rawConnect());
    UniqueFd beyondShare = rawConnect();
    EXPECT_TRUE(hearsServerFull(beyondShare.get()));
    // More than the server's whole limit, all refused beyond the share.
    for (int i = 0; i < 64; ++i) held.push_back(rawConnect());

    const auto other = testsupport::runForked([] {
        auto client = hostipc::Client::connect(kName);
        Message answer;
        return client && client->transact(request(4), &answer) == hostipc::kStatusOk ? 0 : 1;
    });
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(other->exited && other->code == 0);
}

TEST_F(ClientServerTest, SingleThreadKeepsServingOthersWhileOneClientCallsWithoutPause) {
    start(echo);
    auto busyClient = hostipc::Client::connect(kName);
    ASSERT_TRUE(busyClient);
    // Ends at the first call that fails, so the count below would stop growing if the server
    // dropped this client.
    CallingInALoop busy([&] {
        Message reply;
        return busyClient->transact(request(1), &reply) == hostipc::kStatusOk;
    });
    // Under way first, so that the thread is serving its only connection when the others come.
    ASSERT_TRUE(testsupport::waitUntil([&] { return busy.calls() > 100; }));
    // Others on connections of their own, old and new, are served in turn all the while.
    auto held = hostipc::Client::connect(kName);
    ASSERT_TRUE(held);
    // One round takes a call on a new connection and one on the held connection, so 50 rounds mean
    // 100 answered calls beside the busy client. A failure in either ends the loop, and the wait
    // then runs out.
    CallingInALoop others([&] {
        Message reply;
        auto fresh = hostipc::Client::connect(kName);
        return fresh && fresh->transact(request(2), &reply) == hostipc::kStatusOk &&
               held->transact(request(3), &reply) == hostipc::kStatusOk;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return others.calls() >= 50; }));
}

// A thread serving its only connection waits there for the next request, but never so long that
// a newcomer starves: here the first client's requests never stop coming.
TEST_F(ClientServerTest, SingleThreadServesNewcomersWhileItsOnlyClientFloodsOnewayCalls) {
    start(echo);
    auto floodClient = hostipc::Client::connect(kName);
    ASSERT_TRUE(floodClient);
    CallingInALoop flood([&] {
        Message oneway = request(1);
        // A oneway call has no reply to wait for, so the loop can queue requests faster than they
        // are handled and the connection seldom runs dry.
        oneway.flags = hostipc::kFlagOneway;
        Message none;
        return floodClient->transact(oneway, &none) == hostipc::kStatusOk;
    });
    // Lets the flood build up first, so that the newcomers meet a thread already occupied with it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return flood.calls() > 1000; }));
    CallingInALoop newcomers([&] {
        Message reply;
        auto fresh = hostipc::Client::connect(kName);
        return fresh && fresh->transact(request(2), &reply) == hostipc::kStatusOk;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return newcomers.calls() >= 20; }));
}

// While one thread serves alone its connections stay armed between requests; a thread that joins
// later must still never take a connection that the first is serving.
TEST_F(ClientServerTest, ThreadJoiningLaterNeverServesAConnectionTwiceAtOnce) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::vector<std::string> log;
    start([&](const Message& r, Message* o, const hostipc::CallContext&) {
        std::unique_lock<std::mutex> lock(mutex);
        log.push_back("begin " + std::to_string(r.code));
        changed.notify_all();
        // Only code 1 blocks, and the wait gives up the mutex, so codes 5, 7 and 2 can still pass
        // through the handler on another thread.
        if (r.code == 1) changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
        log.push_back("end " + std::to_string(r.code));
        o->data = r.data;
    });
    auto logged = [&](const std::string& line) {
        // Takes the mutex itself and so must not be called while it is held; the final check
        // therefore uses a lookup of its own.
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(log.begin(), log.end(), line) != log.end();
    };
    // Known to the lone thread before the second joins, then two oneway requests in a row on it.
    UniqueFd fd = rawConnect();
    ASSERT_TRUE(fd.ok());
    Message reply;
    ASSERT_EQ(hostipc::wire::send(fd.get(), request(5), -1), hostipc::kStatusOk);
    // The answer to request 5 shows that the server has taken up this connection before the two
    // oneway requests are queued on it.
    ASSERT_EQ(hostipc::wire::receive(fd.get(), &reply), hostipc::kStatusOk);
    for (uint32_t code : {1u, 2u}) {
        Message oneway = request(code);
        oneway.flags = hostipc::kFlagOneway;
        ASSERT_EQ(hostipc::wire::send(fd.get(), oneway, -1), hostipc::kStatusOk);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return logged("begin 1"); }));

    // With the first thread held, only the second can answer this: it is serving by then.
    mThreads.emplace_back([this] { mServer->join(); });
    auto other = hostipc::Client::connect(kName);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->transact(request(7), &reply), hostipc::kStatusOk);
    // Request 2 is waiting on the connection whose request 1 is still in the handler, and the
    // second thread is demonstrably awake. A begin now would mean that both threads serve one
    // connection.
    EXPECT_FALSE(logged("begin 2")) << "the second request ran beside the first on one connection";

    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return logged("end 2"); }));
    std::lock_guard<std::mutex> lock(mutex);
    auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line); };
    // Both iterators come from one vector, so the comparison is one of log order. Were "end 1"
    // absent, find would give the end position and the check would fail as well.
    EXPECT_LT(at("end 1"), at("begin 2"));
}

TEST_F(ClientServerTest, SilentClientDoesNotStallOthers) {
    start(echo);
    // Connects and never sends a byte. With one serving thread, a blocking read on this connection
    // would keep the next client waiting.
    UniqueFd silent = rawConnect();
    ASSERT_TRUE(silent.ok());
    expectServes();
}

TEST_F(ClientServerTest, FloodingClientThatNeverReadsIsDroppedWhileOthersAreServed) {
    start(echo);
    UniqueFd flood = rawConnect();
    ASSERT_TRUE(flood.ok());
    // Without this a full socket buffer would block the sender, and the loop could never get round
    // to checking on the other clients.
    fcntl(flood.get(), F_SETFL, O_NONBLOCK);
    // Each request draws a reply of 4098 bytes that nobody reads, so the buffers towards this
    // client fill up quickly.
    Message m = request(9, 4096);
    // Keep sending without reading a single reply until the server gives up on us.
    bool dropped = testsupport::waitUntil(
            [&] {
                for (int i = 0; i < 64; ++i) {
                    int32_t status = hostipc::wire::send(flood.get(), m, 0);
                    // Other failures, such as a full buffer, are passed over; only a closed
                    // connection shows that the server has dropped the client.
                    if (status == hostipc::kStatusDeadObject) return true;
                }
                // Runs after every batch of 64, so the others must be served throughout the flood
                // and not just once it is over.
                expectServes();
                return false;
            },
            std::chrono::seconds(20), std::chrono::milliseconds(1));
    EXPECT_TRUE(dropped);
    expectServes();
}

// A marker may reach a server before the message it announces; the server serves others meanwhile
// and takes the message, descriptors and all, when it comes.
TEST_F(ClientServerTest, MessageThatFollowsItsMarkerLaterStillBringsItsDescriptors) {
    start(echo);
    UniqueFd fd = rawConnect();
    ASSERT_TRUE(fd.ok());
    const hostipc::wire::Header announce = marker();
    ASSERT_EQ(sendRaw(fd.get(), &announce, sizeof(announce)),
              static_cast<ssize_t>(sizeof(announce)));
    // The announced message is still outstanding, so the only thread must not be stuck waiting for
    // it.
    expectServes();

    hostipc::wire::Header header{};
    header.magic = hostipc::wire::kMagic;
    header.code = 3;
    // dataSize stays 0, so the frame is a bare header with one descriptor. Echo then returns just
    // the code 3 and the flags 0.
    header.fdCount = 1;
    UniqueFd sent(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(sendRaw(fd.get(), &header, sizeof(header), sent.get()), 0);

    Message reply;
    ASSERT_EQ(hostipc::wire::receive(fd.get(), &reply), hostipc::kStatusOk);
    EXPECT_EQ(reply.data, (std::vector<uint8_t>{3, 0}));
    EXPECT_EQ(reply.fds.size(), 1u);
}

TEST_F(ClientServerTest, GarbageAndHangUpsDoNotStopTheServer) {
    start(echo);
    hostipc::wire::Header header{};
    header.magic = hostipc::wire::kMagic;
    // The variants below start from this well-formed header for eight bytes of data and change one
    // thing or two, so that each case is refused for its own reason.
    header.dataSize = 8;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int extraFds;
        int markers;  // sent before the frame
    };
    // Puts zero bytes after the header. With 2 of them a header that promises 8 is short of its
    // data.
    auto asBytes = [](const hostipc::wire::Header& h, size_t extra) {
        std::vector<uint8_t> b(sizeof(h) + extra);
        std::memcpy(b.data(), &h, sizeof(h));
        return b;
    };
    hostipc::wire::Header badMagic = header;
    badMagic.magic = 0xdeadbeef;
    hostipc::wire::Header huge = header;
    huge.dataSize = 0xffffffff;
    hostipc::wire::Header manyFds = header;
    // Claims 1000 descriptors while the frame brings a single one.
    manyFds.fdCount = 1000;
    hostipc::wire::Header outOfLine = header;
    outOfLine.wireFlags = hostipc::wire::kPayloadInFd;
    // Promises 1048576 bytes inside the descriptor, which turns out to be a pipe.
    outOfLine.dataSize = 1 << 20;
    hostipc::wire::Header oneFd = header;
    oneFd.fdCount = 1;
    const hostipc::wire::Header announce = marker();
    hostipc::wire::Header markerWithCode = announce;
    markerWithCode.code = 1;
    const Case cases[] = {
            {"short", {1, 2, 3}, 0, 0},
            {"bad magic", asBytes(badMagic, 8), 0, 0},
            {"size beyond the data", asBytes(header, 2), 0, 0},
            {"huge size", asBytes(huge, 0), 0, 0},
            {"fd count lie", asBytes(manyFds, 8), 1, 1},
            {"payload fd that is a pipe", asBytes(outOfLine, 0), 1, 1},
            {"descriptor without a marker", asBytes(oneFd, 8), 1, 0},
            {"marker after a marker", asBytes(announce, 0), 0, 1},
            {"marker with a code", asBytes(markerWithCode, 0), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UniqueFd fd = rawConnect();
        ASSERT_TRUE(fd.ok());
        // A server that keeps waiting fails the case instead of the run.
        const timeval bound{10, 0};
        // On a timeout recv gives -1, which differs from the 0 expected of a hang-up.
        ASSERT_EQ(setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound)), 0);
        for (int i = 0; i < c.markers; ++i) {
            ASSERT_EQ(sendRaw(fd.get(), &announce, sizeof(announce)),
                      static_cast<ssize_t>(sizeof(announce)));
        }
        int pipeFds[2];
        // The pipe detects leaks: its read end reports a hang-up only when every copy of the write
        // end is closed, including one the server received.
        ASSERT_EQ(pipe(pipeFds), 0);
        UniqueFd r(pipeFds[0]), w(pipeFds[1]);
        ASSERT_GE(sendRaw(fd.get(), c.bytes.data(), c.bytes.size(), c.extraFds > 0 ? w.get() : -1),
                  0);
        // Drops the test's own copy, which would otherwise hold off the hang-up for ever.
        w.reset();
        // The server hangs up on garbage, and keeps none of the descriptors that came with it:
        // the pipe's last write end was the one it was sent.
        char byte;
        EXPECT_EQ(recv(fd.get(), &byte, 1, 0), 0);
        // The server may close the received descriptor a moment after the connection, so the poll
        // is repeated without blocking.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            pollfd hangUp{r.get(), POLLIN, 0};
            return poll(&hangUp, 1, 0) == 1 && (hangUp.revents & POLLHUP) != 0;
        }));
        expectServes();
    }
    // A client that hangs up in the middle of its call.
    {
        // The block closes the socket without reading the answer, so the server may find its peer
        // gone at any point of the call and must carry on.
        UniqueFd fd = rawConnect();
        ASSERT_EQ(hostipc::wire::send(fd.get(), request(5), -1), hostipc::kStatusOk);
    }
    expectServes();
}

}  // namespace
