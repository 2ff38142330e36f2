#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RobustnessPaths.h"
#include "RunningSystem.h"
#include "WaitUntil.h"

namespace robustness {
namespace {

using aidl::vendor::display::output::IDisplayOutputManager;
using testsupport::RunningSystem;

// A tmpfs mounted over a directory while the object lives, where the machine allows it.
class ScopedTmpfs {
  public:
    // A failed mount does not throw: the object stays unmounted and keeps the errno text, so the
    // caller must check mounted() and can skip with the reason.
    ScopedTmpfs(std::string dir, std::string options)
        : dir_(std::move(dir)), options_(std::move(options)) {
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    options_.c_str()) == 0) {
            mounted_ = true;
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~ScopedTmpfs() {
        // The detaching unmount succeeds even while files on the tmpfs are in use. The test needs
        // that, because its tmpfs is declared after the system and so is destroyed while the
        // service may still run.
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same directory a second time.
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    // A remount replaces the flags, so MS_RDONLY closes the store and a later call with 0 opens it
    // again. The contents survive both, and the size option is passed again each time.
    bool remount(unsigned long flags) {
        return ::mount("tmpfs", dir_.c_str(), "tmpfs",
                       MS_REMOUNT | MS_NOSUID | MS_NODEV | MS_NOEXEC | flags, options_.c_str()) == 0;
    }

  private:
    std::string dir_;
    std::string options_;
    bool mounted_ = false;
    std::string error_;
};

// One setter call on the service, with the key it persists and the text it writes.
struct SetterCall {
    const char* key;
    std::string text;
    std::function<int32_t(IDisplayOutputManager&)> call;
};

// Separate from set() because this setter takes an additional type argument. The lambda captures
// by value, as it outlives the parameters.
std::function<int32_t(IDisplayOutputManager&)> setEnhance(int32_t type, int32_t value) {
    return [=](IDisplayOutputManager& s) {
        // 12345 is neither 0 nor -1, so a call that fails in transport cannot pass for either
        // answer the tests expect.
        int32_t result = 12345;
        return s.setEnhanceComponent(0, type, value, &result).isOk() ? result : 12345;
    };
}

// T is deduced from both the setter and the value, so the two must agree exactly: an int32_t for
// setSmartBacklight, a bool for setReadingMode.
template <typename T>
std::function<int32_t(IDisplayOutputManager&)> set(
        ndk::ScopedAStatus (IDisplayOutputManager::*setter)(int32_t, T, int32_t*), T value) {
    return [=](IDisplayOutputManager& s) {
        int32_t result = 12345;
        return (s.*setter)(0, value, &result).isOk() ? result : 12345;
    };
}

// Every setter that persists: the values stored before the fault, and those tried during it.
std::vector<SetterCall> settersWith(int32_t bright, int32_t backlight, bool reading,
                                    int32_t temperature, bool blackWhite) {
    // The text must match the stored file byte for byte, so booleans are spelled "1" and "0" and
    // numbers are plain decimal.
    return {
            {"persist.vendor.display.enhance_bright", std::to_string(bright), setEnhance(1, bright)},
            {"persist.vendor.display.smart_backlight", std::to_string(backlight),
             set(&IDisplayOutputManager::setSmartBacklight, backlight)},
            {"persist.vendor.display.reading_mode", reading ? "1" : "0",
             set(&IDisplayOutputManager::setReadingMode, reading)},
            {"persist.vendor.display.color_temperature", std::to_string(temperature),
             set(&IDisplayOutputManager::setColorTemperature, temperature)},
            {"persist.vendor.display.blackwhite_mode", blackWhite ? "1" : "0",
             set(&IDisplayOutputManager::setBlackWhiteMode, blackWhite)},
    };
}

// Each value differs from its counterpart in kTried, for example 61 against 62 and true against
// false, so a file shows which of the two writes it holds. Both lists cover the same keys.
const std::vector<SetterCall> kStored = settersWith(61, 7, true, 40, false);
const std::vector<SetterCall> kTried = settersWith(62, 8, false, 41, true);

// What makes the store's writes fail, applied to a running system and lifted again.
struct WriteFault {
    // Also used as the suffix of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    bool onTmpfs;  // the store lives on a small tmpfs mounted before the system starts
    // Applies the fault and returns the reason the ERROR lines give, or nullopt (with *skip set)
    // where this machine cannot make it.
    std::function<std::optional<std::string>(const std::string& dir, ScopedTmpfs*, std::string* skip)>
            apply;
    // Must undo apply completely, since the same setters are expected to succeed right after it.
    std::function<void(const std::string& dir, ScopedTmpfs*)> lift;
    bool keepsOldValues;  // false where the fault itself takes the old value's place
    // GoogleTest finds this by argument-dependent lookup and prints the fault's name in place of
    // the object's raw bytes.
    friend void PrintTo(const WriteFault& f, std::ostream* os) { *os << f.name; }
};

std::string fillerPath(const std::string& dir) {
    return dir + "/.filler";
}

class SettingWriteFaultTest : public ::testing::TestWithParam<WriteFault> {};

// The setters answer -1 for every setting they could not save, the service names the key and the
// reason in an ERROR line, and the value saved before stays; once the fault is lifted they save
// again.
TEST_P(SettingWriteFaultTest, SettersSayTheSettingWasNotSaved) {
    const WriteFault& fault = GetParam();
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    const std::string dir = system.dirs().propertyDir();
    std::optional<ScopedTmpfs> tmpfs;
    // The mount has to come after the system object, which supplies the directory, and before
    // start(), so that the service's files are created on the tmpfs and not hidden beneath it.
    if (fault.onTmpfs) {
        tmpfs.emplace(dir, "size=64k,mode=0700");
        if (!tmpfs->mounted()) {
            GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << tmpfs->error() << ")";
        }
    }
    ASSERT_TRUE(system.start()) << system.diagnostics();
    auto service = system.client();
    // These writes must succeed first: they prove that the store works without the fault and leave
    // the old values that are compared later.
    for (const SetterCall& setter : kStored) ASSERT_EQ(setter.call(*service), 0) << setter.key;

    std::string skip;
    const std::optional<std::string> reason = fault.apply(dir, tmpfs ? &*tmpfs : nullptr, &skip);
    // No reason means that the fault could not be produced here, so the test is skipped and not
    // failed.
    if (!reason) GTEST_SKIP() << skip;

    for (const SetterCall& setter : kTried) {
        EXPECT_EQ(setter.call(*service), -1) << setter.key;
        // For the second setter on a full disk this gives "failed to save
        // persist.vendor.display.smart_backlight=8: No space left on device".
        const std::string line =
                "failed to save " + std::string(setter.key) + "=" + setter.text + ": " + *reason;
        // The line comes from another process and may arrive after the setter's answer, so it is
        // polled for.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return system.service()->stderrText().find(line) != std::string::npos;
        })) << line
            << "\n"
            << system.diagnostics();
    }
    if (fault.keepsOldValues) {
        // The files must still hold the first set, such as 61 for enhance_bright, which shows that
        // a failed write neither truncated nor replaced them.
        for (const SetterCall& setter : kStored) {
            EXPECT_EQ(testsupport::readFile(dir + "/" + setter.key), setter.text) << setter.key;
        }
    }

