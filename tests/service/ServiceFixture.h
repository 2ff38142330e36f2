/*
 * Gives each test its own host directories and log capture as fixture members, so both exist
 * before the test body runs. A test sets its properties first, then calls startService, and reads
 * the logged messages back filtered by priority. Members are destroyed in reverse order, so the
 * capture ends before the directories go.
 */
#pragma once

#include <android-base/properties.h>
#include <android/binder_interface_utils.h>
#include <android/log.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DisplayOutputManagerService.h"
#include "LogCapture.h"
#include "ScopedHostDirs.h"

namespace servicetest {

using ::aidl::vendor::display::output::DisplayOutputManagerService;

// A fresh registry and property store, and every log line written while the test runs.
class ServiceFixture : public ::testing::Test {
  protected:
    void setProperty(const std::string& key, const std::string& value) {
        // ASSERT_TRUE returns from this helper alone: the test is marked failed, but its body goes
        // on.
        ASSERT_TRUE(::android::base::SetProperty(key, value)) << key << "=" << value;
    }

    // An unset property and one set to an empty text read the same here.
    std::string property(const std::string& key) { return ::android::base::GetProperty(key, ""); }

    static std::shared_ptr<DisplayOutputManagerService> startService() {
        return ::ndk::SharedRefBase::make<DisplayOutputManagerService>();
    }

    // The messages logged at one priority, in order.
    std::vector<std::string> messages(int priority) const {
        std::vector<std::string> out;
        for (const auto& line : mLogs.lines()) {
            if (line.priority == priority) out.push_back(line.message);
        }
        return out;
    }

    std::vector<std::string> debugLines() const { return messages(ANDROID_LOG_DEBUG); }
    std::vector<std::string> infoLines() const { return messages(ANDROID_LOG_INFO); }
    std::vector<std::string> errorLines() const { return messages(ANDROID_LOG_ERROR); }

    void clearLogs() { mLogs.clear(); }

    ::testsupport::ScopedHostDirs mDirs;
    ::testsupport::LogCapture mLogs;
};

}  // namespace servicetest
