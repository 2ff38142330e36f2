// The two VTS modules run as on a device, against the real composer-host and displayoutputd on
// a TV platform and on any other: they pass against the sample backend and leave it as they found
// it, and each backend fault composer-host can play fails exactly the tests that name it.

#include <gtest/gtest.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunningSystem.h"

namespace {

using ::aidl::vendor::display::output::IDisplayOutputManager;
using ::testsupport::ChildOptions;
using ::testsupport::ProgramResult;
using ::testsupport::RunningSystem;
using ::vendor::display::config::V1_0::IDisplayConfig;

constexpr auto kSuiteTimeout = std::chrono::seconds(90);
using Names = std::set<std::string>;

struct SuiteRun {
    int status = -1;
    int ran = 0;
    Names failed;  // test names without fixture and instance, e.g. "ScreenMarginRoundTrip"
    std::string output;
};

// "PerInstance/Fixture.Name/0_default" -> "Name".
std::string testName(const std::string& full) {
    const size_t dot = full.find('.');
    const size_t slash = full.find('/', dot);
    if (dot == std::string::npos || slash == std::string::npos) return full;
    return full.substr(dot + 1, slash - dot - 1);
}

SuiteRun runSuite(const char* path, const RunningSystem& system) {
    ChildOptions options;
    options.env = system.environment();
    const ProgramResult result =
            testsupport::runProgram(path, {"--gtest_color=no"}, options, kSuiteTimeout);
    SuiteRun run;
    run.status = result.status;
    run.output = result.out + result.err;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const bool running = line.rfind("[ RUN      ] PerInstance/", 0) == 0;
        const bool failed = line.rfind("[  FAILED  ] PerInstance/", 0) == 0;
        if (!running && !failed) continue;
        std::string full = line.substr(13);
        full = full.substr(0, full.find_first_of(" ,"));
        if (running) ++run.ran;
        if (failed) run.failed.insert(testName(full));
    }
    return run;
}

// Everything the two interfaces can read back, in one text: the HAL's own dump but for its
// e-ink line (the interface has no e-ink getters, so nothing can put those values back), and
// the service's answers.
std::string systemState(const RunningSystem& system) {
    std::ostringstream out;
    const android::sp<IDisplayConfig> hal = IDisplayConfig::getService("default");
    if (hal != nullptr) {
        hal->dumpDebugInfo([&](const android::hardware::hidl_string& text) {
            std::istringstream dump(std::string(text.c_str(), text.size()));
            for (std::string line; std::getline(dump, line);) {
                if (line.rfind("eink:", 0) != 0) out << line << '\n';
            }
        });
    }
    const std::shared_ptr<IDisplayOutputManager>& service = system.client();
    if (service == nullptr) return out.str();
    int32_t value = 0;
    bool flag = false;
    std::vector<int32_t> list;
    const auto number = [&](const char* name) { out << name << '=' << value << '\n'; };
    service->getDisplayOutputMode(0, &value);
    number("mode");
    service->getDisplay3DMode(0, &value);
    number("3d");
    service->getSmartBacklight(0, &value);
    number("backlight");
    service->getColorTemperature(0, &value);
    number("temperature");
    service->getHdmiFullscreen(0, &flag);
    out << "fullscreen=" << flag << '\n';
    service->getReadingMode(0, &flag);
    out << "reading=" << flag << '\n';
    service->getBlackWhiteMode(0, &flag);
    out << "blackwhite=" << flag << '\n';
    service->getDisplayMargin(0, &list);
    for (int32_t margin : list) out << "margin=" << margin << '\n';
    return out.str();
}