    fault.lift(dir, tmpfs ? &*tmpfs : nullptr);
    // The same values that were refused are sent again, so success here can only come from lifting
    // the fault. The service has not been restarted in between.
    for (const SetterCall& setter : kTried) {
        EXPECT_EQ(setter.call(*service), 0) << setter.key;
        EXPECT_EQ(testsupport::readFile(dir + "/" + setter.key), setter.text) << setter.key;
    }
    EXPECT_TRUE(system.service()->running());
}

INSTANTIATE_TEST_SUITE_P(
        Faults, SettingWriteFaultTest,
        ::testing::Values(
                WriteFault{"DiskFull", true,
                           [](const std::string& dir, ScopedTmpfs*, std::string*) {
                               // The filler lies in the store's own directory because the space to
                               // use up is that of the tmpfs.
                               const int fd = ::open(fillerPath(dir).c_str(),
                                                     O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                               std::vector<char> block(4096, 'f');
                               // Writes until one fails: the 64 KiB tmpfs takes at most 16 blocks
                               // of 4096 bytes, fewer when settings already occupy some. Closing
                               // the file does not free them; only the unlink in lift does.
                               while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
                               }
                               if (fd >= 0) ::close(fd);
                               return std::optional<std::string>(std::strerror(ENOSPC));
                           },
                           [](const std::string& dir, ScopedTmpfs*) {
                               ::unlink(fillerPath(dir).c_str());
                           },
                           true},
                WriteFault{"ReadOnlyStore", true,
                           [](const std::string&, ScopedTmpfs* tmpfs, std::string* skip) {
                               if (!tmpfs->remount(MS_RDONLY)) {
                                   *skip = std::string("cannot remount read-only: ") +
                                           std::strerror(errno);
                                   // An empty optional tells the test to skip with the text just
                                   // stored in skip.
                                   return std::optional<std::string>();
                               }
                               return std::optional<std::string>(std::strerror(EROFS));
                           },
                           [](const std::string&, ScopedTmpfs* tmpfs) { tmpfs->remount(0); }, true},
                WriteFault{"DirectorySquattingOnEachKey", false,
                           [](const std::string& dir, ScopedTmpfs*, std::string*) {
                               // A directory takes the place of each key's file, and opening it
                               // for writing or renaming a file onto it gives EISDIR. The old
                               // value is deleted on the way, hence the false for keepsOldValues.
                               for (const SetterCall& setter : kStored) {
                                   const std::string path = dir + "/" + setter.key;
                                   ::unlink(path.c_str());
                                   ::mkdir(path.c_str(), 0700);
                               }
                               return std::optional<std::string>(std::strerror(EISDIR));
                           },
                           [](const std::string& dir, ScopedTmpfs*) {
                               // rmdir removes only empty directories, which is enough because
                               // nothing was put inside them.
                               for (const SetterCall& setter : kStored) {
                                   ::rmdir((dir + "/" + setter.key).c_str());
                               }
                           },
                           false}),
        [](const ::testing::TestParamInfo<WriteFault>& info) { return info.param.name; });

