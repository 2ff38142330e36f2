// The timing rules of a server served by one thread, checked by what they choose rather than by
// how long anything takes: the server goes by a clock that this test drives, and counts the
// receives that waited, its turns and the listener's rests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <thread>

#include "ScopedHostDirs.h"
#include "ServerProbe.h"
#include "hostipc/Client.h"
#include "hostipc/Server.h"
#include "hostipc/Status.h"

namespace {

using hostipc::Message;
namespace probe = hostipc::probe;

constexpr char kName[] = "test.ipc/timing";

// Each reading of the server's clock is `step` later than the one before, so that the server
// sees the same time pass between two of its readings however the machine schedules it.
std::atomic<int64_t> gStepNs{0};
std::atomic<int64_t> gReadings{0};

probe::TimePoint steppingClock() {
    const int64_t reading = gReadings.fetch_add(1, std::memory_order_relaxed);
    return probe::TimePoint(std::chrono::hours(1)) +
           std::chrono::nanoseconds(reading * gStepNs.load(std::memory_order_relaxed));
}

struct Counts {
    uint64_t turns;
    uint64_t answered;
    uint64_t waitingReceives;
    uint64_t listenerRests;
};

Counts countsNow() {
    const probe::Counters& c = probe::counters();
    return {c.turns.load(), c.answered.load(), c.waitingReceives.load(), c.listenerRests.load()};
}

Counts since(const Counts& before) {
    const Counts now = countsNow();
    return {now.turns - before.turns, now.answered - before.answered,
            now.waitingReceives - before.waitingReceives, now.listenerRests - before.listenerRests};
}

void echo(const Message& request, Message* reply, const hostipc::CallContext&) {
    reply->data = request.data;
}

// One server thread under the stepping clock, stopped and joined when the test ends.
class ServerTimingTest : public ::testing::Test {
  protected:
    void start(std::chrono::nanoseconds step) {
        ASSERT_TRUE(mDirs.ok());
        gStepNs = step.count();
        gReadings = 0;
        probe::setClock(steppingClock);
        mServer = hostipc::Server::create();
        ASSERT_EQ(mServer->addInstance(kName, echo), hostipc::kStatusOk);
        mThread = std::thread([this] { mServer->join(); });
    }

    void TearDown() override {
        if (mServer) {
            mServer->shutdown();
            mThread.join();
            mServer.reset();
        }
        probe::setClock(nullptr);
    }

    static bool call(hostipc::Client& client) {
        Message request;
        request.code = 1;
        request.data = {1, 2, 3, 4};
        Message reply;
        return client.transact(request, &reply) == hostipc::kStatusOk;
    }

    testsupport::ScopedHostDirs mDirs;
    std::unique_ptr<hostipc::Server> mServer;
    std::thread mThread;
};

struct GapCase {
    const char* name;
    std::chrono::nanoseconds gap;  // between an answer and the next request, as the server sees it
    bool waits;
    friend void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }
};

class LoneThreadWaitTest : public ServerTimingTest, public ::testing::WithParamInterface<GapCase> {};

// A thread serving alone waits on its connection for a next request only when the client's
// requests come at once, within 20 us of the answer before: for a later one the wait's timer
// costs more than going back to epoll.
TEST_P(LoneThreadWaitTest, WaitsForTheNextRequestOnlyWhenItComesAtOnce) {
    start(GetParam().gap);
    auto client = hostipc::Client::connect(kName);
    ASSERT_TRUE(client);
    ASSERT_TRUE(call(*client));
    const Counts before = countsNow();

    for (int i = 0; i < 50; ++i) ASSERT_TRUE(call(*client));

    const Counts counts = since(before);
    if (GetParam().waits) {
        EXPECT_GT(counts.waitingReceives, 0u);
    } else {
        EXPECT_EQ(counts.waitingReceives, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
        Gaps, LoneThreadWaitTest,
        ::testing::Values(GapCase{"AtOnce", std::chrono::microseconds(5), true},
                          GapCase{"TwentyMicroseconds", std::chrono::microseconds(20), false},
                          GapCase{"HundredMicroseconds", std::chrono::microseconds(100), false}),
        [](const auto& info) { return std::string(info.param.name); });

// However fast its only client calls, a thread serving alone goes back to epoll once 1 ms has
// passed since it last looked there, so that a newcomer waits no longer than that for its turn.
TEST_F(ServerTimingTest, LoneThreadEndsItsTurnAfterAMillisecondOfServing) {
    // Two readings per request: when it came and when it was answered.
    constexpr auto kStep = std::chrono::microseconds(5);
    constexpr uint64_t kMostPerTurn = 1000 / (2 * 5);
    start(kStep);
    auto client = hostipc::Client::connect(kName);
    ASSERT_TRUE(client);
    ASSERT_TRUE(call(*client));
    const Counts before = countsNow();

    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(call(*client));

    // The counts are taken as the calls return, so a turn and an answer at either end may be
    // counted or not.
    const Counts counts = since(before);
    EXPECT_GT(counts.waitingReceives, 0u) << "the client's requests come at once";
    EXPECT_GE((counts.turns + 1) * (kMostPerTurn + 1), counts.answered)
            << counts.turns << " turns served " << counts.answered << " requests";
}

struct ArrivalCase {
    const char* name;
    std::chrono::nanoseconds step;  // between two readings of the clock
    uint64_t rests;
    friend void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }
};

class ListenerRestTest : public ServerTimingTest,
                         public ::testing::WithParamInterface<ArrivalCase> {};

// A listener turn that takes a connection within 1 ms of the last turn that took one is followed
// by a rest, however few it took: connections that keep coming then wait for the rest's timer
// instead of waking the serving thread one by one. One that comes later is taken at once.
TEST_P(ListenerRestTest, RestsAfterAQuickTurnOnly) {
    start(GetParam().step);
    const Counts before = countsNow();

    // Each client is taken in a turn of its own: the first is served before the second connects.
    auto first = hostipc::Client::connect(kName);
    ASSERT_TRUE(first);
    ASSERT_TRUE(call(*first));
    auto second = hostipc::Client::connect(kName);
    ASSERT_TRUE(second);
    ASSERT_TRUE(call(*second));

    EXPECT_EQ(since(before).listenerRests, GetParam().rests);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, ListenerRestTest,
                         ::testing::Values(ArrivalCase{"Soon", std::chrono::nanoseconds(0), 1},
                                           ArrivalCase{"Later", std::chrono::milliseconds(2), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
