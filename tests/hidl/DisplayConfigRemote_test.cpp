// The generated proxy and stub carrying every IDisplayConfig method between two processes.
#include <gtest/gtest.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeDisplayConfig.h"
#include "RemoteFixture.h"

namespace hidltest {
namespace {

using namespace ::vendor::display::config::V1_0;

// Unwraps an answer for the rows below. A failed call is recorded with its description and becomes
// T{}, so the row goes on to its own comparison. Where T{} happens to match, as it would for the
// false answer of supported3D(0), the recorded failure still fails the test.
template <typename T>
T valueOf(Return<T> ret) {
    EXPECT_TRUE(ret.isOk()) << ret.description();
    return ret.isOk() ? static_cast<T>(ret) : T{};
}

// One row of the table. The method name ends up in the test's name, so it must be unique and made
// of letters, digits or underscores. The check returns void, which the ASSERT macros used inside
// some rows require.
struct MethodCase {
    const char* method;
    std::function<void(IDisplayConfig&)> check;
};

// Each row calls one method with values the fake folds into its answer (FakeDisplayConfig.cpp).
const MethodCase kMethodCases[] = {
        {"setDisplayArgs",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.setDisplayArgs(1, 2, 3, 4)), 11234); }},
        {"getDisplayPortType",
         [](IDisplayConfig& c) {
             // The fake answers 1 << 2 = 4, the number of DISPLAY_PORT_HDMI.
             EXPECT_EQ(valueOf(c.getDisplayPortType(2)), DisplayPortType::DISPLAY_PORT_HDMI);
         }},
        {"setDisplayPortType",
         [](IDisplayConfig& c) {
             // 30000 + 1 * 100 + 8, where 8 is the number of DISPLAY_PORT_VGA.
             EXPECT_EQ(valueOf(c.setDisplayPortType(1, DisplayPortType::DISPLAY_PORT_VGA)), 30108);
         }},
        {"getActiveMode",
         [](IDisplayConfig& c) {
             // The checks on the values sit inside the callback, so a callback that never ran
             // would skip them unnoticed. The counter catches that, and a second run as well.
             int calls = 0;
             ASSERT_TRUE(c.getActiveMode(3, [&](int32_t error, uint32_t mode) {
                              ++calls;
                              EXPECT_EQ(error, -3);
                              // 0x80000000 | 3: the top bit is set, so the mode has to cross as a
                              // full unsigned 32-bit number.
                              EXPECT_EQ(mode, 0x80000003u);
                          }).isOk());
             EXPECT_EQ(calls, 1);
         }},
        {"setActiveMode",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.setActiveMode(1, 0xfffffff0u)), 50016); }},
        {"getSupportedModes",
         [](IDisplayConfig& c) {
             // Filled inside the callback, because the vector passed there is lent for the
             // duration of the call. If the callback never ran, this one would stay empty and fail
             // the comparison, so no counter is needed.
             std::vector<uint32_t> modes;
             ASSERT_TRUE(c.getSupportedModes(5, [&](const hidl_vec<uint32_t>& m) {
                              modes = m;
                          }).isOk());
             EXPECT_EQ(modes, (std::vector<uint32_t>{5, 0, 0xffffffffu, 0}));
         }},
        {"supported3D",
         [](IDisplayConfig& c) {
             // Both answers are asked for, so a result stuck at one value cannot pass.
             EXPECT_TRUE(valueOf(c.supported3D(1)));
             EXPECT_FALSE(valueOf(c.supported3D(0)));
         }},
        {"get3DLayerMode",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.get3DLayerMode(4)), 80004); }},
        {"set3DLayerMode",
         [](IDisplayConfig& c) {
             // 90000 + 2 * 100 + 7: the enum's number has to arrive as it was sent.
             EXPECT_EQ(valueOf(c.set3DLayerMode(2, static_cast<LayerMode>(7))), 90207);
         }},
        {"getSupportedPixelFormats",
         [](IDisplayConfig& c) {
             std::vector<PixelFormat> formats;
             ASSERT_TRUE(c.getSupportedPixelFormats(2, [&](const hidl_vec<PixelFormat>& f) {
                              formats = f;
                          }).isOk());
             // The first entry is the display number 2 turned into a format; the cast -1 checks
             // that a value with all bits set survives inside a vector of enums.
             EXPECT_EQ(formats, (std::vector<PixelFormat>{PixelFormat::PIXEL_FORMAT_YUV420_10bit,
                                                          PixelFormat::PIXEL_FORMAT_NUM,
                                                          static_cast<PixelFormat>(-1)}));
         }},
        {"getPixelFormat",
         [](IDisplayConfig& c) {
             // The fake adds 1 to the display, so 3 comes back as format 4.
             EXPECT_EQ(valueOf(c.getPixelFormat(3)), PixelFormat::PIXEL_FORMAT_RGB888_8bit);
         }},
        {"setPixelFormat",
         [](IDisplayConfig& c) {
             // 120000 + 1 * 100 + 3, the format being number 3.
             EXPECT_EQ(valueOf(c.setPixelFormat(1, PixelFormat::PIXEL_FORMAT_YUV444_8bit)), 120103);
         }},
        {"getCurrentDataspace",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.getCurrentDataspace(6)), 130006); }},
        {"getDataspaceMode",
         [](IDisplayConfig& c) {
             EXPECT_EQ(valueOf(c.getDataspaceMode(1)), Dataspace::DATASPACE_MODE_HDR);
         }},
        {"setDataspaceMode",
         [](IDisplayConfig& c) {
             // 150000 + 2 * 100 + 3, the mode being number 3.
             EXPECT_EQ(valueOf(c.setDataspaceMode(2, Dataspace::DATASPACE_MODE_SDR)), 150203);
         }},
        {"getMaxLuminance",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.getMaxLuminance(1)), 160001); }},
        {"setMaxLuminance",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.setMaxLuminance(1, 500)), 171500); }},
        {"setAspectRatio",
         [](IDisplayConfig& c) {
             EXPECT_EQ(valueOf(c.setAspectRatio(0, AspectRatio::ASPECT_RATIO_16_9)), 180003);
         }},
        {"getAspectRatio",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.getAspectRatio(2)), 190002); }},
        {"setScreenMargin",
         [](IDisplayConfig& c) {
             // 200000 + 1 * 10000 + 1234: each margin has its own digit, so struct fields that
             // changed places would show.
             EXPECT_EQ(valueOf(c.setScreenMargin(1, ScreenMargin{1, 2, 3, 4})), 211234);
         }},
        {"getScreenMargin",
         [](IDisplayConfig& c) {
             int calls = 0;
             ASSERT_TRUE(c.getScreenMargin(90, [&](const ScreenMargin& m) {
                              ++calls;
                              // 90 is no real display here but a seed: the four margins count up
                              // from it, which makes every field different.
                              EXPECT_EQ(m, (ScreenMargin{90, 91, 92, 93}));
                          }).isOk());
             EXPECT_EQ(calls, 1);
         }},
        {"getEnhanceComponent",
         [](IDisplayConfig& c) {
             EXPECT_EQ(valueOf(c.getEnhanceComponent(1, EnhanceItem::ENHANCE_SATURATION)), 220106);
         }},
        {"setEnhanceComponent",
         [](IDisplayConfig& c) {
             // 230000 + 0 * 1000 + 1 * 100 + 50.
             EXPECT_EQ(valueOf(c.setEnhanceComponent(0, EnhanceItem::ENHANCE_BRIGHT, 50)), 230150);
         }},
        {"supportedSNRSetting",
         [](IDisplayConfig& c) {
             EXPECT_TRUE(valueOf(c.supportedSNRSetting(2)));
             EXPECT_FALSE(valueOf(c.supportedSNRSetting(1)));
         }},
        {"getSNRInfo",
         [](IDisplayConfig& c) {
             int calls = 0;
             ASSERT_TRUE(c.getSNRInfo(3, [&](int32_t error, const SNRInfo& info) {
                              ++calls;
                              EXPECT_EQ(error, -3);
                              // The fields are 1, 2, 3 and 4 times the display, so a mixed-up
                              // field order fails.
                              EXPECT_EQ(info, (SNRInfo{3, 6, 9, 12}));
                          }).isOk());
             EXPECT_EQ(calls, 1);
         }},
        {"setSNRInfo",
         [](IDisplayConfig& c) {
             // 260000 + 1 * 10000 + 1234: the display's digit turns the leading 26 into 27.
             EXPECT_EQ(valueOf(c.setSNRInfo(1, SNRInfo{1, 2, 3, 4})), 271234);
         }},
        {"configHdcp",
         [](IDisplayConfig& c) {
             EXPECT_EQ(valueOf(c.configHdcp(true)), 270001);
             EXPECT_EQ(valueOf(c.configHdcp(false)), 270000);
         }},
        {"getConnectedHdcpLevel",
         [](IDisplayConfig& c) {
             EXPECT_EQ(valueOf(c.getConnectedHdcpLevel()), HdcpLevel::HDCP_V2_2);
         }},
        {"getAuthorizedStatus",
         [](IDisplayConfig& c) {
             EXPECT_EQ(valueOf(c.getAuthorizedStatus()), AuthorizedStatus::AUTHORIZED);
         }},
        {"dumpDebugInfo",
         [](IDisplayConfig& c) {
             std::string text;
             ASSERT_TRUE(c.dumpDebugInfo([&](const hidl_string& t) {
                              // Copied with its size, so that a zero byte in the text would not
                              // cut it short.
                              text.assign(t.c_str(), t.size());
                          }).isOk());
             EXPECT_EQ(text, kDumpText);
         }},
        {"getHDMINativeMode",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.getHDMINativeMode(1)), 310001); }},
        {"getHdmiUserSetting",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.getHdmiUserSetting(2)), 320002); }},
        {"setEinkMode", [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.setEinkMode(7)), 330007); }},
        {"setEinkBufferFd",
         [](IDisplayConfig& c) {
             // No handle at all reaches the server as none.
             EXPECT_EQ(valueOf(c.setEinkBufferFd(hidl_handle())), -1);
         }},
        {"updateEinkRegion",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.updateEinkRegion(1, 2, 3, 4)), 351234); }},
        {"forceEinkRefresh",
         [](IDisplayConfig& c) {
             EXPECT_EQ(valueOf(c.forceEinkRefresh(true)), 360001);
             EXPECT_EQ(valueOf(c.forceEinkRefresh(false)), 360000);
         }},
        {"setEinkUpdateArea",
         [](IDisplayConfig& c) { EXPECT_EQ(valueOf(c.setEinkUpdateArea(4, 3, 2, 1)), 374321); }},
};

// RemoteFixture supplies the server and the client object, and has to be a GoogleTest fixture
// itself: WithParamInterface adds nothing but the parameter.
class DisplayConfigRemoteTest : public RemoteFixture,
                                public ::testing::WithParamInterface<MethodCase> {};

TEST_P(DisplayConfigRemoteTest, ClientGetsWhatTheImplementationAnswered) {
    // A fatal failure inside startServer returns from that function alone. The wrapper ends the
    // test here as well, before mConfig is used.
    ASSERT_NO_FATAL_FAILURE(startServer());
    // An object living in this process would give the same answers without the proxy and the stub
    // ever being used.
    ASSERT_TRUE(mConfig->isRemote());
    GetParam().check(*mConfig);
}

// A row added to the table becomes a test of its own, such as
// EveryMethod/DisplayConfigRemoteTest.ClientGetsWhatTheImplementationAnswered/setDisplayArgs.
INSTANTIATE_TEST_SUITE_P(EveryMethod, DisplayConfigRemoteTest, ::testing::ValuesIn(kMethodCases),
                         [](const ::testing::TestParamInfo<MethodCase>& info) {
                             return std::string(info.param.method);
                         });

}  // namespace
}  // namespace hidltest
