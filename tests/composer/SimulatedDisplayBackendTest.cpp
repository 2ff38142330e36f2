/*
 * Drives the simulated display backend through its public calls and pins down what it stores for
 * each display, which values it refuses and with which error, and what its dump and call trace
 * say. Most tests build a backend from a BackendConfig, call setters, then read the effect back
 * through getters or through the displayState, einkState and panelState snapshots. A read after a
 * refused call shows that the earlier value still stands. Descriptor ownership is observed from
 * outside through socket pairs, change notices through a counting listener, and locking by calling
 * one backend from several threads.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedDisplayBackend.h"
#include "TempDir.h"

namespace composer {
namespace {

using ::android::sp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SimulatedDisplayBackendTest : public ::testing::Test {
  protected:
    // The null second argument means no call trace; the trace test builds its own backend to pass
    // one. The caller holds the only strong reference, so dropping it destroys the backend at a
    // known point, which the e-ink buffer test depends on.
    sp<SimulatedDisplayBackend> make(const BackendConfig& config = BackendConfig()) {
        return sp<SimulatedDisplayBackend>(new SimulatedDisplayBackend(config, nullptr));
    }
};

TEST_F(SimulatedDisplayBackendTest, DefaultsAreAnHdmiDisplayWithAFewModes) {
    auto backend = make();
    EXPECT_EQ(backend->getDisplayPortType(0), 4);
    std::vector<int> modes;
    EXPECT_EQ(backend->getSupportedModes(0, modes), 0);
    // Only a lower bound here; the dump test pins the exact default list, 4,5,10,16.
    EXPECT_GE(modes.size(), 3u);
    // Active mode, native mode and user setting all start at 10, but they are separate answers:
    // after a mode change the first two differ.
    EXPECT_EQ(backend->getActiveMode(0), 10);
    EXPECT_EQ(backend->getHDMINativeMode(0), 10);
    EXPECT_EQ(backend->getHdmiUserSetting(0), 10);
    EXPECT_EQ(backend->supported3D(0), 1);
    std::vector<int> margin;
    EXPECT_EQ(backend->getScreenMargin(0, margin), 0);
    EXPECT_THAT(margin, ElementsAre(100, 100, 100, 100));
    EXPECT_TRUE(backend->supportedSNRSetting(0));
    EXPECT_EQ(backend->getConnectedHdcpLevel(), 5);
    EXPECT_EQ(backend->getAuthorizedStatus(), 2);
}

TEST_F(SimulatedDisplayBackendTest, EveryDisplayOperationRefusesAnUnknownDisplay) {
    BackendConfig config;
    // Two displays make 0 and 1 valid. The loop then tries one index below the range, the first
    // one past it and one far beyond.
    config.displays = 2;
    auto backend = make(config);
    std::vector<int> list;
    SNRInfo info{};
    for (const int display : {-1, 2, 1000}) {
        SCOPED_TRACE(display);
        // A braced list evaluates its calls from left to right, so the index printed on failure is
        // the position in this list: "operation 3" is getActiveMode. Valid arguments go with the
        // bad display, such as mode 10, so that the display is what gets refused.
        const std::vector<int> results = {
                backend->setDisplayArgs(display, 0, 10, 0),
                backend->getDisplayPortType(display),
                backend->setDisplayPortType(display, 4),
                backend->getActiveMode(display),
                backend->setActiveMode(display, 10),
                backend->getSupportedModes(display, list),
                backend->supported3D(display),
                backend->get3DLayerMode(display),
                backend->set3DLayerMode(display, 1),
                backend->getSupportedPixelFormats(display, list),
                backend->getPixelFormat(display),
                backend->setPixelFormat(display, 0),
                backend->getCurrentDataspace(display),
                backend->getDataspaceMode(display),
                backend->setDataspaceMode(display, 1),
                backend->getMaxLuminance(display),
                backend->setMaxLuminance(display, 100),
                backend->getAspectRatio(display),
                backend->setAspectRatio(display, 1),
                backend->getScreenMargin(display, list),
                backend->setScreenMargin(display, 1, 2, 3, 4),
                backend->getEnhanceComponent(display, 1),
                backend->setEnhanceComponent(display, 1, 2),
                backend->getSNRInfo(display, info),
                backend->setSNRInfo(display, info),
                backend->getHDMINativeMode(display),
                backend->getHdmiUserSetting(display),
        };
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i], kErrorNoDisplay) << "operation " << i;
        }
        // This call answers a bool and has no room for an error code, so an unknown display must
        // read as unsupported.
        EXPECT_FALSE(backend->supportedSNRSetting(display));
        // The same vector went to the three getters that fill a list; a refused getter must put
        // nothing in it.
        EXPECT_THAT(list, IsEmpty());
    }
    // Index 1 is the last valid one, so the refusal of 2 above is not an off-by-one that also
    // shuts out the second display.
    EXPECT_EQ(backend->getActiveMode(1), 10);
}

TEST_F(SimulatedDisplayBackendTest, ModeChangesStayWithinTheModeList) {
    auto backend = make();
    EXPECT_EQ(backend->setActiveMode(0, 4), 0);
    EXPECT_EQ(backend->getActiveMode(0), 4);
    EXPECT_EQ(backend->getHdmiUserSetting(0), 4);
    // Command 0 takes the mode from the third argument and must end in the same state as
    // setActiveMode.
    EXPECT_EQ(backend->setDisplayArgs(0, 0, 16, 0), 0);
    EXPECT_EQ(backend->getActiveMode(0), 16);
    // Mode 7 is not in the default list 4,5,10,16.
    EXPECT_EQ(backend->setActiveMode(0, 7), kErrorBadValue);
    // The low bits equal 4, a mode that is in the list. The value must be compared whole: dropping
    // the top bit would wrongly accept it as mode 4.
    EXPECT_EQ(backend->setActiveMode(0, 0x80000004u), kErrorBadValue);
    EXPECT_EQ(backend->setDisplayArgs(0, 0, 99, 0), kErrorBadValue);
    // None of the three refusals may disturb the mode set before them.
    EXPECT_EQ(backend->getActiveMode(0), 16);
    // The native mode is the sink's, not the user's choice.
    EXPECT_EQ(backend->getHDMINativeMode(0), 10);
}

TEST_F(SimulatedDisplayBackendTest, NoModesMeansNoActiveMode) {
    BackendConfig config;
    config.display.modes = {};
    // Set together with the empty list, because the default active mode of 10 would name a mode
    // that the display does not have.
    config.display.activeMode = -1;
    auto backend = make(config);
    // Starts with a stale entry to show that the getter replaces the content of the vector and
    // does not append to it.
    std::vector<int> modes = {1};
    EXPECT_EQ(backend->getSupportedModes(0, modes), 0);
    EXPECT_THAT(modes, IsEmpty());
    // Only the sign matters: a negative answer cannot be confused with a mode number.
    EXPECT_LT(backend->getActiveMode(0), 0);
}

TEST_F(SimulatedDisplayBackendTest, DisplayArgsCommandsChangeTheirSettings) {
    auto backend = make();
    // Each command reads its own argument: 2, 3, 5 and 6 take their value from the last one, while
    // 4 takes the layer mode from the third.
    EXPECT_EQ(backend->setDisplayArgs(0, 2, 0, 7), 0);
    EXPECT_EQ(backend->setDisplayArgs(0, 3, 8, 122), 0);
    EXPECT_EQ(backend->setDisplayArgs(0, 4, 2, 0), 0);
    // Command 5 packs two margins into one int. (90 << 16) | 95 is 5898335; its high half, 90,
    // becomes the first two margins and its low half, 95, the last two.
    EXPECT_EQ(backend->setDisplayArgs(0, 5, 0, (90 << 16) | 95), 0);
    EXPECT_EQ(backend->setDisplayArgs(0, 6, 0, 2), 0);
    // This is a copy taken after all five commands, so later calls do not show in it; the check
    // after switching fullscreen off has to ask for a new one.
    const DisplayState state = backend->displayState(0);
    EXPECT_EQ(state.smartBacklight, 7);
    EXPECT_EQ(state.colorTemperatureCommand, 122);
    EXPECT_EQ(state.settings.layerMode, 2);
    EXPECT_EQ(backend->get3DLayerMode(0), 2);
    std::vector<int> margin;
    EXPECT_EQ(backend->getScreenMargin(0, margin), 0);
    EXPECT_THAT(margin, ElementsAre(90, 90, 95, 95));
    EXPECT_TRUE(state.hdmiFullscreen);
    EXPECT_EQ(backend->setDisplayArgs(0, 6, 0, 0), 0);
    EXPECT_FALSE(backend->displayState(0).hdmiFullscreen);
    // 1 is a gap between the commands in use, 7 and 9 lie above them and -1 below.
    for (const int cmd : {1, 7, 9, -1}) {
        EXPECT_EQ(backend->setDisplayArgs(0, cmd, 1, 1), kErrorBadValue) << cmd;
    }
}

TEST_F(SimulatedDisplayBackendTest, ThreeDNeedsSupport) {
    BackendConfig config;
    config.display.supports3D = false;
    auto backend = make(config);
    EXPECT_EQ(backend->supported3D(0), 0);
    // The setter and command 4 reach the same setting, so both must refuse a 3D mode with the same
    // error.
    EXPECT_EQ(backend->set3DLayerMode(0, 1), kErrorNotSupported);
    EXPECT_EQ(backend->setDisplayArgs(0, 4, 1, 0), kErrorNotSupported);
    // Mode 0 stays allowed without 3D support, so a caller can switch 3D off without asking first
    // whether the display has it.
    EXPECT_EQ(backend->set3DLayerMode(0, 0), 0);
    EXPECT_EQ(backend->get3DLayerMode(0), 0);
}

TEST_F(SimulatedDisplayBackendTest, PixelFormatAndDataspaceTakeOnlyKnownValues) {
    BackendConfig config;
    // The short list makes 2 a value that is refused because this display lacks it, and 4 one that
    // is accepted because it is listed.
    config.display.pixelFormats = {0, 4};
    auto backend = make(config);
    std::vector<int> formats;
    EXPECT_EQ(backend->getSupportedPixelFormats(0, formats), 0);
    EXPECT_THAT(formats, ElementsAre(0, 4));
    EXPECT_EQ(backend->setPixelFormat(0, 4), 0);
    EXPECT_EQ(backend->getPixelFormat(0), 4);
    EXPECT_EQ(backend->setPixelFormat(0, 2), kErrorBadValue);
    EXPECT_EQ(backend->getPixelFormat(0), 4);

    EXPECT_EQ(backend->getDataspaceMode(0), 0);
    // The current dataspace follows from the mode and is not set by itself: mode 0 reports 3 here,
    // and after the switch to mode 1 it reports 1.
    EXPECT_EQ(backend->getCurrentDataspace(0), 3);
    EXPECT_EQ(backend->setDataspaceMode(0, 1), 0);
    EXPECT_EQ(backend->getDataspaceMode(0), 1);
    EXPECT_EQ(backend->getCurrentDataspace(0), 1);
    EXPECT_EQ(backend->setDataspaceMode(0, 5), kErrorBadValue);
    EXPECT_EQ(backend->setDataspaceMode(0, -1), kErrorBadValue);
    EXPECT_EQ(backend->getDataspaceMode(0), 1);
}

TEST_F(SimulatedDisplayBackendTest, StoredValuesReadBack) {
    auto backend = make();
    EXPECT_EQ(backend->setDisplayPortType(0, 1), 0);
    EXPECT_EQ(backend->getDisplayPortType(0), 1);
    // A refused port type must leave the stored 1 in place; the zero luminance below is treated
    // the same way and leaves 600.
    EXPECT_EQ(backend->setDisplayPortType(0, 3), kErrorBadValue);
    EXPECT_EQ(backend->getDisplayPortType(0), 1);
    EXPECT_EQ(backend->setMaxLuminance(0, 600), 0);
    EXPECT_EQ(backend->getMaxLuminance(0), 600);
    EXPECT_EQ(backend->setMaxLuminance(0, 0), kErrorBadValue);
    EXPECT_EQ(backend->getMaxLuminance(0), 600);
    EXPECT_EQ(backend->setAspectRatio(0, 2), 0);
    EXPECT_EQ(backend->getAspectRatio(0), 2);
    // Four different numbers, so that two swapped sides would show in the ordered comparison.
    EXPECT_EQ(backend->setScreenMargin(0, 80, 81, 82, 83), 0);
    std::vector<int> margin;
    EXPECT_EQ(backend->getScreenMargin(0, margin), 0);
    EXPECT_THAT(margin, ElementsAre(80, 81, 82, 83));
}

TEST_F(SimulatedDisplayBackendTest, EnhanceComponentsAreKeptPerItem) {
    auto backend = make();
    for (int item = 0; item < 8; ++item) {
        // Each item gets a value of its own, 10 to 17. Reading them in a second loop, after all
        // the writes, catches an item that a later write has overwritten.
        EXPECT_EQ(backend->setEnhanceComponent(0, item, 10 + item), 0);
    }
    for (int item = 0; item < 8; ++item) {
        EXPECT_EQ(backend->getEnhanceComponent(0, item), 10 + item);
    }
    // Items run from 0 to 7, so 8 is the first past the end and -1 the first before the start.
    EXPECT_EQ(backend->setEnhanceComponent(0, 8, 1), kErrorBadValue);
    EXPECT_EQ(backend->getEnhanceComponent(0, -1), kErrorBadValue);
}

TEST_F(SimulatedDisplayBackendTest, DisplaysKeepTheirOwnState) {
    BackendConfig config;
    config.displays = 2;
    auto backend = make(config);
    EXPECT_EQ(backend->setEnhanceComponent(1, 1, 77), 0);
    EXPECT_EQ(backend->setActiveMode(1, 4), 0);
    // 50 is the untouched default of item 1; seeing 77 here would mean that both displays share
    // one state.
    EXPECT_EQ(backend->getEnhanceComponent(0, 1), 50);
    EXPECT_EQ(backend->getActiveMode(0), 10);
    EXPECT_EQ(backend->getEnhanceComponent(1, 1), 77);
}

TEST_F(SimulatedDisplayBackendTest, NoiseReductionRoundTripsWhenSupported) {
    auto backend = make();
    EXPECT_EQ(backend->setSNRInfo(0, SNRInfo{1, 2, 3, 4}), 0);
    // Zeroed first, so the four values checked below can only have come from the getter.
    SNRInfo info{};
    EXPECT_EQ(backend->getSNRInfo(0, info), 0);
    EXPECT_EQ(info.featureMode, 1);
    EXPECT_EQ(info.strength1, 2);
    EXPECT_EQ(info.strength2, 3);
    EXPECT_EQ(info.strength3, 4);

    BackendConfig unsupported;
    unsupported.display.snrSupported = false;
    auto plain = make(unsupported);
    EXPECT_FALSE(plain->supportedSNRSetting(0));
    // Lack of support has its own error, apart from the one for an unknown display, and applies to
    // reading as well as writing.
    EXPECT_EQ(plain->getSNRInfo(0, info), kErrorNotSupported);
    EXPECT_EQ(plain->setSNRInfo(0, info), kErrorNotSupported);
}

TEST_F(SimulatedDisplayBackendTest, DisabledHdcpReportsNoLevel) {
    BackendConfig config;
    // 9 differs both from the default level 5 and from the 1 reported while HDCP is off, so each
    // answer below has a single explanation.
    config.hdcpLevel = 9;
    config.authorizedStatus = -1;
    auto backend = make(config);
    EXPECT_EQ(backend->getConnectedHdcpLevel(), 9);
    EXPECT_EQ(backend->configHdcp(false), 0);
    EXPECT_FALSE(backend->hdcpEnabled());
    // Switching HDCP off hides the configured level behind 1 without overwriting it, which is why
    // switching it on again brings back 9.
    EXPECT_EQ(backend->getConnectedHdcpLevel(), 1);
    EXPECT_EQ(backend->configHdcp(true), 0);
    EXPECT_EQ(backend->getConnectedHdcpLevel(), 9);
    EXPECT_EQ(backend->getAuthorizedStatus(), -1);
}

TEST_F(SimulatedDisplayBackendTest, DumpDescribesTheState) {
    auto backend = make();
    // An assertion, because the mode=16 expected in the dump depends on this call.
    ASSERT_EQ(backend->setActiveMode(0, 16), 0);
    std::string text;
    EXPECT_EQ(backend->dumpDebugInfo(text), 0);
    // Matching substrings fixes the wording of these parts while leaving the rest of the dump free
    // to grow. The mode list keeps its configured order.
    EXPECT_THAT(text, HasSubstr("display 0: port=4 mode=16 modes=4,5,10,16"));
    EXPECT_THAT(text, HasSubstr("hdcp: enabled=1 level=5 authorized=2"));
    EXPECT_THAT(text, HasSubstr("eink: mode=0 buffer=none"));
}

// Device and inode number together identify a file, so a duplicate compares equal although its
// descriptor number differs. A descriptor that fstat refuses, such as -1, gives false.
bool sameFile(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// True while some descriptor still holds the other end of the socket pair.
bool peerIsOpen(int fd) {
    const char byte = 'x';
    // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and end the test process;
    // with it, send just fails. MSG_DONTWAIT keeps the probe from blocking. Each success leaves
    // one unread byte in the socket, which does not matter for a handful of probes.
    return send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

TEST_F(SimulatedDisplayBackendTest, EinkBufferIsAnOwnDuplicateClosedOnReplacementAndDestruction) {
    // In both pairs, end 0 plays the buffer handed to the backend and end 1 stays with the test as
    // a probe: sending on it works only while something still holds end 0.
    int first[2];
    int second[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, first), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, second), 0);
    auto backend = make();

    ASSERT_EQ(backend->setEinkBufferFd(first[0]), 0);
    const int firstCopy = backend->einkState().bufferFd;
    // A different number for the same file is what makes it a duplicate and not the caller's
    // descriptor merely remembered.
    EXPECT_NE(firstCopy, first[0]);
    EXPECT_TRUE(sameFile(firstCopy, first[0]));
    // The caller may close its own descriptor at once: the backend's duplicate keeps the buffer.
    close(first[0]);
    EXPECT_TRUE(peerIsOpen(first[1]));

    ASSERT_EQ(backend->setEinkBufferFd(second[0]), 0);
    // Compared by file and not by number, since the system may give a closed descriptor's number
    // to the next one opened.
    EXPECT_TRUE(sameFile(backend->einkState().bufferFd, second[0]));
    // The test closed its own end 0 earlier, so the backend's old duplicate was the last holder
    // and the probe fails once that is closed.
    EXPECT_FALSE(peerIsOpen(first[1])) << "the replaced duplicate was not closed";

    // A bad descriptor must be refused before the old buffer is released, otherwise the backend
    // would be left with none.
    EXPECT_EQ(backend->setEinkBufferFd(-1), kErrorBadDescriptor);
    EXPECT_TRUE(sameFile(backend->einkState().bufferFd, second[0]));

    close(second[0]);
    EXPECT_TRUE(peerIsOpen(second[1]));
    // Drops the only reference, so the destructor runs here. The test's own second[0] has to be
    // closed before this, or it would keep the probe succeeding.
    backend.clear();
    EXPECT_FALSE(peerIsOpen(second[1])) << "the duplicate outlived the backend";
    close(first[1]);
    close(second[1]);
}

TEST_F(SimulatedDisplayBackendTest, EinkSettingsAreStored) {
    auto backend = make();
    EXPECT_EQ(backend->setEinkMode(3), 0);
    EXPECT_EQ(backend->updateEinkRegion(1, 2, 3, 4), 0);
    // The second region replaces the first and is not merged with it, while the update counter
    // counts both calls.
    EXPECT_EQ(backend->updateEinkRegion(5, 6, 7, 8), 0);
    EXPECT_EQ(backend->forceEinkRefresh(true), 0);
    EXPECT_EQ(backend->setEinkUpdateArea(0, 0, 1872, 1404), 0);
    const EinkState eink = backend->einkState();
    EXPECT_EQ(eink.mode, 3);
    EXPECT_EQ(eink.region, (std::array<int, 4>{5, 6, 7, 8}));
    EXPECT_EQ(eink.regionUpdates, 2);
    EXPECT_TRUE(eink.forceRefresh);
    EXPECT_EQ(eink.updateArea, (std::array<int, 4>{0, 0, 1872, 1404}));
}

TEST_F(SimulatedDisplayBackendTest, ConcurrentCallsKeepTheStateConsistent) {
    auto backend = make();
    constexpr int kThreads = 8;
    constexpr int kCalls = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&backend, t] {
            for (int i = 0; i < kCalls; ++i) {
                // The values run from 0 to 7 * 500 + 499 = 3999, so no thread ever writes a
                // negative one.
                backend->setEnhanceComponent(0, 1, t * kCalls + i);
                // Both modes are in the default list, so these calls really write and are not
                // turned away early.
                backend->setActiveMode(0, (i % 2) ? 4 : 16);
                // The margin vector and the dump string belong to one call of one thread; only the
                // backend is shared.
                std::vector<int> margin;
                backend->getScreenMargin(0, margin);
                std::string dump;
                backend->dumpDebugInfo(dump);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Which thread writes last is not fixed, so after the joins the checks accept a range of
    // outcomes and not one exact value.
    const int mode = backend->getActiveMode(0);
    EXPECT_TRUE(mode == 4 || mode == 16);
    EXPECT_GE(backend->getEnhanceComponent(0, 1), 0);
}

TEST_F(SimulatedDisplayBackendTest, TraceRecordsEveryCallWithItsArguments) {
    // The trace goes only into a directory of this user's that nobody else can write.
    testsupport::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.path() + "/trace.txt";
    // Shared ownership lets the backend and the test hold the trace together. The file is opened
    // before the backend gets it, so the first call is already recorded.
    auto trace = std::make_shared<CallTrace>();
    std::string error;
    ASSERT_TRUE(trace->openFile(path, &error)) << error;
    sp<SimulatedDisplayBackend> backend(new SimulatedDisplayBackend(BackendConfig(), trace));
    backend->setDisplayArgs(0, 3, 8, 122);
    // The largest 32-bit value is not a listed mode, yet the call is still traced. It must be
    // written unsigned, as 4294967295 and not as -1.
    backend->setActiveMode(0, 4294967295u);
    backend->setScreenMargin(0, 90, 90, 95, 95);
    backend->setSNRInfo(0, SNRInfo{1, 2, 3, 4});
    std::vector<int> modes;
    backend->getSupportedModes(0, modes);
    backend->configHdcp(true);
    backend->getConnectedHdcpLevel();
    backend->getAspectRatio(1);

    // The backend and its trace are still alive here, so the lines must reach the file as the
    // calls are made and not only when it is closed.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One line per call: the name, then the input arguments separated by spaces, with true written
    // as 1. Output parameters, such as the mode vector, do not appear.
    EXPECT_THAT(lines, ElementsAre("setDisplayArgs 0 3 8 122", "setActiveMode 0 4294967295",
                                   "setScreenMargin 0 90 90 95 95", "setSNRInfo 0 1 2 3 4",
                                   "getSupportedModes 0", "configHdcp 1", "getConnectedHdcpLevel",
                                   "getAspectRatio 1"));
}

TEST_F(SimulatedDisplayBackendTest, ThePanelListenerHearsOfEveryChangeAndNothingElse) {
    auto backend = make();
    int heard = 0;
    // The listener gets no argument and so cannot tell what changed; the count is the evidence
    // that a call reported itself.
    backend->setStateListener([&] { ++heard; });
    std::vector<int> list;
    SNRInfo info{};
    // Holds each call as a function so that it runs inside the loop, between the two readings of
    // the counter.
    struct Case {
        const char* call;
        std::function<int()> run;
        bool changes;
    };
    // The cases share one backend and run in this order, so later writes win: mode 16 gives way to
    // 4, and the margins from command 5 to 9,9,9,9. The panel checks at the end depend on that
    // order.
    const std::vector<Case> cases = {
            {"setDisplayArgs mode", [&] { return backend->setDisplayArgs(0, 0, 16, 0); }, true},
            {"setDisplayArgs backlight", [&] { return backend->setDisplayArgs(0, 2, 0, 30); }, true},
            {"setDisplayArgs colour", [&] { return backend->setDisplayArgs(0, 3, 8, 80); }, true},
            {"setDisplayArgs margins", [&] { return backend->setDisplayArgs(0, 5, 0, 1); }, true},
            {"setDisplayArgs unknown", [&] { return backend->setDisplayArgs(0, 9, 0, 0); }, false},
            {"setActiveMode", [&] { return backend->setActiveMode(0, 4); }, true},
            {"setActiveMode refused", [&] { return backend->setActiveMode(0, 7); }, false},
            {"set3DLayerMode", [&] { return backend->set3DLayerMode(0, 1); }, true},
            {"setPixelFormat", [&] { return backend->setPixelFormat(0, 4); }, true},
            {"setDataspaceMode", [&] { return backend->setDataspaceMode(0, 1); }, true},
            {"setDisplayPortType", [&] { return backend->setDisplayPortType(0, 1); }, true},
            {"setScreenMargin", [&] { return backend->setScreenMargin(0, 9, 9, 9, 9); }, true},
            {"setEnhanceComponent", [&] { return backend->setEnhanceComponent(0, 6, 0); }, true},
            {"configHdcp", [&] { return backend->configHdcp(false); }, true},
            {"unknown display", [&] { return backend->setEnhanceComponent(5, 6, 0); }, false},
            {"getActiveMode", [&] { return backend->getActiveMode(0); }, false},
            {"getScreenMargin", [&] { return backend->getScreenMargin(0, list); }, false},
            {"getSNRInfo", [&] { return backend->getSNRInfo(0, info); }, false},
            {"dumpDebugInfo",
             [&] {
                 std::string text;
                 return backend->dumpDebugInfo(text);
             },
             false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const int before = heard;
        c.run();
        // Exactly one notice per change: a setter that reports twice fails just like one that
        // stays silent. Taking the difference keeps one wrong case from failing those after it.
        EXPECT_EQ(heard - before, c.changes ? 1 : 0);
    }
    const PanelState panel = backend->panelState(0);
    EXPECT_EQ(panel.activeMode, 4);
    EXPECT_EQ(panel.smartBacklight, 30);
    EXPECT_EQ(panel.colorTemperatureCommand, 80);
    EXPECT_EQ(panel.layerMode, 1);
    EXPECT_EQ(panel.pixelFormat, 4);
    EXPECT_EQ(panel.dataspaceMode, 1);
    EXPECT_EQ(panel.portType, 1);
    EXPECT_EQ(panel.margins, (std::array<int, 4>{9, 9, 9, 9}));
    EXPECT_EQ(panel.enhance[6], 0);
    EXPECT_FALSE(panel.hdcpEnabled);
    // The panel state keeps the configured level 5 beside the switch, unlike
    // getConnectedHdcpLevel, which reports 1 while HDCP is off.
    EXPECT_EQ(panel.hdcpLevel, 5);
}

// No setter runs before the read, so the value is the one a new backend starts with.
TEST_F(SimulatedDisplayBackendTest, APanelStartsAtTheServicesDefaultWhite) {
    // 50 is the command the service sends for its default colour temperature 25.
    EXPECT_EQ(make()->panelState(0).colorTemperatureCommand, 50);
}

}  // namespace
}  // namespace composer
