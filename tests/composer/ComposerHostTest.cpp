/*
 * Runs the composer-host program as a child process and checks it from outside: through
 * IDisplayConfig calls, stderr, exit status and the trace and snapshot files. Tests that need a
 * serving host call start(), which launches it with a trace file and fetches the service into
 * mConfig; tests of refused arguments or paths run a host until it ends and look at its status.
 * The service is fetched under its default name, so one host has to be gone before another can
 * register. The snapshot may change some time after the call that caused it, so tests poll for the
 * expected picture.
 */
#include <cutils/native_handle.h>
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "PanelPictures.h"
#include "ScopedHostDirs.h"
#include "WaitUntil.h"

namespace {

using ::android::sp;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::ChildProcess;
using testsupport::readFile;
using testsupport::ScopedHostDirs;
using testsupport::waitUntil;
using ::vendor::display::config::V1_0::DisplayPortType;
using ::vendor::display::config::V1_0::EnhanceItem;
using ::vendor::display::config::V1_0::IDisplayConfig;
using ::vendor::display::config::V1_0::ScreenMargin;
using ::vendor::display::config::V1_0::SNRInfo;

// Returns just the lines that end in a newline: "a\nb" gives {"a"} and "a\n\n" gives {"a", ""}. A
// last line that is still being written is therefore not counted.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The names in a directory, sorted.
std::vector<std::string> entriesOf(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    // A directory that cannot be opened gives the same empty list as an empty one, so callers
    // should expect at least one name if they want to notice the difference.
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // readdir() returns names in no fixed order; sorting lets callers compare with ElementsAre.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own directories and, once start() has run, one host process with a
// connection to it. GoogleTest builds a new fixture object for each test, so no path, process or
// connection is carried from one test to the next.
class ComposerHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mDirs.ok());
        mTracePath = mDirs.root() + "/trace.txt";
    }

    // Starts composer-host with args and waits until its instance can be fetched.
    void start(std::vector<std::string> args) {
        // The trace flag goes in front of the caller's arguments, so a test that uses start() can
        // read traceLines() without asking for a trace itself.
        args.insert(args.begin(), {"--trace", mTracePath});
        mHost = std::make_unique<ChildProcess>(COMPOSER_HOST_PATH, args, mDirs.environment());
        ASSERT_TRUE(mHost->started());
        // The wait also ends when the process has died, so a host that fails at startup is
        // reported at once, with its stderr, instead of after the full timeout.
        ASSERT_TRUE(waitUntil([&] {
            mConfig = IDisplayConfig::getService();
            return mConfig != nullptr || !mHost->running();
        }));
        ASSERT_NE(mConfig, nullptr) << mHost->stderrText();
    }

    // Reads the file anew on each call and leaves out an unfinished last line.
    std::vector<std::string> traceLines() const { return splitLines(readFile(mTracePath)); }

    // Waits until the snapshot shows a picture that satisfies shows.
    bool waitForSnapshot(const std::function<bool(const composer::RgbImage&)>& shows) {
        // readPng() gives nothing for an absent or incomplete file, which counts here as "not yet"
        // and is tried again. mSnapshotPath is read on each attempt, so a test that moves the
        // snapshot sets it before waiting.
        return waitUntil([&] {
            const auto picture = composer::readPng(mSnapshotPath);
            return picture && shows(*picture);
        });
    }

    bool exists(const std::string& path) const {
        struct stat st {};
        // lstat() does not follow links, so a symlink counts as existing even when its target does
        // not.
        return lstat(path.c_str(), &st) == 0;
    }

    // The snapshot's temporaries (".panel.png.XXXXXX") still in its directory.
    std::vector<std::string> snapshotTemporaries() const {
        std::vector<std::string> names;
        DIR* dir = opendir(mDirs.root().c_str());
        if (dir == nullptr) return names;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // rfind() with position 0 can match only at the start, so this tests for a prefix. The
            // search covers mDirs.root(), where mSnapshotPath points by default; a test that moves
            // the snapshot elsewhere has to list that directory instead.
            if (name.rfind(".panel.png.", 0) == 0) names.push_back(name);
        }
        closedir(dir);
        return names;
    }

    // Runs composer-host with args until it ends, for at most 10 s.
    std::optional<testsupport::ExitStatus> runToEnd(const std::vector<std::string>& args,
                                                    std::string* stderrText) {
        // Unlike start(), this passes args unchanged and adds no trace flag, so a refusal comes
        // from the arguments under test. The result is empty if the host still runs after the time
        // limit; stderrText is filled in either case.
        ChildProcess host(COMPOSER_HOST_PATH, args, mDirs.environment());
        const auto status = host.waitForExit(std::chrono::seconds(10));
        *stderrText = host.stderrText();
        return status;
    }

    // Has to stay above mSnapshotPath, whose initializer calls mDirs.root(): members are
    // initialized in the order of their declaration. Destruction runs the other way, so mConfig is
    // released first, then mHost, and the directories go last.
    ScopedHostDirs mDirs;
    std::string mTracePath;
    std::string mSnapshotPath = mDirs.root() + "/panel.png";
    std::unique_ptr<ChildProcess> mHost;
    sp<IDisplayConfig> mConfig;
};