// A read-only store for a user that cannot mount: the directory's own mode keeps the writes out.
TEST(SettingWriteFaultTest, ReadOnlyDirectoryOfAnUnprivilegedUser) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes through a directory's mode; the read-only tmpfs case covers "
                        "root";
    }
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    ASSERT_TRUE(system.start()) << system.diagnostics();
    const std::string dir = system.dirs().propertyDir();
    // 0500 leaves reading and searching but takes away writing, so no file can be created in the
    // directory or renamed into it. It is applied after the start, which needs a writable store.
    ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
    int32_t result = 0;
    ASSERT_TRUE(system.client()->setColorTemperature(0, 41, &result).isOk());
    ::chmod(dir.c_str(), 0700);
    // Checked after the mode is back at 0700, so a wrong answer does not leave the directory
    // closed.
    EXPECT_EQ(result, -1);
    EXPECT_NE(system.service()->stderrText().find(
                      "failed to save persist.vendor.display.color_temperature=41: "
                      "Permission denied"),
              std::string::npos)
            << system.diagnostics();
}

// The descriptors of pid numbered below limit, which is what it may still open.
size_t descriptorsBelow(pid_t pid, long limit) {
    // Counts entries of /proc/PID/fd, which lists open descriptors by number. With 0 to 10 and 30
    // open and a limit of 24 the result is 11. A directory that cannot be opened counts as 0.
    size_t count = 0;
    std::error_code error;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (std::stol(entry.path().filename().string()) < limit) ++count;
    }
    return count;
}