struct Case {
    const char* name;
    bool tv;
    const char* fault;  // empty: the backend as it is
    Names hidlFailures;
    Names aidlFailures;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// The suite ran against an instance and failed exactly the expected tests; its output once if not.
void expectFailures(const SuiteRun& run, const Names& expected) {
    const bool ok =
            run.ran > 0 && run.failed == expected && run.status == (expected.empty() ? 0 : 1);
    EXPECT_TRUE(ok) << "expected " << expected.size() << " failed test(s), got "
                    << run.failed.size() << " with status " << run.status << ":\n"
                    << run.output;
    for (const std::string& name : expected) {
        EXPECT_EQ(1u, run.failed.count(name)) << name << " did not fail";
    }
    for (const std::string& name : run.failed) {
        EXPECT_EQ(1u, expected.count(name)) << name << " failed";
    }
}

class VtsConformanceTest : public ::testing::TestWithParam<Case> {};

TEST_P(VtsConformanceTest, SuitesFailExactlyTheTestsThatNameTheFault) {
    const Case& c = GetParam();
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    if (c.tv) {
        ASSERT_TRUE(system.setProperty("ro.build.characteristics", "tv"));
    }
    std::vector<std::string> flags = {"--log-level", "error"};
    if (c.fault[0] != '\0') flags.insert(flags.end(), {"--fault", c.fault});
    ASSERT_TRUE(system.start(flags)) << system.diagnostics();
    const std::string before = systemState(system);

    expectFailures(runSuite(HIDL_VTS_PATH, system), c.hidlFailures);
    expectFailures(runSuite(AIDL_VTS_PATH, system), c.aidlFailures);

    // A faulty backend cannot be put back; a sound one must be.
    if (c.fault[0] == '\0') {
        EXPECT_EQ(before, systemState(system));
    }
    EXPECT_TRUE(system.composer()->running()) << system.diagnostics();
    EXPECT_TRUE(system.service()->running()) << system.diagnostics();
}

// A TV platform reads margins and the output mode from the HAL; any other keeps its own copy,
// so a backend fault there shows only where the service asks the HAL.
INSTANTIATE_TEST_SUITE_P(
        Backends, VtsConformanceTest,
        testing::Values(Case{"SoundDefault", false, "", {}, {}}, Case{"SoundTv", true, "", {}, {}},
                        Case{"MarginThreeValuesDefault",
                             false,
                             "margin-three-values",
                             {"ScreenMarginRoundTrip"},
                             {}},
                        Case{"MarginThreeValuesTv",
                             true,
                             "margin-three-values",
                             {"ScreenMarginRoundTrip"},
                             {"MarginRoundTrip"}},
                        Case{"ActiveModeUnsupportedDefault",
                             false,
                             "active-mode-unsupported",
                             {"ActiveModeIsSupported"},
                             {"ActiveModeIsSupported"}},
                        Case{"ActiveModeUnsupportedTv",
                             true,
                             "active-mode-unsupported",
                             {"ActiveModeIsSupported"},
                             {"ActiveModeIsSupported", "OutputModeRoundTrip"}},
                        Case{"EnhanceDropsValueDefault",
                             false,
                             "enhance-drops-value",
                             {"EnhanceComponentRoundTrip"},
                             {"EnhanceComponentRoundTrip", "BlackWhiteModeHoldsSaturation"}},
                        Case{"EnhanceDropsValueTv",
                             true,
                             "enhance-drops-value",
                             {"EnhanceComponentRoundTrip"},
                             {"EnhanceComponentRoundTrip", "BlackWhiteModeHoldsSaturation"}},
                        Case{"SnrDropsValueDefault",
                             false,
                             "snr-drops-value",
                             {"SNRInfoRoundTrip"},
                             {"SNRConfigRoundTrip"}},
                        Case{"SnrDropsValueTv",
                             true,
                             "snr-drops-value",
                             {"SNRInfoRoundTrip"},
                             {"SNRConfigRoundTrip"}},
                        Case{"PortTypeTwoBitsDefault",
                             false,
                             "port-type-two-bits",
                             {"EnumGettersAnswerEnumerators"},
                             {"EnumAnswersAreEnumerators"}},
                        Case{"PortTypeTwoBitsTv",
                             true,
                             "port-type-two-bits",
                             {"EnumGettersAnswerEnumerators"},
                             {"EnumAnswersAreEnumerators"}}),
        [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