// Walks through the interface against one host and compares the trace at the end, so adding,
// removing or reordering a call here means changing the expected list as well.
TEST_F(ComposerHostTest, ServesTheSimulatedDisplayAndTracesEachCall) {
    start({"--modes", "4,10,16", "--active-mode", "10"});

    // Starts at a value the host is not expected to return, so a callback that never ran cannot
    // pass for error 0.
    int32_t error = -100;
    uint32_t mode = 0;
    ASSERT_TRUE(mConfig->getActiveMode(0,
                                       [&](int32_t e, uint32_t m) {
                                           error = e;
                                           mode = m;
                                       })
                        .isOk());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mode, 10u);

    auto set = mConfig->setActiveMode(0, 16);
    ASSERT_TRUE(set.isOk());
    EXPECT_EQ(static_cast<int32_t>(set), 0);
    // 7 is not in the --modes list. The call itself succeeds as a transaction, hence isOk(), while
    // its result carries the refusal: -22, which is -EINVAL on Linux. The trace below still
    // contains it.
    auto refused = mConfig->setActiveMode(0, 7);
    ASSERT_TRUE(refused.isOk());
    EXPECT_EQ(static_cast<int32_t>(refused), -22);

    std::vector<uint32_t> modes;
    // The list is copied into a vector because HIDL callback arguments are valid only while the
    // callback runs.
    ASSERT_TRUE(mConfig->getSupportedModes(0, [&](const hidl_vec<uint32_t>& list) { modes = list; })
                        .isOk());
    EXPECT_THAT(modes, ElementsAre(4u, 10u, 16u));

    auto args = mConfig->setDisplayArgs(0, 3, 8, 122);
    ASSERT_TRUE(args.isOk());
    EXPECT_EQ(static_cast<int32_t>(args), 0);

    ASSERT_TRUE(mConfig->setScreenMargin(0, ScreenMargin{90, 90, 95, 95}).isOk());
    std::vector<int32_t> margin;
    ASSERT_TRUE(mConfig->getScreenMargin(0,
                                         [&](const ScreenMargin& m) {
                                             margin = {m.margin0, m.margin1, m.margin2, m.margin3};
                                         })
                        .isOk());
    EXPECT_THAT(margin, ElementsAre(90, 90, 95, 95));

    ASSERT_TRUE(mConfig->setSNRInfo(0, SNRInfo{1, 2, 3, 4}).isOk());
    SNRInfo info{};
    ASSERT_TRUE(mConfig->getSNRInfo(0,
                                    [&](int32_t e, const SNRInfo& i) {
                                        error = e;
                                        info = i;
                                    })
                        .isOk());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(info.strength3, 4);

    std::string dump;
    ASSERT_TRUE(mConfig->dumpDebugInfo([&](const hidl_string& text) { dump = text; }).isOk());
    // Still 16, so the refused change to 7 left the active mode alone.
    EXPECT_THAT(dump, HasSubstr("mode=16"));

    // The file is read without waiting, so the host must have written a call's line by the time
    // that call returns.
    EXPECT_THAT(traceLines(),
                ElementsAre("getActiveMode 0", "setActiveMode 0 16", "setActiveMode 0 7",
                            "getSupportedModes 0", "setDisplayArgs 0 3 8 122",
                            "setScreenMargin 0 90 90 95 95", "getScreenMargin 0",
                            "setSNRInfo 0 1 2 3 4", "getSNRInfo 0", "dumpDebugInfo"));
}

