/*
 * Checks that the DisplayConfig adapter turns HIDL calls into calls on an IDisplayConfigImpl
 * backend and hands the answers back in the right form. Most tests set one expectation on a strict
 * mock backend, make the HIDL call, and then compare the result or callback arguments, in many
 * cases along with the log lines captured from the adapter. Methods that only forward are driven
 * from one parameter table, while methods that reshape results, write logs or handle descriptors
 * have their own tests. The closing tests use no adapter call: they read virtual table slots out
 * of member function pointers, because separately built callers depend on that order.
 */
#include <cutils/native_handle.h>
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "DisplayConfig.h"
#include "LogCapture.h"
#include "MockDisplayConfigImpl.h"

namespace vendor::display::config::V1_0::implementation {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::ElementsAre;
using ::testing::Invoke;
using ::testing::IsEmpty;
using ::testing::Return;
using ::testing::SetArgReferee;
using ::testing::StrictMock;

// Expected log messages open with the full signature of the method that logs. They are compared
// character by character, so a changed namespace, return type or parameter type in the adapter
// means changing these strings too.
constexpr char kSignaturePrefix[] =
        "virtual Return<void> vendor::display::config::V1_0::implementation::DisplayConfig::";
const std::string kGetActiveModeSignature =
        std::string(kSignaturePrefix) +
        "getActiveMode(int32_t, vendor::display::config::V1_0::IDisplayConfig::getActiveMode_cb)";
const std::string kGetSupportedModesSignature =
        std::string(kSignaturePrefix) +
        "getSupportedModes(int32_t, "
        "vendor::display::config::V1_0::IDisplayConfig::getSupportedModes_cb)";
const std::string kGetSupportedPixelFormatsSignature =
        std::string(kSignaturePrefix) +
        "getSupportedPixelFormats(int32_t, "
        "vendor::display::config::V1_0::IDisplayConfig::getSupportedPixelFormats_cb)";
const std::string kGetSNRInfoSignature =
        std::string(kSignaturePrefix) +
        "getSNRInfo(int32_t, vendor::display::config::V1_0::IDisplayConfig::getSNRInfo_cb)";

// GoogleTest builds a new fixture for each test, so mock expectations and captured lines do not
// carry over from one test to the next. They do carry over between rows of a table looped inside
// one test, which is why several loops clear the log.
class DisplayConfigTest : public ::testing::Test {
  protected:
    // The adapter's own lines, as "priority tag: message".
    std::vector<std::string> adapterLines() const {
        // Lines with other tags are left out, so logging from libraries in the same process cannot
        // disturb the comparisons.
        std::vector<std::string> lines;
        for (const auto& line : mLog.linesWithTag("DisplayConfig")) {
            lines.push_back(std::to_string(line.priority) + " " + line.tag + ": " + line.message);
        }
        return lines;
    }

    // 3 is Android's ANDROID_LOG_DEBUG. The adapter's error messages are expected at this priority
    // as well, so raising them to error level would break these comparisons.
    static std::string debugLine(const std::string& message) {
        return "3 DisplayConfig: " + message;
    }

