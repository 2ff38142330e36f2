// An implementation's method signature as the compiler prints it: the adapter's log lines start
// with this text, so the generated Return and callback types must print as the platform's do.
#include <gtest/gtest.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <string>

#include "FakeDisplayConfig.h"

namespace vendor::display::config::V1_0::implementation {

using ::android::hardware::Return;
using ::android::hardware::Void;

class DisplayConfig : public ::hidltest::FakeDisplayConfig {
  public:
    Return<void> getActiveMode(int32_t /*display*/, getActiveMode_cb _hidl_cb) override {
        mSignature = __PRETTY_FUNCTION__;
        _hidl_cb(0, 0);
        return Void();
    }
    std::string mSignature;
};

}  // namespace vendor::display::config::V1_0::implementation

namespace {

TEST(PrettyFunctionTest, OverrideSignatureNamesReturnAndTheMemberCallbackType) {
#ifndef __clang__
    GTEST_SKIP() << "the exact text is clang's";
#endif
    ::android::sp<vendor::display::config::V1_0::implementation::DisplayConfig> config(
            new vendor::display::config::V1_0::implementation::DisplayConfig);
    ASSERT_TRUE(config->getActiveMode(0, [](int32_t, uint32_t) {}).isOk());
    EXPECT_EQ(config->mSignature,
              "virtual Return<void> "
              "vendor::display::config::V1_0::implementation::DisplayConfig::getActiveMode("
              "int32_t, vendor::display::config::V1_0::IDisplayConfig::getActiveMode_cb)");
}

}  // namespace