TEST_F(ComposerHostTest, KeepsItsOwnCopyOfTheEinkBufferAcrossProcesses) {
    start({});
    // A socket pair stands in for the buffer because it shows whether the other end is still open
    // somewhere: sending on ends[1] succeeds only while a descriptor for ends[0] exists.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // One descriptor and no integers, so data[0] is the descriptor.
    native_handle_t* handle = native_handle_create(1, 0);
    ASSERT_NE(handle, nullptr);
    handle->data[0] = ends[0];
    // A hidl_handle built from a raw pointer does not own it, so the test closes the descriptor
    // and frees the handle itself, and does so before checking the result.
    auto result = mConfig->setEinkBufferFd(hidl_handle(handle));
    native_handle_close(handle);
    native_handle_delete(handle);
    ASSERT_TRUE(result.isOk());
    EXPECT_EQ(static_cast<int32_t>(result), 0);
    // Our end is closed; the host's duplicate still holds the buffer.
    const char byte = 'x';
    // MSG_NOSIGNAL turns a closed peer into a return value of -1; without it SIGPIPE would end the
    // test process. MSG_DONTWAIT keeps the send from blocking.
    EXPECT_EQ(send(ends[1], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT), 1);

    // A handle without a native handle inside is answered with -1, not with a failed transaction.
    auto empty = mConfig->setEinkBufferFd(hidl_handle());
    ASSERT_TRUE(empty.isOk());
    EXPECT_EQ(static_cast<int32_t>(empty), -1);
    close(ends[1]);
}

TEST_F(ComposerHostTest, AnswersCallsFromSeveralThreadsAtOnce) {
    start({"--threads", "4"});
    constexpr int kThreads = 6;
    constexpr int kCalls = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. Threads 0 to 5
        // ask for items 1 to 6, each of which is expected to be at 50.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                auto value = mConfig->getEnhanceComponent(
                        0, static_cast<::vendor::display::config::V1_0::EnhanceItem>(t % 7 + 1));
                if (!value.isOk() || static_cast<int32_t>(value) != 50) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // 6 threads with 50 calls each make 300 lines. A lost line, or two lines run together by
    // concurrent writers, would change the count.
    EXPECT_EQ(traceLines().size(), static_cast<size_t>(kThreads * kCalls));
}

TEST_F(ComposerHostTest, ASecondHostOnTheSameNameExitsAndTheFirstServesOn) {
    start({});
    ChildProcess second(COMPOSER_HOST_PATH, {}, mDirs.environment());
    const auto status = second.waitForExit(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    // Status 1 stands for a failure at startup; a bad command line ends with 2, as the next test
    // expects.
    EXPECT_EQ(status->code, 1);
    EXPECT_THAT(second.stderrText(), HasSubstr("Could not register"));
    auto type = mConfig->getDisplayPortType(0);
    ASSERT_TRUE(type.isOk());
    EXPECT_EQ(static_cast<DisplayPortType>(type), DisplayPortType::DISPLAY_PORT_HDMI);
}

TEST_F(ComposerHostTest, ABadCommandLineSaysWhatIsWrongInOneLineAndRegistersNothing) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
            {{"--active-mode", "3"}, "composer-host: active_mode must be one of modes"},
            {{"--colour", "1"}, "composer-host: --colour: unknown key 'colour'"},
            {{"--threads", "0"}, "composer-host: --threads takes 1 to 16"},
            {{"--log-level", "loud"}, "composer-host: --log-level takes verbose, debug, info"},
    };
    for (const auto& [args, problem] : cases) {
        SCOPED_TRACE(args[0]);
        ChildProcess host(COMPOSER_HOST_PATH, args, mDirs.environment());
        const auto status = host.waitForExit(std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(status->exited);
        EXPECT_EQ(status->code, 2);
        const std::vector<std::string> lines = splitLines(host.stderrText());
        // Exactly two lines are allowed, the problem and the pointer to --help, so extra log
        // output before the arguments are checked fails here too.
        ASSERT_EQ(lines.size(), 2u) << host.stderrText();
        EXPECT_THAT(lines[0], HasSubstr(problem));
        EXPECT_EQ(lines[1], "composer-host: `composer-host --help` lists the flags and keys");
    }
    EXPECT_EQ(IDisplayConfig::getService(), nullptr);
}