    // Member order matters: the capture exists before the adapter is built and outlives it, and
    // mImpl must be initialised before mConfig, whose constructor takes it.
    testsupport::LogCapture mLog;
    // StrictMock turns a call without an expectation into a failure, so each test also proves that
    // no additional backend operation was used. Unmet expectations are reported when the mock is
    // destroyed, which needs the last strong reference to go away.
    sp<StrictMock<MockDisplayConfigImpl>> mImpl{new StrictMock<MockDisplayConfigImpl>()};
    sp<DisplayConfig> mConfig{new DisplayConfig(mImpl)};
};

// One plain forwarding method: the expectation on the backend and the HIDL call whose result
// must be the backend's, unchanged.
struct ForwardingCase {
    // Becomes part of the test name, with spaces replaced by underscores. It must stay unique
    // after that replacement, since GoogleTest rejects duplicate parameter names.
    const char* name;
    // Has to run before call, because gMock requires expectations to be set before the mock is
    // used.
    std::function<void(MockDisplayConfigImpl&)> expect;
    std::function<int64_t(DisplayConfig&)> call;
    // Wide enough for every return type in the table: negative int32_t codes keep their sign,
    // uint32_t values stay positive, and bool becomes 0 or 1.
    int64_t expected;
};

// Unwraps a HIDL result for comparison as a 64-bit number: an int32_t of -7 stays -7 and true
// becomes 1.
template <typename T>
int64_t valueOf(::android::hardware::Return<T> result) {
    // The status is queried before the value is read, as a HIDL Return expects. EXPECT is used
    // rather than ASSERT because ASSERT can only leave a function that returns void.
    EXPECT_TRUE(result.isOk());
    return static_cast<int64_t>(static_cast<T>(result));
}

// Unusual display numbers and out-of-range enum values show that nothing is checked or remapped.
const std::vector<ForwardingCase>& forwardingCases() {
    // Built once on first use and returned by reference. The generic lambdas get their parameter
    // types from the std::function fields, so auto& is the mock in the first lambda and the
    // adapter in the second.
    static const std::vector<ForwardingCase> kCases = {
            {"setDisplayArgs",
             [](auto& m) { EXPECT_CALL(m, setDisplayArgs(3, 9, -4, 65538)).WillOnce(Return(-7)); },
             [](auto& c) { return valueOf(c.setDisplayArgs(3, 9, -4, 65538)); }, -7},
            {"getDisplayPortType",
             [](auto& m) { EXPECT_CALL(m, getDisplayPortType(1)).WillOnce(Return(3)); },
             [](auto& c) { return valueOf(c.getDisplayPortType(1)); }, 3},
            {"setDisplayPortType",
             [](auto& m) { EXPECT_CALL(m, setDisplayPortType(-1, 16)).WillOnce(Return(5)); },
             [](auto& c) {
                 // The cast gets an arbitrary number through the typed HIDL parameter; the backend
                 // must then see the plain integer 16.
                 return valueOf(c.setDisplayPortType(-1, static_cast<DisplayPortType>(16)));
             },
             5},
            {"setActiveMode",
             [](auto& m) { EXPECT_CALL(m, setActiveMode(0, 0xFFFFFFFFu)).WillOnce(Return(-2)); },
             [](auto& c) { return valueOf(c.setActiveMode(0, 0xFFFFFFFFu)); }, -2},
            {"get3DLayerMode",
             [](auto& m) { EXPECT_CALL(m, get3DLayerMode(2)).WillOnce(Return(8)); },
             [](auto& c) { return valueOf(c.get3DLayerMode(2)); }, 8},
            {"set3DLayerMode",
             [](auto& m) { EXPECT_CALL(m, set3DLayerMode(0, 77)).WillOnce(Return(1)); },
             [](auto& c) { return valueOf(c.set3DLayerMode(0, static_cast<LayerMode>(77))); }, 1},
            {"getPixelFormat",
             [](auto& m) { EXPECT_CALL(m, getPixelFormat(0)).WillOnce(Return(9)); },
             [](auto& c) { return valueOf(c.getPixelFormat(0)); }, 9},
            {"setPixelFormat",
             [](auto& m) { EXPECT_CALL(m, setPixelFormat(4, 3)).WillOnce(Return(-22)); },
             [](auto& c) {
                 // A named enumerator also pins its number: the mock accepts only 3 here, so
                 // renumbering the HIDL enum would fail this row.
                 return valueOf(c.setPixelFormat(4, PixelFormat::PIXEL_FORMAT_YUV444_8bit));
             },
             -22},
            {"getCurrentDataspace",
             [](auto& m) { EXPECT_CALL(m, getCurrentDataspace(0)).WillOnce(Return(1234)); },
             [](auto& c) { return valueOf(c.getCurrentDataspace(0)); }, 1234},
            {"getDataspaceMode",
             [](auto& m) { EXPECT_CALL(m, getDataspaceMode(5)).WillOnce(Return(-1)); },
             [](auto& c) { return valueOf(c.getDataspaceMode(5)); }, -1},
            {"setDataspaceMode",
             [](auto& m) { EXPECT_CALL(m, setDataspaceMode(0, 2)).WillOnce(Return(0)); },
             [](auto& c) { return valueOf(c.setDataspaceMode(0, Dataspace::DATASPACE_MODE_WCG)); },
             0},
            {"getMaxLuminance",
             [](auto& m) { EXPECT_CALL(m, getMaxLuminance(0)).WillOnce(Return(4000)); },
             [](auto& c) { return valueOf(c.getMaxLuminance(0)); }, 4000},
            {"setMaxLuminance",
             [](auto& m) { EXPECT_CALL(m, setMaxLuminance(0, INT_MIN)).WillOnce(Return(6)); },
             [](auto& c) { return valueOf(c.setMaxLuminance(0, INT_MIN)); }, 6},
            {"setAspectRatio",
             [](auto& m) { EXPECT_CALL(m, setAspectRatio(1, 43)).WillOnce(Return(-3)); },
             [](auto& c) { return valueOf(c.setAspectRatio(1, static_cast<AspectRatio>(43))); }, -3},
            {"getAspectRatio",
             [](auto& m) { EXPECT_CALL(m, getAspectRatio(1)).WillOnce(Return(169)); },
             [](auto& c) { return valueOf(c.getAspectRatio(1)); }, 169},
            {"getEnhanceComponent",
             [](auto& m) { EXPECT_CALL(m, getEnhanceComponent(0, 7)).WillOnce(Return(6500)); },
             [](auto& c) {
                 // The mock expects item 7, which ties this enumerator to the number the backend
                 // receives.
                 return valueOf(c.getEnhanceComponent(0, EnhanceItem::ENHANCE_COLOR_TEMPERATURE));
             },
             6500},
            {"setEnhanceComponent",
             [](auto& m) { EXPECT_CALL(m, setEnhanceComponent(0, 42, -50)).WillOnce(Return(2)); },
             [](auto& c) {
                 // Both the item number 42 and the negative value -50 must arrive as they are,
                 // without clamping.
                 return valueOf(c.setEnhanceComponent(0, static_cast<EnhanceItem>(42), -50));
             },
             2},
            {"supportedSNRSetting true",
             [](auto& m) { EXPECT_CALL(m, supportedSNRSetting(0)).WillOnce(Return(true)); },
             [](auto& c) { return valueOf(c.supportedSNRSetting(0)); }, 1},
            {"supportedSNRSetting false",
             [](auto& m) { EXPECT_CALL(m, supportedSNRSetting(2)).WillOnce(Return(false)); },
             [](auto& c) { return valueOf(c.supportedSNRSetting(2)); }, 0},
            {"configHdcp", [](auto& m) { EXPECT_CALL(m, configHdcp(true)).WillOnce(Return(-5)); },
             [](auto& c) { return valueOf(c.configHdcp(true)); }, -5},
            {"getConnectedHdcpLevel",
             [](auto& m) { EXPECT_CALL(m, getConnectedHdcpLevel()).WillOnce(Return(9)); },
             [](auto& c) { return valueOf(c.getConnectedHdcpLevel()); }, 9},
            {"getAuthorizedStatus",
             [](auto& m) { EXPECT_CALL(m, getAuthorizedStatus()).WillOnce(Return(-1)); },
             [](auto& c) { return valueOf(c.getAuthorizedStatus()); }, -1},
            {"getHDMINativeMode",
             [](auto& m) { EXPECT_CALL(m, getHDMINativeMode(0)).WillOnce(Return(16)); },
             [](auto& c) { return valueOf(c.getHDMINativeMode(0)); }, 16},
            {"getHdmiUserSetting",
             [](auto& m) { EXPECT_CALL(m, getHdmiUserSetting(1)).WillOnce(Return(-1)); },
             [](auto& c) { return valueOf(c.getHdmiUserSetting(1)); }, -1},
            {"setEinkMode", [](auto& m) { EXPECT_CALL(m, setEinkMode(3)).WillOnce(Return(0)); },
             [](auto& c) { return valueOf(c.setEinkMode(3)); }, 0},
            {"updateEinkRegion",
             [](auto& m) { EXPECT_CALL(m, updateEinkRegion(1, 2, 3, 4)).WillOnce(Return(-9)); },
             [](auto& c) { return valueOf(c.updateEinkRegion(1, 2, 3, 4)); }, -9},
            {"forceEinkRefresh",
             [](auto& m) { EXPECT_CALL(m, forceEinkRefresh(false)).WillOnce(Return(11)); },
             [](auto& c) { return valueOf(c.forceEinkRefresh(false)); }, 11},
            {"setEinkUpdateArea",
             [](auto& m) {
                 // The four numbers differ from one another, so two swapped coordinates would not
                 // match the expectation.
                 EXPECT_CALL(m, setEinkUpdateArea(-1, 0, 1920, 1080)).WillOnce(Return(0));
             },
             [](auto& c) { return valueOf(c.setEinkUpdateArea(-1, 0, 1920, 1080)); }, 0},
    };
    return kCases;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one inherited from DisplayConfigTest.
class DisplayConfigForwardingTest : public DisplayConfigTest,
                                    public ::testing::WithParamInterface<ForwardingCase> {};

// For the first row the mock accepts only setDisplayArgs(3, 9, -4, 65538) and answers -7, and the
// HIDL call must return that same -7. The final check requires these methods to log nothing under
// the adapter's tag.
TEST_P(DisplayConfigForwardingTest, PassesArgumentsAndResultUnchanged) {
    GetParam().expect(*mImpl);
    EXPECT_EQ(GetParam().call(*mConfig), GetParam().expected);
    EXPECT_THAT(adapterLines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(PlainMethods, DisplayConfigForwardingTest,
                         ::testing::ValuesIn(forwardingCases()), [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so "supportedSNRSetting true" is registered as
                             // "supportedSNRSetting_true".
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

// One backend return value with the error and mode the client must receive for it, and whether a
// log line is due.
struct ActiveModeCase {
    int backend;
    int32_t error;
    uint32_t mode;
    bool logged;
};

// The backend packs the mode and the error into one int, and the adapter splits them. A backend
// value of 5 becomes error 0 with mode 5, while -2 becomes error -1 with mode 0. The original
// negative code survives only in the log line.
TEST_F(DisplayConfigTest, GetActiveModeTurnsNegativeResultIntoErrorAndLogsIt) {
    const std::vector<ActiveModeCase> cases = {
            {-2, -1, 0, true}, {-1, -1, 0, true}, {INT_MIN, -1, 0, true},
            {0, 0, 0, false},  {5, 0, 5, false},  {INT_MAX, 0, INT_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backend);
        // Without this, the line logged for the -2 row would still be present when the -1 row is
        // checked.
        mLog.clear();
        // Each row adds a newer expectation for the same call. gMock tries the newest first, so
        // the used-up expectations of earlier rows do not get in the way, and a second backend
        // call within a row fails.
        EXPECT_CALL(*mImpl, getActiveMode(4)).WillOnce(Return(c.backend));
        // The checks inside the callback prove nothing if it is not invoked. Counting shows that
        // it ran exactly once, and before getActiveMode returned.
        int calls = 0;
        auto result = mConfig->getActiveMode(4, [&](int32_t error, uint32_t mode) {
            ++calls;
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(mode, c.mode);
            // The error line follows the callback.
            EXPECT_THAT(adapterLines(), IsEmpty());
        });
        EXPECT_TRUE(result.isOk());
        EXPECT_EQ(calls, 1);
        if (c.logged) {
            // The log keeps the exact backend value, so INT_MIN must appear there in full although
            // the client sees -1.
            EXPECT_THAT(adapterLines(),
                        ElementsAre(debugLine(kGetActiveModeSignature +
                                              ": getMode error=" + std::to_string(c.backend))));
        } else {
            EXPECT_THAT(adapterLines(), IsEmpty());
        }
    }
}

// The backend's status and list, with the list the client must receive. The backend writes its
// list whatever the status is, which lets the failure rows show that the adapter drops it.
struct ListCase {
    int ret;
    std::vector<int> backendList;
    std::vector<uint32_t> expected;
};

// Only status 0 counts as success; a positive 1 empties the answer just as -1 does. For status -1
// with {3, 5} the client gets an empty list, yet the log line still reports ret=-1 and a count of
// 2, because it describes what the backend delivered.
TEST_F(DisplayConfigTest, GetSupportedModesAnswersTheListOnlyOnSuccess) {
    const std::vector<ListCase> cases = {
            {0, {3, 5}, {3, 5}},
            {0, {}, {}},
            {1, {3}, {}},
            {-1, {3, 5}, {}},
            // Entries are taken as unsigned 32-bit values, not checked.
            {0, {-1, 0, 255}, {0xFFFFFFFFu, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ret);
        mLog.clear();
        // IsEmpty requires the adapter to pass in an empty vector. SetArgReferee counts arguments
        // from zero, so it fills the second one, the output list, before the status is returned.
        EXPECT_CALL(*mImpl, getSupportedModes(2, IsEmpty()))
                .WillOnce(DoAll(SetArgReferee<1>(c.backendList), Return(c.ret)));
        int calls = 0;
        auto result = mConfig->getSupportedModes(2, [&](const hidl_vec<uint32_t>& modes) {
            ++calls;
            // The row {-1, 0, 255} shows the conversion: -1 comes out as 0xFFFFFFFF, the same 32
            // bits read as unsigned.
            EXPECT_EQ(std::vector<uint32_t>(modes), c.expected);
            // The count line comes before the callback.
            EXPECT_EQ(adapterLines().size(), 1u);
        });
        EXPECT_TRUE(result.isOk());
        EXPECT_EQ(calls, 1);
        EXPECT_THAT(adapterLines(),
                    ElementsAre(debugLine(kGetSupportedModesSignature + ": display[2] ret=" +
                                          std::to_string(c.ret) + ", supported modes count(" +
                                          std::to_string(c.backendList.size()) + ")")));
    }
}

// Follows the same rules as the mode list, but the elements are enum values. Backend number 17
// must reach the client as the PixelFormat whose numeric value is 17.
TEST_F(DisplayConfigTest, GetSupportedPixelFormatsAnswersTheListOnlyOnSuccess) {
    const std::vector<ListCase> cases = {
            {0, {0, 3, 4}, {0, 3, 4}}, {0, {}, {}},  {-1, {}, {}},
            {-1, {1, 2}, {}},          {2, {1}, {}}, {0, {17}, {17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ret);
        mLog.clear();
        EXPECT_CALL(*mImpl, getSupportedPixelFormats(0, IsEmpty()))
                .WillOnce(DoAll(SetArgReferee<1>(c.backendList), Return(c.ret)));
        int calls = 0;
        auto result = mConfig->getSupportedPixelFormats(0, [&](const hidl_vec<PixelFormat>& list) {
            ++calls;
            // The enum elements are turned back into numbers so that the table can hold plain
            // integers for both list tests.
            std::vector<uint32_t> values;
            for (size_t i = 0; i < list.size(); ++i)
                values.push_back(static_cast<uint32_t>(list[i]));
            EXPECT_EQ(values, c.expected);
            // The count line must already be written when the callback runs, before the client
            // sees the list.
            EXPECT_EQ(adapterLines().size(), 1u);
        });
        EXPECT_TRUE(result.isOk());
        EXPECT_EQ(calls, 1);
        EXPECT_THAT(adapterLines(),
                    ElementsAre(debugLine(kGetSupportedPixelFormatsSignature +
                                          ": display[0] ret=" + std::to_string(c.ret) +
                                          ", supported pixel formats count(" +
                                          std::to_string(c.backendList.size()) + ")")));
    }
}

// A backend status and list with the four margins expected from them, in the order margin0 to
// margin3.
struct MarginCase {
    int ret;
    std::vector<int> backendList;
    std::array<int32_t, 4> expected;
};

// A margin list is used only when the status is 0 and it holds exactly four entries; otherwise all
// four margins become 100. Three values {90, 90, 95} are not padded and five are not cut down:
// both give 100 four times. The values themselves are not range-checked, so -1 and 1000 pass
// through.
TEST_F(DisplayConfigTest, GetScreenMarginFallsBackToHundredsUnlessExactlyFourValues) {
    const std::vector<MarginCase> cases = {
            {0, {90, 90, 95, 95}, {90, 90, 95, 95}},
            {0, {-1, 0, 1000, 7}, {-1, 0, 1000, 7}},
            {0, {90, 90, 95}, {100, 100, 100, 100}},
            {0, {90, 90, 95, 95, 80}, {100, 100, 100, 100}},
            {0, {}, {100, 100, 100, 100}},
            {1, {90, 90, 95, 95}, {100, 100, 100, 100}},
            {-1, {}, {100, 100, 100, 100}},
    };
    for (const auto& c : cases) {
        // Several rows share status 0, so the list is part of the trace to tell which row failed.
        SCOPED_TRACE(::testing::PrintToString(c.backendList) + " ret " + std::to_string(c.ret));
        EXPECT_CALL(*mImpl, getScreenMargin(1, IsEmpty()))
                .WillOnce(DoAll(SetArgReferee<1>(c.backendList), Return(c.ret)));
        int calls = 0;
        auto result = mConfig->getScreenMargin(1, [&](const ScreenMargin& margin) {
            ++calls;
            // The extra parentheses keep the preprocessor from splitting the braced initialiser at
            // its commas into separate macro arguments.
            EXPECT_EQ((std::array<int32_t, 4>{margin.margin0, margin.margin1, margin.margin2,
                                              margin.margin3}),
                      c.expected);
        });
        EXPECT_TRUE(result.isOk());
        EXPECT_EQ(calls, 1);
    }
    // The log is not cleared inside this loop, so one check at the end covers every row: the
    // fallback to 100 happens without a log line.
    EXPECT_THAT(adapterLines(), IsEmpty());
}

// The struct is spread over four separate backend arguments. Using 10, 20, 30 and 40 makes any
// exchange of two fields visible.
TEST_F(DisplayConfigTest, SetScreenMarginPassesTheFieldsInOrder) {
    EXPECT_CALL(*mImpl, setScreenMargin(3, 10, 20, 30, 40)).WillOnce(Return(-6));
    auto result = mConfig->setScreenMargin(3, ScreenMargin{10, 20, 30, 40});
    ASSERT_TRUE(result.isOk());
    EXPECT_EQ(static_cast<int32_t>(result), -6);
}

// On failure the client gets the backend's own status, so 3 stays 3, unlike getActiveMode, which
// reduces errors to -1. The record is zeroed for a nonzero status of either sign and handed over
// as written for status 0.
TEST_F(DisplayConfigTest, GetSNRInfoClearsTheRecordOnFailureAndLogsIt) {
    // All four fields are nonzero, so a record that was not cleared after a failure cannot pass
    // for a cleared one.
    const SNRInfo written{1, 2, 3, 4};
    struct Case {
        int ret;
        std::array<int32_t, 4> expected;
    };
    for (const Case& c :
         std::vector<Case>{{3, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}, {0, {1, 2, 3, 4}}}) {
        SCOPED_TRACE(c.ret);
        mLog.clear();
        // The record argument is matched with a wildcard because its fields are examined inside
        // the action, which also needs the reference in order to write the answer.
        EXPECT_CALL(*mImpl, getSNRInfo(0, _)).WillOnce(Invoke([&](int, SNRInfo& info) {
            // The backend starts from an all-zero record.
            EXPECT_EQ(info.featureMode, 0);
            EXPECT_EQ(info.strength1, 0);
            EXPECT_EQ(info.strength2, 0);
            EXPECT_EQ(info.strength3, 0);
            // Written on failure as well, to imitate a backend that leaves data behind before
            // reporting an error.
            info = written;
            return c.ret;
        }));
        int calls = 0;
        auto result = mConfig->getSNRInfo(0, [&](int32_t error, const SNRInfo& info) {
            ++calls;
            EXPECT_EQ(error, c.ret);
            EXPECT_EQ((std::array<int32_t, 4>{info.featureMode, info.strength1, info.strength2,
                                              info.strength3}),
                      c.expected);
            // On failure the error line is already written.
            EXPECT_EQ(adapterLines().size(), c.ret != 0 ? 1u : 0u);
        });
        EXPECT_TRUE(result.isOk());
        EXPECT_EQ(calls, 1);
        if (c.ret != 0) {
            EXPECT_THAT(adapterLines(),
                        ElementsAre(debugLine(kGetSNRInfoSignature +
                                              ": mConfigImpl->getSNRInfo return error, ret=" +
                                              std::to_string(c.ret))));
        } else {
            EXPECT_THAT(adapterLines(), IsEmpty());
        }
    }
}

// Comparing addresses proves that the adapter passes on the caller's reference and makes no copy
// in between. This works because the test calls the adapter object directly, with no transport
// that would have to rebuild the record.
TEST_F(DisplayConfigTest, SetSNRInfoHandsTheReceivedRecordItself) {
    const SNRInfo info{5, 6, 7, 8};
    EXPECT_CALL(*mImpl, setSNRInfo(2, _)).WillOnce(Invoke([&](int, const SNRInfo& received) {
        EXPECT_EQ(&received, &info);
        return 12;
    }));
    auto result = mConfig->setSNRInfo(2, info);
    ASSERT_TRUE(result.isOk());
    EXPECT_EQ(static_cast<int32_t>(result), 12);
}

// The adapter must compare with 1 rather than rely on C++ conversion to bool, under which 2, -1
// and INT_MIN would all become true.
TEST_F(DisplayConfigTest, Supported3DIsTrueOnlyForOne) {
    const std::vector<std::pair<int, bool>> cases = {
            {1, true}, {0, false}, {2, false}, {-1, false}, {INT_MIN, false}};
    for (const auto& [backend, expected] : cases) {
        SCOPED_TRACE(backend);
        EXPECT_CALL(*mImpl, supported3D(6)).WillOnce(Return(backend));
        auto result = mConfig->supported3D(6);
        ASSERT_TRUE(result.isOk());
        EXPECT_EQ(static_cast<bool>(result), expected);
    }
}

// The explicit length 12 keeps the NUL inside the third text (6 + 1 + 5 characters); without it
// the string would end after "before". The empty and the 100000-character texts cover the extremes
// of length.
TEST_F(DisplayConfigTest, DumpDebugInfoPassesTheWholeText) {
    const std::vector<std::string> texts = {"", "one line\n", std::string("before\0after", 12),
                                            std::string(100000, 'x')};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size());
        // The backend reports -1 for every text, and the text must be delivered all the same: this
        // status does not suppress the dump.
        EXPECT_CALL(*mImpl, dumpDebugInfo(IsEmpty()))
                .WillOnce(DoAll(SetArgReferee<0>(text), Return(-1)));
        int calls = 0;
        auto result = mConfig->dumpDebugInfo([&](const hidl_string& dumped) {
            ++calls;
            // ASSERT leaves only the lambda here, but that is enough to keep memcmp from reading
            // beyond a dumped text that is too short.
            ASSERT_EQ(dumped.size(), text.size());
            // memcmp compares past an embedded NUL, where a C string comparison would stop and
            // miss a lost tail.
            EXPECT_EQ(std::memcmp(dumped.c_str(), text.data(), text.size()), 0);
        });
        EXPECT_TRUE(result.isOk());
        EXPECT_EQ(calls, 1);
    }
}

// Counts directory entries, which include ".", ".." and the descriptor that opendir itself holds.
// With 5 descriptors open the result is 8, so only the difference between two calls is meaningful.
size_t openFdCount() {
    size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    // Zero stands for a directory that could not be opened; a successful read counts at least its
    // own descriptor.
    if (dir == nullptr) return 0;
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}

// Lets a unique_ptr own both the handle's memory and the descriptors stored in it.
struct NativeHandleDeleter {
    void operator()(native_handle_t* handle) const {
        // Closing comes first because it reads the descriptors from the handle, which
        // native_handle_delete then frees.
        native_handle_close(handle);
        native_handle_delete(handle);
    }
};
using UniqueNativeHandle = std::unique_ptr<native_handle_t, NativeHandleDeleter>;

// The backend must receive the number of the first descriptor itself, not a duplicate, and the
// descriptor must still be open after the call. Ownership stays with the caller's handle
// throughout.
TEST_F(DisplayConfigTest, SetEinkBufferFdPassesTheFirstDescriptorWithoutOwningIt) {
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    // Room for two descriptors and one integer. The data array holds descriptors first, so data[0]
    // and data[1] are the pipe ends and data[2] is the integer.
    UniqueNativeHandle handle(native_handle_create(2, 1));
    ASSERT_NE(handle, nullptr);
    // Once both pipe ends are stored, the handle's deleter closes them, so the test must not close
    // them separately.
    handle->data[0] = pipeFds[0];
    handle->data[1] = pipeFds[1];
    handle->data[2] = 77;
    // A hidl_handle built from a raw pointer only refers to it, so the unique_ptr remains the
    // single owner.
    const hidl_handle buffer(handle.get());

    // Taken after the pipe exists, so any later difference comes from the call under test.
    const size_t fdsBefore = openFdCount();
    EXPECT_CALL(*mImpl, setEinkBufferFd(pipeFds[0])).WillOnce(Invoke([&](int) {
        // Counting during the backend call catches a duplicate that the adapter would close again
        // before returning; the count after the call catches one that it leaves open.
        EXPECT_EQ(openFdCount(), fdsBefore) << "the adapter duplicated the descriptor";
        return 4;
    }));
    auto result = mConfig->setEinkBufferFd(buffer);
    ASSERT_TRUE(result.isOk());
    EXPECT_EQ(static_cast<int32_t>(result), 4);
    EXPECT_EQ(openFdCount(), fdsBefore);
    // F_GETFD changes nothing and returns -1 for a closed descriptor.
    EXPECT_NE(fcntl(pipeFds[0], F_GETFD), -1) << "the adapter closed the descriptor";
    EXPECT_EQ(handle->data[0], pipeFds[0]);
}

// Two kinds of handle give the adapter no descriptor: one with no native handle behind it, and one
// that stores only integers. Both must yield -1 without reaching the backend.
TEST_F(DisplayConfigTest, SetEinkBufferFdRefusesAHandleWithoutDescriptor) {
    // StrictMock: any backend call fails the test.
    auto noHandle = mConfig->setEinkBufferFd(hidl_handle());
    ASSERT_TRUE(noHandle.isOk());
    EXPECT_EQ(static_cast<int32_t>(noHandle), -1);

    // With zero descriptors and two integers, data[0] exists but is an integer. Checking only that
    // the handle is non-null would therefore pass an unrelated number on as a descriptor.
    UniqueNativeHandle intsOnly(native_handle_create(0, 2));
    ASSERT_NE(intsOnly, nullptr);
    auto noFd = mConfig->setEinkBufferFd(hidl_handle(intsOnly.get()));
    ASSERT_TRUE(noFd.isOk());
    EXPECT_EQ(static_cast<int32_t>(noFd), -1);
}

// The setters and getters of aspect ratio and margin stand in opposite order in the interface and
// the backend. Distinct answers from 21 to 23, and a first margin of 5, show which backend
// operation each HIDL call reached, and InSequence fixes the order of the calls.
TEST_F(DisplayConfigTest, SwappedPairsReachTheirOwnBackendOperations) {
    ::testing::InSequence sequence;
    EXPECT_CALL(*mImpl, setAspectRatio(0, 2)).WillOnce(Return(21));
    EXPECT_CALL(*mImpl, getAspectRatio(0)).WillOnce(Return(22));
    EXPECT_CALL(*mImpl, setScreenMargin(0, 1, 2, 3, 4)).WillOnce(Return(23));
    EXPECT_CALL(*mImpl, getScreenMargin(0, _))
            .WillOnce(DoAll(SetArgReferee<1>(std::vector<int>{5, 6, 7, 8}), Return(0)));
    EXPECT_EQ(valueOf(mConfig->setAspectRatio(0, static_cast<AspectRatio>(2))), 21);
    EXPECT_EQ(valueOf(mConfig->getAspectRatio(0)), 22);
    EXPECT_EQ(valueOf(mConfig->setScreenMargin(0, ScreenMargin{1, 2, 3, 4})), 23);
    // Starts at a value the backend does not supply, so the final check also fails if the callback
    // does not run.
    int32_t first = 0;
    EXPECT_TRUE(
            mConfig->getScreenMargin(0, [&](const ScreenMargin& m) { first = m.margin0; }).isOk());
    EXPECT_EQ(first, 5);
}

// The fixture's own adapter already holds a reference, so the counts are compared with a starting
// value instead of fixed numbers. Creating a second adapter must add exactly one reference, and
// destroying it must give back that one and no more.
TEST_F(DisplayConfigTest, DestructionReleasesOnlyItsOwnReference) {
    const int32_t before = mImpl->getStrongCount();
    sp<DisplayConfig> second(new DisplayConfig(mImpl));
    EXPECT_EQ(mImpl->getStrongCount(), before + 1);
    second.clear();
    EXPECT_EQ(mImpl->getStrongCount(), before);
}

// Under the Itanium C++ ABI a pointer to a virtual member function holds one plus the byte offset
// of its slot in the virtual table; the ARM variant holds the plain offset and flags "virtual" in
// the adjustment's low bit instead.
template <typename Member>
size_t vtableSlot(Member member) {
    // Mirrors the two words of an Itanium member function pointer, in their order in memory.
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    // Stops the build on an ABI whose member function pointers have another size, where the
    // decoding below would be meaningless.
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation representation;
    // Copying the bytes reads the representation without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&representation, &member, sizeof(representation));
#if defined(__arm__) || defined(__aarch64__)
    EXPECT_EQ(representation.adjustment & 1, 1) << "not a virtual member function";
    // On 64-bit ARM an offset of 48 bytes divided by 8-byte entries gives slot 6.
    return representation.pointer / sizeof(void*);
#else
    EXPECT_EQ(representation.pointer & 1u, 1u) << "not a virtual member function";
    // On x86-64 the same slot 6 is stored as 49; taking off the marker leaves 48, and 48 / 8 is 6.
    return (representation.pointer - 1) / sizeof(void*);
#endif
}

// A host compiled for the backend's published order calls by slot, not by name: each operation
// must sit in its own slot, the getters of the aspect-ratio and margin pairs before their setters.
TEST(IDisplayConfigImplLayout, OperationsOccupyTheSlotsOfTheBackendOrder) {
    // The row order is itself the expectation: row i must sit in slot 6 + i. Sorting these rows or
    // grouping them differently would change what is tested, and a virtual method inserted into
    // the class moves every operation after it.
    const std::vector<std::pair<const char*, size_t>> slots = {
            {"setDisplayArgs", vtableSlot(&IDisplayConfigImpl::setDisplayArgs)},
            {"getDisplayPortType", vtableSlot(&IDisplayConfigImpl::getDisplayPortType)},
            {"setDisplayPortType", vtableSlot(&IDisplayConfigImpl::setDisplayPortType)},
            {"getActiveMode", vtableSlot(&IDisplayConfigImpl::getActiveMode)},
            {"setActiveMode", vtableSlot(&IDisplayConfigImpl::setActiveMode)},
            {"getSupportedModes", vtableSlot(&IDisplayConfigImpl::getSupportedModes)},
            {"supported3D", vtableSlot(&IDisplayConfigImpl::supported3D)},
            {"get3DLayerMode", vtableSlot(&IDisplayConfigImpl::get3DLayerMode)},
            {"set3DLayerMode", vtableSlot(&IDisplayConfigImpl::set3DLayerMode)},
            {"getSupportedPixelFormats", vtableSlot(&IDisplayConfigImpl::getSupportedPixelFormats)},
            {"getPixelFormat", vtableSlot(&IDisplayConfigImpl::getPixelFormat)},
            {"setPixelFormat", vtableSlot(&IDisplayConfigImpl::setPixelFormat)},
            {"getCurrentDataspace", vtableSlot(&IDisplayConfigImpl::getCurrentDataspace)},
            {"getDataspaceMode", vtableSlot(&IDisplayConfigImpl::getDataspaceMode)},
            {"setDataspaceMode", vtableSlot(&IDisplayConfigImpl::setDataspaceMode)},
            {"getMaxLuminance", vtableSlot(&IDisplayConfigImpl::getMaxLuminance)},
            {"setMaxLuminance", vtableSlot(&IDisplayConfigImpl::setMaxLuminance)},
            {"getAspectRatio", vtableSlot(&IDisplayConfigImpl::getAspectRatio)},
            {"setAspectRatio", vtableSlot(&IDisplayConfigImpl::setAspectRatio)},
            {"getScreenMargin", vtableSlot(&IDisplayConfigImpl::getScreenMargin)},
            {"setScreenMargin", vtableSlot(&IDisplayConfigImpl::setScreenMargin)},
            {"getEnhanceComponent", vtableSlot(&IDisplayConfigImpl::getEnhanceComponent)},
            {"setEnhanceComponent", vtableSlot(&IDisplayConfigImpl::setEnhanceComponent)},
            {"supportedSNRSetting", vtableSlot(&IDisplayConfigImpl::supportedSNRSetting)},
            {"getSNRInfo", vtableSlot(&IDisplayConfigImpl::getSNRInfo)},
            {"setSNRInfo", vtableSlot(&IDisplayConfigImpl::setSNRInfo)},
            {"configHdcp", vtableSlot(&IDisplayConfigImpl::configHdcp)},
            {"getConnectedHdcpLevel", vtableSlot(&IDisplayConfigImpl::getConnectedHdcpLevel)},
            {"getAuthorizedStatus", vtableSlot(&IDisplayConfigImpl::getAuthorizedStatus)},
            {"dumpDebugInfo", vtableSlot(&IDisplayConfigImpl::dumpDebugInfo)},
            {"getHDMINativeMode", vtableSlot(&IDisplayConfigImpl::getHDMINativeMode)},
            {"getHdmiUserSetting", vtableSlot(&IDisplayConfigImpl::getHdmiUserSetting)},
            {"setEinkMode", vtableSlot(&IDisplayConfigImpl::setEinkMode)},
            {"setEinkBufferFd", vtableSlot(&IDisplayConfigImpl::setEinkBufferFd)},
            {"updateEinkRegion", vtableSlot(&IDisplayConfigImpl::updateEinkRegion)},
            {"forceEinkRefresh", vtableSlot(&IDisplayConfigImpl::forceEinkRefresh)},
            {"setEinkUpdateArea", vtableSlot(&IDisplayConfigImpl::setEinkUpdateArea)},
    };
    // Guards the table itself, since a row dropped at the end would otherwise go unnoticed.
    ASSERT_EQ(slots.size(), 37u);
    // Two destructor entries and the four RefBase hooks come first.
    constexpr size_t kFirstOperationSlot = 6;
    for (size_t i = 0; i < slots.size(); ++i) {
        // getAspectRatio is row 17 and must be in slot 23, with setAspectRatio next in slot 24;
        // the last row, 36, belongs in slot 42.
        EXPECT_EQ(slots[i].second, kFirstOperationSlot + i) << slots[i].first;
    }
}

// Clients built against the published interface call DisplayConfig by slot as well: the IBase
// methods, then the destructor's two entries, then the 37 methods in IDisplayConfig's own order
// (each aspect-ratio and margin setter before its getter, unlike the backend).
TEST(DisplayConfigLayout, IBaseMethodsThenDestructorThenTheInterfaceInDeclarationOrder) {
    using DC = DisplayConfig;
    // These eleven methods must fill slots 0 to 10. Unlike the backend's table, this one has no
    // RefBase hooks in front, so isRemote is at slot 0.
    const std::vector<std::pair<const char*, size_t>> ibase = {
            {"isRemote", vtableSlot(&DC::isRemote)},
            {"interfaceChain", vtableSlot(&DC::interfaceChain)},
            {"debug", vtableSlot(&DC::debug)},
            {"interfaceDescriptor", vtableSlot(&DC::interfaceDescriptor)},
            {"getHashChain", vtableSlot(&DC::getHashChain)},
            {"setHALInstrumentation", vtableSlot(&DC::setHALInstrumentation)},
            {"linkToDeath", vtableSlot(&DC::linkToDeath)},
            {"ping", vtableSlot(&DC::ping)},
            {"getDebugInfo", vtableSlot(&DC::getDebugInfo)},
            {"notifySyspropsChanged", vtableSlot(&DC::notifySyspropsChanged)},
            {"unlinkToDeath", vtableSlot(&DC::unlinkToDeath)},
    };
    for (size_t i = 0; i < ibase.size(); ++i) {
        EXPECT_EQ(ibase[i].second, i) << ibase[i].first;
    }
    // As with the backend table, the position of a row decides its expected slot, so rows must
    // follow the interface's declaration order.
    const std::vector<std::pair<const char*, size_t>> methods = {
            {"setDisplayArgs", vtableSlot(&DC::setDisplayArgs)},
            {"getDisplayPortType", vtableSlot(&DC::getDisplayPortType)},
            {"setDisplayPortType", vtableSlot(&DC::setDisplayPortType)},
            {"getActiveMode", vtableSlot(&DC::getActiveMode)},
            {"setActiveMode", vtableSlot(&DC::setActiveMode)},
            {"getSupportedModes", vtableSlot(&DC::getSupportedModes)},
            {"supported3D", vtableSlot(&DC::supported3D)},
            {"get3DLayerMode", vtableSlot(&DC::get3DLayerMode)},
            {"set3DLayerMode", vtableSlot(&DC::set3DLayerMode)},
            {"getSupportedPixelFormats", vtableSlot(&DC::getSupportedPixelFormats)},
            {"getPixelFormat", vtableSlot(&DC::getPixelFormat)},
            {"setPixelFormat", vtableSlot(&DC::setPixelFormat)},
            {"getCurrentDataspace", vtableSlot(&DC::getCurrentDataspace)},
            {"getDataspaceMode", vtableSlot(&DC::getDataspaceMode)},
            {"setDataspaceMode", vtableSlot(&DC::setDataspaceMode)},
            {"getMaxLuminance", vtableSlot(&DC::getMaxLuminance)},
            {"setMaxLuminance", vtableSlot(&DC::setMaxLuminance)},
            {"setAspectRatio", vtableSlot(&DC::setAspectRatio)},
            {"getAspectRatio", vtableSlot(&DC::getAspectRatio)},
            {"setScreenMargin", vtableSlot(&DC::setScreenMargin)},
            {"getScreenMargin", vtableSlot(&DC::getScreenMargin)},
            {"getEnhanceComponent", vtableSlot(&DC::getEnhanceComponent)},
            {"setEnhanceComponent", vtableSlot(&DC::setEnhanceComponent)},
            {"supportedSNRSetting", vtableSlot(&DC::supportedSNRSetting)},
            {"getSNRInfo", vtableSlot(&DC::getSNRInfo)},
            {"setSNRInfo", vtableSlot(&DC::setSNRInfo)},
            {"configHdcp", vtableSlot(&DC::configHdcp)},
            {"getConnectedHdcpLevel", vtableSlot(&DC::getConnectedHdcpLevel)},
            {"getAuthorizedStatus", vtableSlot(&DC::getAuthorizedStatus)},
            {"dumpDebugInfo", vtableSlot(&DC::dumpDebugInfo)},
            {"getHDMINativeMode", vtableSlot(&DC::getHDMINativeMode)},
            {"getHdmiUserSetting", vtableSlot(&DC::getHdmiUserSetting)},
            {"setEinkMode", vtableSlot(&DC::setEinkMode)},
            {"setEinkBufferFd", vtableSlot(&DC::setEinkBufferFd)},
            {"updateEinkRegion", vtableSlot(&DC::updateEinkRegion)},
            {"forceEinkRefresh", vtableSlot(&DC::forceEinkRefresh)},
            {"setEinkUpdateArea", vtableSlot(&DC::setEinkUpdateArea)},
    };
    // The two added entries are the destructor's, in slots 11 and 12, so the first interface
    // method is expected in slot 13.
    const size_t firstMethodSlot = ibase.size() + 2;
    for (size_t i = 0; i < methods.size(); ++i) {
        // Here setAspectRatio is row 17 and so belongs in slot 30, with getAspectRatio in 31; the
        // last method, row 36, lands in slot 49.
        EXPECT_EQ(methods[i].second, firstMethodSlot + i) << methods[i].first;
    }
}

// The backend's slot numbers start with RefBase's entries, which holds only while RefBase is the
// base at offset zero. Another polymorphic base placed before it would shift the operations.
TEST(IDisplayConfigImplLayout, RefBaseIsTheFirstAndOnlyBase) {
    static_assert(std::is_abstract_v<IDisplayConfigImpl>);
    static_assert(std::is_base_of_v<::android::RefBase, IDisplayConfigImpl>);
    // The interface is abstract, so a mock instance supplies the object whose addresses are
    // compared.
    sp<StrictMock<MockDisplayConfigImpl>> impl(new StrictMock<MockDisplayConfigImpl>());
    IDisplayConfigImpl* backend = impl.get();
    // Both sides are cast to void* to compare raw addresses. Comparing the typed pointers would
    // convert one to the other first and hide any offset between them.
    EXPECT_EQ(static_cast<void*>(static_cast<::android::RefBase*>(backend)),
              static_cast<void*>(backend));
}

}  // namespace
}  // namespace vendor::display::config::V1_0::implementation
