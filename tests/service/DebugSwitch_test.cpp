// The debug switch across every operation: with it off, no operation writes a DEBUG line, on any
// platform, whatever the HAL delivers to its callbacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "EveryOperation.h"
#include "ServiceHarness.h"

namespace servicetest {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::InvokeArgument;
using ::testing::IsEmpty;

// Off from the start, or switched on and off again.
enum class Switch { kNeverOn, kTurnedOff };

const char* switchName(Switch history) {
    return history == Switch::kNeverOn ? "NeverOn" : "TurnedOff";
}

void PrintTo(Switch history, std::ostream* os) {
    *os << switchName(history);
}

class DebugOffTest : public ::testing::TestWithParam<std::tuple<Platform, Switch>> {};

TEST_P(DebugOffTest, NoOperationWritesADebugLine) {
    const auto [platform, history] = GetParam();
    ServiceHarness<> h(platform, Debug::kOff);
    if (platform != Platform::kNoHal) {
        // Every callback delivers, so that lines written inside one would show.
        ON_CALL(h.hal(), getActiveMode(_, _)).WillByDefault(InvokeArgument<1>(0, 5u));
        ON_CALL(h.hal(), getSupportedModes(_, _))
                .WillByDefault(InvokeArgument<1>(::android::hardware::hidl_vec<uint32_t>{5, 10}));
        ON_CALL(h.hal(), getScreenMargin(_, _))
                .WillByDefault(InvokeArgument<1>(hal::ScreenMargin{1, 2, 3, 4}));
        ON_CALL(h.hal(), getSNRInfo(_, _))
                .WillByDefault(InvokeArgument<1>(0, hal::SNRInfo{1, 2, 3, 4}));
    }
    if (history == Switch::kTurnedOff) {
        h.service().debug(true);
        h.service().debug(false);
        EXPECT_THAT(h.debugLines(), ElementsAre("debug:open", "debug:close"));
        h.clearLog();
    }

    for (const Operation& operation : everyOperation()) {
        operation.call(h.service());
        EXPECT_THAT(h.debugLines(), IsEmpty()) << operation.name;
        h.clearLog();
    }
    // Black-white mode is on now: the saturation request is refused, quietly too.
    int32_t result = 0;
    h.service().setEnhanceComponent(0, 6, 40, &result);
    EXPECT_EQ(result, -1);
    EXPECT_THAT(h.debugLines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Platforms, DebugOffTest,
                         ::testing::Combine(::testing::Values(Platform::kTv, Platform::kDefault,
                                                              Platform::kNoHal),
                                            ::testing::Values(Switch::kNeverOn, Switch::kTurnedOff)),
                         [](const auto& info) {
                             return std::string(platformName(std::get<0>(info.param))) +
                                    switchName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace servicetest