TEST_F(ComposerHostTest, EachCallIsLoggedAtDebugUnlessTheLogLevelIsHigher) {
    start({});
    ASSERT_TRUE(mConfig->setDisplayArgs(0, 3, 8, 122).isOk());
    EXPECT_TRUE(waitUntil([&] {
        return mHost->stderrText().find(" D SimulatedDisplay: setDisplayArgs 0 3 8 122 -> 0\n") !=
               std::string::npos;
    })) << mHost->stderrText();

    // start() creates the new process before the assignment to mHost destroys the old object.
    // Without this reset the two hosts would overlap, and the second would exit because the name
    // is taken.
    mConfig.clear();
    mHost.reset();
    start({"--log-level", "info"});
    // The trace path is the same for both hosts, so 80 in place of 122 makes sure the line found
    // below comes from this one.
    ASSERT_TRUE(mConfig->setDisplayArgs(0, 3, 8, 80).isOk());
    // The call is served (the trace has it) but not logged; the INFO line still is. That line
    // comes after the registration that start() waits for, and reaches us through a pipe.
    EXPECT_THAT(traceLines(), ::testing::Contains("setDisplayArgs 0 3 8 80"));
    EXPECT_TRUE(waitUntil([&] {
        return mHost->stderrText().find("I composer-host: Serving IDisplayConfig/default") !=
               std::string::npos;
    })) << mHost->stderrText();
    EXPECT_THAT(mHost->stderrText(), ::testing::Not(HasSubstr("SimulatedDisplay")));
}

TEST_F(ComposerHostTest, TheSnapshotFollowsEachChangeAndIsAlwaysWhole) {
    // A directory of its own, so that whatever the writer leaves beside the snapshot shows.
    const std::string snapshotDir = mDirs.root() + "/snapshot";
    ASSERT_EQ(mkdir(snapshotDir.c_str(), 0700), 0);
    mSnapshotPath = snapshotDir + "/panel.png";
    start({"--snapshot", mSnapshotPath});
    // Waiting for a first picture matters for the reader below: readPng() also gives nothing when
    // the file does not exist, and that would be counted as torn.
    ASSERT_TRUE(waitForSnapshot([](const composer::RgbImage& p) { return p.height() == 480; }));
    uint32_t firstMode = 0;
    // The initial mode is remembered so that it can be restored at the end. Its picture is 480
    // rows high and that of mode 16 is 360, so the height tells which one the snapshot shows.
    ASSERT_TRUE(mConfig->getActiveMode(0, [&](int32_t, uint32_t m) { firstMode = m; }).isOk());

    // A reader that looks at the file all the time never finds part of a picture.
    std::atomic<bool> reading{true};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (reading) {
            if (composer::readPng(mSnapshotPath)) {
                ++reads;
            } else {
                ++torn;
            }
        }
    });

    ASSERT_EQ(static_cast<int32_t>(mConfig->setActiveMode(0, 16)), 0);
    EXPECT_TRUE(waitForSnapshot([](const composer::RgbImage& p) { return p.height() == 360; }));
    ASSERT_EQ(static_cast<int32_t>(
                      mConfig->setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 0)),
              0);
    EXPECT_TRUE(waitForSnapshot([](const composer::RgbImage& p) { return composer::isGrey(p); }));
    // The margins travel in one integer, 90 in the upper half and 95 in the lower. A margin of 90
    // cuts 5% of 640, or 32 columns, from the left, so column 20 turns black; 95 would cut only 16
    // and leave it visible.
    ASSERT_EQ(static_cast<int32_t>(mConfig->setDisplayArgs(0, 5, 0, (90 << 16) | 95)), 0);
    EXPECT_TRUE(waitForSnapshot([](const composer::RgbImage& p) {
        return p.height() == 360 && p.at(20, 180) == composer::Rgb{0, 0, 0};
    }));
    // A quick run of changes makes the writer replace the file while the reader is busy with it.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(mConfig->setDisplayArgs(0, 3, 8, i * 10).isOk());
    }
    // Ensures that the reader has decoded a fair number of pictures; with no reads, a torn count
    // of 0 would prove nothing.
    EXPECT_TRUE(waitUntil([&] { return reads > 10; }));
    reading = false;
    // Once the thread has been joined, the torn count is final.
    reader.join();
    EXPECT_EQ(torn.load(), 0);

    // The last change shows once the writer has written the final state; a state it has
    // written already it never writes again, so nothing is under way from then on.
    ASSERT_EQ(static_cast<int32_t>(mConfig->setActiveMode(0, firstMode)), 0);
    ASSERT_TRUE(waitForSnapshot([](const composer::RgbImage& p) { return p.height() == 480; }));
    EXPECT_THAT(entriesOf(snapshotDir), ElementsAre("panel.png"));
}

