#include <android-base/properties.h>
#include <gtest/gtest.h>
#include <hostprops/PropertyStore.h>
#include <signal.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DurableValues.h"
#include "ScopedHostDirs.h"
#include "WaitUntil.h"

namespace {

constexpr int kKeys = 8;
constexpr int kRounds = 25;

long generationNow(const hostprops::PropertyStore& store, int index) {
    const std::optional<std::string> v = store.get(durable::key(index));
    return v ? durable::generationOf(*v, index).value_or(-1) : 0;
}

// A writer killed with SIGKILL at any instant leaves each key with a whole value it wrote,
// never a torn, empty or older one, and its temporary files never show as keys.
TEST(PropertyDurabilityTest, KillingTheWriterAtRandomMomentsLeavesOnlyWrittenValues) {
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const hostprops::PropertyStore store(dirs.propertyDir());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<long> lastSeen(kKeys, 0);

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const long base = lastSeen[0];
        testsupport::ChildProcess writer(DURABLE_PROPERTY_WRITER,
                                         {std::to_string(kKeys), std::to_string(base + 1)},
                                         dirs.environment());
        ASSERT_TRUE(writer.started());

        // Let it get a random number of generations in, then kill it at a random instant.
        const long target = base + std::uniform_int_distribution<long>(1, 12)(rng);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return generationNow(store, 0) >= target || !writer.running();
        })) << writer.stderrText();
        ASSERT_TRUE(writer.running()) << writer.stderrText();
        for (int spin = std::uniform_int_distribution<int>(0, 3000)(rng); spin > 0; --spin) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(writer.kill(SIGKILL));
        const std::optional<testsupport::ExitStatus> status = writer.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->signal, SIGKILL);

        const long first = generationNow(store, 0);
        for (int index = 0; index < kKeys; ++index) {
            const std::optional<std::string> v = store.get(durable::key(index));
            if (!v) {
                // Only a key that no writer has reached yet may be missing: each round starts a
                // new generation at key 0, so a key may stay unwritten over several rounds, but
                // once written it never disappears.
                EXPECT_EQ(lastSeen[index], 0) << durable::key(index);
                continue;
            }
            const std::optional<long> generation = durable::generationOf(*v, index);
            ASSERT_TRUE(generation.has_value()) << durable::key(index) << " holds '" << *v << "'";
            // Keys are written in order, so each is at the first key's generation, one behind,
            // or still where the last round left it if this writer never reached it.
            EXPECT_TRUE(*generation == first || *generation == first - 1 ||
                        *generation == lastSeen[index])
                    << durable::key(index) << " at " << *generation << ", first at " << first;
            EXPECT_GE(*generation, lastSeen[index]) << durable::key(index);
            lastSeen[index] = *generation;
        }
        for (const auto& [key, value] : store.list()) {
            EXPECT_EQ(key.rfind("persist.test.durable", 0), 0u) << key;
        }
    }

    // The next process to use the store clears what the killed writers left behind.
    testsupport::ChildProcess reader(GETPROP_PATH, {durable::key(0)}, dirs.environment());
    ASSERT_TRUE(reader.waitForExit().has_value());
    for (const auto& entry : std::filesystem::directory_iterator(dirs.propertyDir())) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

}  // namespace
