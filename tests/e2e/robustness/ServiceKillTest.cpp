/*
 * Kills the service with SIGKILL while several threads call its persisting setters, then checks
 * that the property store holds only values that some call tried to write. The writers record each
 * value before sending it and each key after a successful status, and they stop when their calls
 * start to fail. Once they are joined, the store is compared with both records, and a restarted
 * service must read back the same temperature.
 */
#include <android-base/properties.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RunningSystem.h"
#include "WaitUntil.h"

namespace robustness {
namespace {

using testsupport::RunningSystem;

constexpr int kWriters = 4;

// Every value some call tried to store, per key: each call is recorded before it is made, so a
// value may be listed that the kill stopped short of storing, never the other way round.
class Attempts {
  public:
    void add(const std::string& key, const std::string& value) {
        std::lock_guard<std::mutex> lock(mMutex);
        mValues[key].insert(value);
    }
    bool contains(const std::string& key, const std::string& value) {
        std::lock_guard<std::mutex> lock(mMutex);
        // The lookup creates an empty set for a key never added, so such a key simply contains
        // nothing; this is also why the method is not const.
        return mValues[key].count(value) > 0;
    }

  private:
    std::mutex mMutex;
    std::map<std::string, std::set<std::string>> mValues;
};

TEST(ServiceKillTest, SigkillDuringSetterStormLeavesEveryPropertyAValueSomeCallWrote) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    ASSERT_TRUE(system.startComposer());
    ASSERT_TRUE(system.startService());

    const std::string kTemperature = "persist.vendor.display.color_temperature";
    const std::string kBacklight = "persist.vendor.display.smart_backlight";
    const std::string kReading = "persist.vendor.display.reading_mode";
    const std::string kBright = "persist.vendor.display.enhance_bright";
    Attempts attempts;
    std::set<std::string> confirmed;  // keys whose write a call reported done
    std::mutex confirmedMutex;
    std::atomic<int> calls{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            auto service = system.connect();
            if (service == nullptr) return;
            for (int k = 0;; ++k) {
                // Writer and round are both in the number, so a stored value can be traced to its
                // call: writer 2 in round 5 sends 201005. Writers do not share values while k
                // stays below 100000.
                const int32_t value = 1000 + w * 100000 + k;
                // Reading mode is set when k % 4 is 2, so this alternates it: on for k = 2, off
                // for k = 6, on again for k = 10.
                const bool on = k % 8 == 2;
                int32_t result = -1;
                std::string key;
                ndk::ScopedAStatus status;
                switch (k % 4) {
                    case 0:
                        key = kTemperature;
                        // Recording must come before the call. If the kill fell between a
                        // completed store and a later record, a genuine value would look foreign.
                        attempts.add(key, std::to_string(value));
                        status = service->setColorTemperature(0, value, &result);
                        break;
                    case 1:
                        key = kBacklight;
                        attempts.add(key, std::to_string(value));
                        status = service->setSmartBacklight(0, value, &result);
                        break;
                    case 2:
                        key = kReading;
                        attempts.add(key, on ? "1" : "0");
                        status = service->setReadingMode(0, on, &result);
                        break;
                    default:
                        key = kBright;
                        // k % 101 keeps the value within 0 to 100, so unlike the temperature it
                        // repeats across rounds and writers.
                        attempts.add(key, std::to_string(k % 101));
                        status = service->setEnhanceComponent(0, 1, k % 101, &result);
                }
                // The loop has no other end: the kill makes the next call fail, and that lets the
                // thread be joined.
                if (!status.isOk()) return;
                {
                    std::lock_guard<std::mutex> lock(confirmedMutex);
                    confirmed.insert(key);
                }
                ++calls;
            }
        });
    }
    // Over 200 finished calls mean that the setters are in full flow when the signal lands, with
    // further calls still being made.
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls > 200; }, std::chrono::seconds(30)));
    ASSERT_TRUE(system.service()->kill(SIGKILL));
    // After the join nobody writes to confirmed any more, so it is read below without its mutex.
    for (auto& t : writers) t.join();

    for (const std::string& key : {kTemperature, kBacklight, kReading, kBright}) {
        SCOPED_TRACE(key);
        const std::string value = android::base::GetProperty(key, "");
        if (confirmed.count(key) > 0) {
            EXPECT_FALSE(value.empty()) << "a write reported done was lost";
        }
        // An empty value is accepted only for a key with no confirmed write, since the kill may
        // have come before its first store.
        if (!value.empty()) {
            EXPECT_TRUE(attempts.contains(key, value)) << "torn or foreign value " << value;
        }
    }

    // The next start reads back what the kill left.
    system.stopService();
    ASSERT_TRUE(system.startService());
    auto service = system.client();
    ASSERT_NE(service, nullptr);
    int32_t temperature = 0;
    ASSERT_TRUE(service->getColorTemperature(0, &temperature).isOk());
    // The fallback "25" is what the service must report if no temperature was stored.
    EXPECT_EQ(std::to_string(temperature), android::base::GetProperty(kTemperature, "25"));
}

}  // namespace
}  // namespace robustness