TEST_F(ComposerHostTest, TerminationEndsTheHostByItsSignalWithAWholeSnapshot) {
    start({"--snapshot", mSnapshotPath});
    // No wait follows, so the signal may arrive while the new picture is still being written.
    // Either the old or the new picture is accepted below, as long as it decodes.
    ASSERT_TRUE(mConfig->setActiveMode(0, 16).isOk());
    ASSERT_TRUE(mHost->kill(SIGTERM));
    const auto status = mHost->waitForExit(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    // The host has to die from SIGTERM itself, so that its parent sees a signal and not an
    // ordinary exit code.
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGTERM);
    EXPECT_TRUE(composer::readPng(mSnapshotPath).has_value());
    EXPECT_THAT(snapshotTemporaries(), ::testing::IsEmpty());
}

TEST_F(ComposerHostTest, ASnapshotThatCannotBeWrittenStopsTheHostBeforeItServes) {
    ChildProcess host(COMPOSER_HOST_PATH, {"--snapshot", mDirs.root() + "/missing/panel.png"},
                      mDirs.environment());
    const auto status = host.waitForExit(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    EXPECT_THAT(host.stderrText(), HasSubstr("snapshot"));
    EXPECT_EQ(IDisplayConfig::getService(), nullptr);
}

// Another user's file where the temporary once had its fixed name neither stops the host nor
// freezes the picture.
TEST_F(ComposerHostTest, AFilePlantedAtTheOldTemporaryNameIsHarmless) {
    const std::string planted = mSnapshotPath + ".tmp";
    // Opening a FIFO for writing normally blocks until somebody reads it, so a host that used this
    // name would hang and the waits below would time out.
    ASSERT_EQ(mkfifo(planted.c_str(), 0644), 0);
    // Only root can give a file to another user; otherwise the FIFO stays with the user running
    // the test.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
    }
    start({"--snapshot", mSnapshotPath});
    ASSERT_TRUE(waitForSnapshot([](const composer::RgbImage& p) { return p.height() == 480; }));
    ASSERT_EQ(static_cast<int32_t>(mConfig->setActiveMode(0, 16)), 0);
    EXPECT_TRUE(waitForSnapshot([](const composer::RgbImage& p) { return p.height() == 360; }));
    struct stat st {};
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    // The FIFO is still a FIFO, so the host has neither replaced nor removed it.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A trace path that is not a plain file of a trusted directory ends the host at once with one
// line, before it registers; a FIFO nobody reads must not make it wait.
TEST_F(ComposerHostTest, ATraceThatIsNoPlainFileIsRefusedWithoutWaiting) {
    const std::string victim = mDirs.root() + "/victim.txt";
    // The temporary stream closes at the end of the statement, so the text is on file before a
    // host starts.
    std::ofstream(victim) << "keep\n";
    const std::string link = mDirs.root() + "/linked-trace.txt";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    const std::string fifo = mDirs.root() + "/fifo-trace";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* says;
    } kCases[] = {
            {link, "it is a symlink"},
            {fifo, "it is not a regular file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        std::string stderrText;
        const auto status = runToEnd({"--trace", c.path}, &stderrText);
        ASSERT_TRUE(status.has_value()) << "composer-host still runs";
        EXPECT_TRUE(status->exited);
        EXPECT_EQ(status->code, 1);
        EXPECT_THAT(stderrText, HasSubstr("refusing trace file " + c.path + ": " + c.says));
    }
    // Unchanged content shows that the host did not open the link's target with truncation or
    // append to it.
    EXPECT_EQ(readFile(victim), "keep\n");
    EXPECT_EQ(IDisplayConfig::getService(), nullptr);
}

// Whoever else can write the directory could swap the picture or the trace under us.
TEST_F(ComposerHostTest, FilesInADirectoryOthersCanWriteAreRefused) {
    const std::string shared = mDirs.root() + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // mkdir() applies the umask to its mode, chmod() does not: with a umask of 022, mkdir() with
    // 0777 would give 0755 and the directory would be accepted.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    const struct {
        std::vector<std::string> args;
        const char* names;
    } kCases[] = {
            {{"--snapshot", shared + "/panel.png"}, "snapshot"},
            {{"--trace", shared + "/trace.txt"}, "trace file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.names);
        std::string stderrText;
        const auto status = runToEnd(c.args, &stderrText);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(status->exited);
        EXPECT_EQ(status->code, 1);
        EXPECT_THAT(stderrText, HasSubstr(c.names));
        EXPECT_THAT(stderrText, HasSubstr("refusing " + shared +
                                          ": it is writable by group or "
                                          "others (mode 0777)"));
    }
    EXPECT_EQ(IDisplayConfig::getService(), nullptr);
    // The refusal has to come before the file is created, not after.
    EXPECT_FALSE(exists(shared + "/panel.png"));
    EXPECT_FALSE(exists(shared + "/trace.txt"));
}

}  // namespace