long highestDescriptor(pid_t pid) {
    // Stays -1 if nothing can be listed. Gaps do not matter: for 0, 1, 2 and 7 the answer is 7.
    long highest = -1;
    std::error_code error;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        highest = std::max(highest, std::stol(entry.path().filename().string()));
    }
    return highest;
}

// A process that holds connections to the service, once it has made them: a few dozen, as one
// process may hold only its share of the service's connections.
std::unique_ptr<testsupport::ChildProcess> holdConnections(const RunningSystem& system) {
    auto holder = std::make_unique<testsupport::ChildProcess>(
            kHostileClientPath,
            std::vector<std::string>{"hold", "32", "120000", RunningSystem::serviceInstance()},
            system.environment());
    const bool held = testsupport::waitUntil([&] {
        return holder->stdoutText().find("held") != std::string::npos || !holder->running();
    });
    return held && holder->running() ? std::move(holder) : nullptr;
}

// Clients that hold connections until the service has no descriptor left: its setters must say
// that nothing was saved, and a read it cannot make must not pass for the default (the stored
// saturation 77, not 50, once black-white mode goes off).
TEST(SettingWriteFaultTest, AtTheDescriptorLimitNothingIsAcknowledgedThatWasNotSaved) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    ASSERT_TRUE(system.start()) << system.diagnostics();
    auto service = system.client();
    int32_t result = 12345;
    ASSERT_TRUE(service->setEnhanceComponent(0, 6, 77, &result).isOk());
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(service->setBlackWhiteMode(0, true, &result).isOk());
    ASSERT_EQ(result, 0);

    // Room for a few more descriptors than the service holds now, then connections that take it.
    const pid_t pid = system.service()->pid();
    const long limit = highestDescriptor(pid) + 4;
    rlimit lowered{};
    rlimit saved{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &saved), 0);
    lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(limit);
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr), 0);
    // Connected a few dozen at a time, until none is left.
    std::vector<std::unique_ptr<testsupport::ChildProcess>> hogs;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        if (descriptorsBelow(pid, limit) == static_cast<size_t>(limit)) return true;
        if (auto holder = holdConnections(system)) hogs.push_back(std::move(holder));
        return false;
    })) << "the service never ran out of descriptors";
    const size_t traceMark = system.traceLines().size();

    ASSERT_TRUE(service->setColorTemperature(0, 41, &result).isOk());
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(service->setBlackWhiteMode(0, false, &result).isOk());
    EXPECT_EQ(result, -1);

    const std::string reason = std::strerror(EMFILE);
    const std::string err = system.service()->stderrText();
    EXPECT_NE(err.find("failed to save persist.vendor.display.color_temperature=41: " + reason),
              std::string::npos)
            << err;
    EXPECT_NE(err.find("failed to read persist.vendor.display.enhance_saturation: " + reason),
              std::string::npos)
            << err;
    // The colour temperature still reached the HAL; no guessed saturation did.
    std::vector<std::string> lines = system.traceLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(traceMark));
    EXPECT_EQ(lines, std::vector<std::string>{"setDisplayArgs 0 3 8 82"});

    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &saved, nullptr), 0);
    hogs.clear();
    ASSERT_TRUE(service->setColorTemperature(0, 42, &result).isOk());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testsupport::readFile(system.dirs().propertyDir() +
                                    "/persist.vendor.display.color_temperature"),
              "42");
    ASSERT_TRUE(service->setBlackWhiteMode(0, false, &result).isOk());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(system.traceLines().back(), "setEnhanceComponent 0 6 77");
}

}  // namespace
}  // namespace robustness
