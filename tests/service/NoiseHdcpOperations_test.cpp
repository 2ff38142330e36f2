/*
 * Checks the service's SNR, HDCP and authorization calls against a mocked HAL. A test builds a
 * harness, sets what the HAL answers, calls the service and compares the output parameter and
 * usually the debug lines. Tests on a StrictHarness also fail on a HAL call they did not announce,
 * while those on a plain ServiceHarness<> cover the service with no HAL and with debug output off.
 * Expectations have to be set before the service is called.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ServiceHarness.h"

namespace servicetest {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::InvokeArgument;
using ::testing::IsEmpty;
using ::testing::Return;

// One HAL answer and what both getters must make of it. When callbackCalled is false, error is not
// used: the service then reports its own -1.
struct SnrCase {
    const char* name;
    bool callbackCalled;
    int32_t error;
    int32_t expectedMode;
    std::vector<int32_t> expectedStrengths;
    const char* modeLine;
    const char* strengthLine;
    // gtest finds this by argument-dependent lookup and prints the case name in failure messages
    // instead of the raw bytes.
    friend void PrintTo(const SnrCase& c, std::ostream* os) { *os << c.name; }
};

class SnrReadTest : public ::testing::TestWithParam<SnrCase> {};

// Both getters read the same HAL record, each with a call of its own, hence Times(2). One keeps
// the mode, the other the three strengths.
TEST_P(SnrReadTest, SplitsRecordIntoModeAndStrengths) {
    const SnrCase& c = GetParam();
    StrictHarness h(Platform::kDefault);
    const hal::SNRInfo info{2, 10, 20, 30};
    if (c.callbackCalled) {
        EXPECT_CALL(h.hal(), getSNRInfo(1, _))
                .Times(2)
                .WillRepeatedly(InvokeArgument<1>(c.error, info));
    } else {
        // The action returns without touching the callback, so the service gets no error code and
        // no record.
        EXPECT_CALL(h.hal(), getSNRInfo(1, _)).Times(2).WillRepeatedly(Return());
    }

    // A start value that no case expects, so a getter that writes nothing is caught.
    int32_t mode = -9;
    h.service().getSNRFeatureMode(1, &mode);
    EXPECT_EQ(mode, c.expectedMode);

    // The strengths are appended to whatever the list holds.
    std::vector<int32_t> strengths{42};
    h.service().getSNRStrength(1, &strengths);
    std::vector<int32_t> expected{42};
    expected.insert(expected.end(), c.expectedStrengths.begin(), c.expectedStrengths.end());
    EXPECT_EQ(strengths, expected);
    // The two lines differ on error 5: the mode line shows the output value 0, though the record
    // held 2, while the strength line shows the record's 10,20,30 although none of them reaches
    // the list.
    EXPECT_THAT(h.debugLines(), ElementsAre(c.modeLine, c.strengthLine));
}

INSTANTIATE_TEST_SUITE_P(
        Values, SnrReadTest,
        ::testing::Values(SnrCase{"ErrorZero",
                                  true,
                                  0,
                                  2,
                                  {10, 20, 30},
                                  "getSNRFeatureMode display=1 value=2 error=0",
                                  "getSNRStrength display=1 value=10,20,30 error=0"},
                          SnrCase{"ErrorFive",
                                  true,
                                  5,
                                  0,
                                  {},
                                  "getSNRFeatureMode display=1 value=0 error=5",
                                  "getSNRStrength display=1 value=10,20,30 error=5"},
                          SnrCase{"NoCallback",
                                  false,
                                  0,
                                  0,
                                  {},
                                  "getSNRFeatureMode display=1 value=0 error=-1",
                                  "getSNRStrength display=1 value=0,0,0 error=-1"}),
        [](const auto& info) { return std::string(info.param.name); });

// Four different values, 1 to 4, make a swap of any two fields visible, and the HAL's -95 must
// come back as it is.
TEST(NoiseHdcpOperationsTest, SetSnrConfigSendsRecordInArgumentOrder) {
    StrictHarness h(Platform::kTv);
    EXPECT_CALL(h.hal(), setSNRInfo(1, AllOf(Field(&hal::SNRInfo::featureMode, 1),
                                             Field(&hal::SNRInfo::strength1, 2),
                                             Field(&hal::SNRInfo::strength2, 3),
                                             Field(&hal::SNRInfo::strength3, 4))))
            .WillOnce(Return(-95));
    int32_t ret = 0;
    h.service().setSNRConfig(1, 1, 2, 3, 4, &ret);
    EXPECT_EQ(ret, -95);
    EXPECT_THAT(h.debugLines(), ElementsAre("setSNRConfig display=1 value=1,2,3,4 ret=-95"));
}

// Neither the display number nor the strengths are range-checked, so INT32_MIN and INT32_MAX reach
// the HAL, and INT32_MIN comes back as the result.
TEST(NoiseHdcpOperationsTest, SetSnrConfigPassesExtremeValuesUnchecked) {
    StrictHarness h(Platform::kDefault);
    EXPECT_CALL(h.hal(), setSNRInfo(-1, AllOf(Field(&hal::SNRInfo::featureMode, -7),
                                              Field(&hal::SNRInfo::strength1, INT32_MIN),
                                              Field(&hal::SNRInfo::strength2, INT32_MAX),
                                              Field(&hal::SNRInfo::strength3, 0))))
            .WillOnce(Return(INT32_MIN));
    int32_t ret = 0;
    h.service().setSNRConfig(-1, -7, INT32_MIN, INT32_MAX, 0, &ret);
    EXPECT_EQ(ret, INT32_MIN);
}

// The second call starts with supported still true, so the false has to be written and not merely
// left over.
TEST(NoiseHdcpOperationsTest, SupportedSnrSettingLogsTrueOrFalse) {
    StrictHarness h(Platform::kDefault);
    EXPECT_CALL(h.hal(), supportedSNRSetting(0)).WillOnce(Return(true)).WillOnce(Return(false));
    bool supported = false;
    h.service().supportedSNRSetting(0, &supported);
    EXPECT_TRUE(supported);
    h.service().supportedSNRSetting(0, &supported);
    EXPECT_FALSE(supported);
    EXPECT_THAT(h.debugLines(), ElementsAre("supportedSNRSetting support=true",
                                            "supportedSNRSetting support=false"));
}

TEST(NoiseHdcpOperationsTest, ConfigHdcpPassesFlagAndResultThrough) {
    StrictHarness h(Platform::kDefault);
    EXPECT_CALL(h.hal(), configHdcp(true)).WillOnce(Return(-5));
    EXPECT_CALL(h.hal(), configHdcp(false)).WillOnce(Return(0));
    int32_t ret = 0;
    h.service().configHdcp(true, &ret);
    EXPECT_EQ(ret, -5);
    h.service().configHdcp(false, &ret);
    EXPECT_EQ(ret, 0);
    EXPECT_THAT(h.debugLines(), ElementsAre("configHdcp ret=-5", "configHdcp ret=0"));
}

struct ProtectionCase {
    const char* name;
    // Unsigned, to hold 0xFFFFFFFF; the service hands the level out as int32_t, where this value
    // is -1.
    uint32_t level;
    int32_t status;
    const char* levelLine;
    const char* statusLine;
    friend void PrintTo(const ProtectionCase& c, std::ostream* os) { *os << c.name; }
};

class ContentProtectionTest : public ::testing::TestWithParam<ProtectionCase> {};

TEST_P(ContentProtectionTest, PassesValuesThroughAndNamesThem) {
    const ProtectionCase& c = GetParam();
    StrictHarness h(Platform::kTv);
    EXPECT_CALL(h.hal(), getConnectedHdcpLevel())
            .WillOnce(Return(static_cast<hal::HdcpLevel>(c.level)));
    EXPECT_CALL(h.hal(), getAuthorizedStatus())
            .WillOnce(Return(static_cast<hal::AuthorizedStatus>(c.status)));
    int32_t level = -1;
    int32_t status = -9;
    h.service().getConnectedHdcpLevel(&level);
    h.service().getAuthorizedStatus(&status);
    EXPECT_EQ(static_cast<uint32_t>(level), c.level);
    EXPECT_EQ(status, c.status);
    EXPECT_THAT(h.debugLines(), ElementsAre(c.levelLine, c.statusLine));
}

// Values without a name are logged as unsigned 32-bit hex, so 9 becomes 0x9 and a status of -1
// becomes 0xffffffff, yet the number itself still reaches the caller.
INSTANTIATE_TEST_SUITE_P(
        Values, ContentProtectionTest,
        ::testing::Values(ProtectionCase{"Named", 5, 2, "getConnectedHdcpLevel value=HDCP_V2_2",
                                         "getAuthorizedStatus value=AUTHORIZED"},
                          ProtectionCase{"UnknownInHex", 9, 7, "getConnectedHdcpLevel value=0x9",
                                         "getAuthorizedStatus value=0x7"},
                          ProtectionCase{"AllBitsInHex", 0xFFFFFFFFu, -1,
                                         "getConnectedHdcpLevel value=0xffffffff",
                                         "getAuthorizedStatus value=0xffffffff"}),
        [](const auto& info) { return std::string(info.param.name); });

// With no HAL the reads answer 0, false or an empty list, and the calls that change something
// answer -1. The log still has one line for each call, and the SNR reads show error=-1, the same
// as for a callback that never came.
TEST(NoiseHdcpOperationsTest, WithoutHalAnswersDefaults) {
    ServiceHarness<> h(Platform::kNoHal);
    bool supported = true;
    int32_t value = -9;
    std::vector<int32_t> strengths;
    h.service().supportedSNRSetting(0, &supported);
    EXPECT_FALSE(supported);
    h.service().getSNRFeatureMode(0, &value);
    EXPECT_EQ(value, 0);
    h.service().getSNRStrength(0, &strengths);
    EXPECT_THAT(strengths, IsEmpty());
    h.service().setSNRConfig(0, 1, 2, 3, 4, &value);
    EXPECT_EQ(value, -1);
    h.service().configHdcp(true, &value);
    EXPECT_EQ(value, -1);
    h.service().getConnectedHdcpLevel(&value);
    EXPECT_EQ(value, 0);
    // The previous call left 0, which is also the answer expected next, so the value is moved away
    // first to prove that it gets written.
    value = -9;
    h.service().getAuthorizedStatus(&value);
    EXPECT_EQ(value, 0);
    EXPECT_THAT(h.debugLines(),
                ElementsAre("supportedSNRSetting support=false",
                            "getSNRFeatureMode display=0 value=0 error=-1",
                            "getSNRStrength display=0 value=0,0,0 error=-1",
                            "setSNRConfig display=0 value=1,2,3,4 ret=-1", "configHdcp ret=-1",
                            "getConnectedHdcpLevel value=HDCP_UNKNOWN",
                            "getAuthorizedStatus value=ERROR"));
}

TEST(NoiseHdcpOperationsTest, DebugOffWritesNoDebugLines) {
    ServiceHarness<> h(Platform::kDefault, Debug::kOff);
    // ON_CALL gives getSNRInfo an answer without demanding a call, so both SNR getters take their
    // success path with a real record at hand.
    ON_CALL(h.hal(), getSNRInfo(_, _)).WillByDefault(InvokeArgument<1>(0, hal::SNRInfo{1, 2, 3, 4}));
    bool flag = false;
    int32_t value = 0;
    std::vector<int32_t> list;
    h.service().supportedSNRSetting(0, &flag);
    h.service().getSNRFeatureMode(0, &value);
    h.service().getSNRStrength(0, &list);
    h.service().setSNRConfig(0, 1, 2, 3, 4, &value);
    h.service().configHdcp(true, &value);
    h.service().getConnectedHdcpLevel(&value);
    h.service().getAuthorizedStatus(&value);
    EXPECT_THAT(h.debugLines(), IsEmpty());
}

}  // namespace
}  // namespace servicetest
