#pragma once

#include <android-base/properties.h>
#include <android/binder_interface_utils.h>
#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DisplayOutputManagerService.h"
#include "LogCapture.h"
#include "MockDisplayConfig.h"
#include "ScopedHostDirs.h"

namespace servicetest {

enum class Platform { kTv, kDefault, kNoHal };

inline const char* platformName(Platform platform) {
    switch (platform) {
        case Platform::kTv:
            return "Tv";
        case Platform::kDefault:
            return "Default";
        case Platform::kNoHal:
            return "NoHal";
    }
    return "?";
}

inline void PrintTo(Platform platform, std::ostream* os) {
    *os << platformName(platform);
}

enum class Debug { kOn, kOff };

// One service on fresh registry and property dirs, with a mock HAL (unless kNoHal) registered in
// this process. The restore calls made at construction on a non-TV platform are absorbed, so a
// test's expectations see only the calls of the operations it makes; the log is cleared likewise.
// The registry keeps what this process registered, so each test needs its own process (ctest).
template <typename Mock = ::testing::NiceMock<MockDisplayConfig>>
class ServiceHarness {
  public:
    explicit ServiceHarness(Platform platform, Debug debug = Debug::kOn) {
        if (platform == Platform::kTv) {
            ::android::base::SetProperty("ro.build.characteristics", "tv");
        }
        if (platform != Platform::kNoHal) {
            mHal.emplace();
            using ::testing::_;
            using ::testing::AnyNumber;
            EXPECT_CALL(**mHal, setEnhanceComponent(_, _, _)).Times(AnyNumber());
            EXPECT_CALL(**mHal, setDisplayArgs(_, _, _, _)).Times(AnyNumber());
        }
        mService = ::ndk::SharedRefBase::make<
                ::aidl::vendor::display::output::DisplayOutputManagerService>();
        if (mHal) {
            ::testing::Mock::VerifyAndClearExpectations(&**mHal);
        }
        if (debug == Debug::kOn) {
            mService->debug(true);
        }
        mLog.clear();
    }

    ~ServiceHarness() { mService.reset(); }

    ServiceHarness(const ServiceHarness&) = delete;
    ServiceHarness& operator=(const ServiceHarness&) = delete;

    Mock& hal() { return **mHal; }
    ::aidl::vendor::display::output::DisplayOutputManagerService& service() { return *mService; }

    std::vector<std::string> linesAt(int priority) const {
        std::vector<std::string> lines;
        for (const auto& line : mLog.lines()) {
            if (line.priority == priority) {
                lines.push_back(line.message);
            }
        }
        return lines;
    }
    std::vector<std::string> debugLines() const { return linesAt(ANDROID_LOG_DEBUG); }
    std::vector<std::string> errorLines() const { return linesAt(ANDROID_LOG_ERROR); }
    void clearLog() { mLog.clear(); }

  private:
    testsupport::ScopedHostDirs mDirs;
    testsupport::LogCapture mLog;
    std::optional<ScopedMockDisplayConfig<Mock>> mHal;
    std::shared_ptr<::aidl::vendor::display::output::DisplayOutputManagerService> mService;
};

using StrictHarness = ServiceHarness<::testing::StrictMock<MockDisplayConfig>>;

}  // namespace servicetest
