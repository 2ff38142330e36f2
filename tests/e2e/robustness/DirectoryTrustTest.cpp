#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunningSystem.h"
#include "TempDir.h"
#include "WaitUntil.h"

extern char** environ;

namespace robustness {
namespace {

using testsupport::ChildOptions;
using testsupport::RunningSystem;

// The second user of these tests, and the first that is not us.
constexpr uid_t kOtherUser = 65534;
constexpr const char* kNeedsRoot = "needs root to act as a second user (uid 65534)";

bool isRoot() {
    return geteuid() == 0;
}

// A forked child that runs as another user from `drop` on; killed and reaped on destruction.
class OtherUserProcess {
  public:
    // beforeDrop runs with our credentials, afterDrop as kOtherUser; the child then waits to be
    // killed. Each returns false on failure, which ends the child with status 1.
    OtherUserProcess(const std::function<bool()>& beforeDrop,
                     const std::function<bool()>& afterDrop) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const bool ok = beforeDrop() && ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                            ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0 && afterDrop();
            const char status = ok ? 'y' : 'n';
            if (::write(ready[1], &status, 1) != 1 || !ok) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char status = 'n';
        ok_ = pid_ > 0 && ::read(ready[0], &status, 1) == 1 && status == 'y';
        ::close(ready[0]);
    }
    ~OtherUserProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;

    // True once the child did its part.
    bool ok() const { return ok_; }

  private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

// A directory held open, so that the other user can work in it without any right to the test's
// private directories above it.
class DirFd {
  public:
    explicit DirFd(const std::string& path)
        : fd_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    DirFd(const DirFd& parent, const std::string& name)
        : fd_(::openat(parent.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~DirFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    DirFd(const DirFd&) = delete;
    DirFd& operator=(const DirFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// A socket bound at name in the directory dirFd. It listens as whoever calls listen(): the peer
// credentials a client reads are those of that moment.
int bindSocketAt(int dirFd, const std::string& name) {
    const std::string path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        return -1;
    }
    return fd;
}

bool writeAt(int dirFd, const std::string& name, const std::string& text) {
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool ok =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    return ok;
}

std::string serviceFile() {
    return "vendor.display.output.IDisplayOutputManager%2Fdefault";
}

std::string dirOf(const std::string& path, mode_t mode) {
    ::mkdir(path.c_str(), 0700);
    ::chmod(path.c_str(), mode);
    return path;
}

// displayoutputd started on env: it must end without registering, and say why.
void expectServiceRefuses(const RunningSystem& system, const std::vector<std::string>& env,
                          const std::string& why) {
    auto service = system.spawnService(env);
    const auto status = service->waitForExit(RunningSystem::kStartTimeout);
    ASSERT_TRUE(status.has_value()) << "the service kept running";
    EXPECT_FALSE(status->exited && status->code == 0);
    EXPECT_NE(service->stderrText().find(why), std::string::npos) << service->stderrText();
}

// The client tool on env: it must refuse the service, and say why.
void expectToolRefuses(const std::vector<std::string>& env, const std::string& why) {
    ChildOptions options;
    options.env = env;
    const testsupport::ProgramResult result = testsupport::runProgram(
            DISPLAYOUTPUTCTL_PATH, {"--wait-ms", "0", "getDisplayOutput", "0"}, options);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.err.find(why), std::string::npos) << result.err;
}

// Another user creates the default registry before the service does, with a socket of its own
// under the service's name: the service refuses the directory rather than dying on a taken name,
// and clients never reach the impostor.
TEST(DirectoryTrustTest, DefaultRegistryPlantedByAnotherUserIsRefused) {
    if (!isRoot()) GTEST_SKIP() << kNeedsRoot;
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    // A shared place like /tmp: sticky and open to everyone.
    const std::string shared = dirOf(system.dirs().root() + "/s", 01777);
    const std::string name = "host-services-" + std::to_string(getuid());
    const std::string planted = shared + "/" + name;
    const DirFd sharedFd(shared);
    OtherUserProcess attacker([] { return true; },
                              [&] {
                                  if (::mkdirat(sharedFd.get(), name.c_str(), 0777) != 0 ||
                                      ::fchmodat(sharedFd.get(), name.c_str(), 0777, 0) != 0) {
                                      return false;
                                  }
                                  const DirFd dir(sharedFd, name);
                                  return ::listen(bindSocketAt(dir.get(), serviceFile()), 8) == 0;
                              });
    ASSERT_TRUE(attacker.ok());
    const std::vector<std::string> env = {
            "HOST_SERVICE_DIR=", "XDG_RUNTIME_DIR=", "TMPDIR=" + shared};
    const std::string why = "refusing " + planted + ": it is owned by uid 65534";

    expectServiceRefuses(system, env, why);
    expectToolRefuses(env, why);
}

// A registry that others may write is refused, even with nobody in it yet; here another user has
// already put an impostor there.
TEST(DirectoryTrustTest, RegistryWritableByOthersIsRefused) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    const std::string open = dirOf(system.dirs().root() + "/open", 0777);
    const DirFd openFd(open);
    std::unique_ptr<OtherUserProcess> attacker;
    if (isRoot()) {
        attacker = std::make_unique<OtherUserProcess>(
                [] { return true; },
                [&] { return ::listen(bindSocketAt(openFd.get(), serviceFile()), 8) == 0; });
        ASSERT_TRUE(attacker->ok());
    }
    const std::vector<std::string> env = {"HOST_SERVICE_DIR=" + open};
    const std::string why = "refusing " + open + ": it is writable by group or others (mode 0777)";

    expectServiceRefuses(system, env, why);
    expectToolRefuses(env, why);
}

// A registry to be made inside another user's directory is not made: that user could replace it.
TEST(DirectoryTrustTest, RegistryIsNotMadeInsideAnotherUsersDirectory) {
    if (!isRoot()) GTEST_SKIP() << kNeedsRoot;
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    const std::string theirs = dirOf(system.dirs().root() + "/theirs", 0755);
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    const std::string registry = theirs + "/registry";

    expectServiceRefuses(system, {"HOST_SERVICE_DIR=" + registry},
                         "refusing to create " + registry + " in " + theirs +
                                 ": it is owned by uid 65534, neither this user");
    struct stat st;
    EXPECT_NE(::lstat(registry.c_str(), &st), 0);
}

// A server of another user answers under the service's name in our own registry: the client reads
// its peer credentials and refuses it.
TEST(DirectoryTrustTest, ServerOfAnotherUserIsRefusedOnConnect) {
    if (!isRoot()) GTEST_SKIP() << kNeedsRoot;
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    // Bound with our rights, listening with the other user's, so that it stands in our registry.
    int listener = -1;
    const DirFd registry(system.dirs().serviceDir());
    OtherUserProcess impostor(
            [&] {
                listener = bindSocketAt(registry.get(), serviceFile());
                return listener >= 0;
            },
            [&] { return ::listen(listener, 8) == 0; });
    ASSERT_TRUE(impostor.ok());

    expectToolRefuses(system.environment(), "it is served by another user");
    expectToolRefuses(system.environment(),
                      "refusing the server of 'vendor.display.output.IDisplayOutputManager/"
                      "default': it runs as uid 65534");
}

// A symlink planted as the registry's lock is never followed, so the service (root here) creates
// nothing where it points.
TEST(DirectoryTrustTest, LockPlantedAsASymlinkIsNotFollowed) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    const std::string victim = system.dirs().root() + "/victim";
    const std::string lock = system.dirs().serviceDir() + "/.lock";
    ASSERT_EQ(::symlink(victim.c_str(), lock.c_str()), 0);

    expectServiceRefuses(system, {}, "refusing " + lock + ": it is a symlink");
    struct stat st;
    EXPECT_NE(::lstat(victim.c_str(), &st), 0);
}

// Whoever holds the registry's lock for ever cannot make a starting service hang.
TEST(DirectoryTrustTest, LockHeldForEverFailsRegistrationInsteadOfHanging) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    const std::string lock = system.dirs().serviceDir() + "/.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Held by another process: a lock of this one would not stop a child that inherits nothing.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int own = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        const char status = own >= 0 && ::flock(own, LOCK_EX) == 0 ? 'y' : 'n';
        if (::write(ready[1], &status, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(fd);
    ::close(ready[1]);
    char status = 'n';
    EXPECT_EQ(::read(ready[0], &status, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(status, 'y');

    expectServiceRefuses(system, {}, lock + " has been held by another process for over");
    ::kill(holder, SIGKILL);
    int ignored = 0;
    ::waitpid(holder, &ignored, 0);
}

// The socket is private from the moment it exists, whatever the umask the service inherits.
TEST(DirectoryTrustTest, ServiceSocketIsPrivateWhateverTheUmask) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    ASSERT_TRUE(system.startComposer()) << system.diagnostics();
    const mode_t old = ::umask(0);
    const bool started = system.startService();
    ::umask(old);
    ASSERT_TRUE(started) << system.diagnostics();
    struct stat st;
    ASSERT_EQ(::lstat((system.dirs().serviceDir() + "/" + serviceFile()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A property store of another user holds values the restore would push to the HAL: the service
// refuses the store, restores nothing and answers -1 for settings it cannot save.
TEST(DirectoryTrustTest, PropertyStoreOfAnotherUserIsNotRestored) {
    if (!isRoot()) GTEST_SKIP() << kNeedsRoot;
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    const std::string theirs = dirOf(system.dirs().root() + "/theirs", 0755);
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    const std::string planted = theirs + "/properties";
    const DirFd theirsFd(theirs);
    OtherUserProcess attacker(
            [] { return true; },
            [&] {
                if (::mkdirat(theirsFd.get(), "properties", 0700) != 0) {
                    return false;
                }
                const DirFd dir(theirsFd, "properties");
                return writeAt(dir.get(), "persist.vendor.display.enhance_bright", "99") &&
                       writeAt(dir.get(), "persist.vendor.display.smart_backlight", "5");
            });
    ASSERT_TRUE(attacker.ok());
    ASSERT_TRUE(system.startComposer()) << system.diagnostics();

    ASSERT_TRUE(system.startService({"HOST_PROPERTY_DIR=" + planted})) << system.diagnostics();

    EXPECT_EQ(system.traceLinesSinceComposerStart(), std::vector<std::string>{});
    EXPECT_NE(system.service()->stderrText().find("property store: refusing " + planted +
                                                  ": it is owned by uid 65534"),
              std::string::npos)
            << system.diagnostics();
    int32_t result = 0;
    ASSERT_TRUE(system.client()->setColorTemperature(0, 41, &result).isOk());
    EXPECT_EQ(result, -1);
}

// Runs program as the other user, with env entries replacing ours, and returns its stderr and
// status (127 when it could not be started); one that runs over the bound is killed (-1).
testsupport::ProgramResult runAsOtherUser(const std::string& program,
                                          const std::vector<std::string>& args,
                                          const std::vector<std::string>& env) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& mine) {
            return entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
        });
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvp;
    std::vector<char*> envp;
    for (std::string& a : argv) argvp.push_back(a.data());
    for (std::string& e : environment) envp.push_back(e.data());
    argvp.push_back(nullptr);
    envp.push_back(nullptr);

    testsupport::ProgramResult result;
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err[1], 2);
        if (::setgroups(0, nullptr) == 0 && ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0) {
            ::execve(program.c_str(), argvp.data(), envp.data());
        }
        ::_exit(127);
    }
    ::close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (char buffer[4096];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        pollfd p{err[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = ::read(err[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        result.err.append(buffer, static_cast<size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

// Its socket may not be written by the user of the client: the tool says so, and does not call
// a running service "not running".
TEST(DirectoryTrustTest, ToolSaysPermissionDeniedRatherThanNotRunning) {
    if (!isRoot()) GTEST_SKIP() << kNeedsRoot;
    // The other user's registry, in a place it can reach, holding a socket only root may use.
    testsupport::TempDir registry;
    ASSERT_FALSE(registry.path().empty());
    ASSERT_EQ(::chown(registry.path().c_str(), kOtherUser, kOtherUser), 0);
    const DirFd dir(registry.path());
    const int listener = bindSocketAt(dir.get(), serviceFile());
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::fchmodat(dir.get(), serviceFile().c_str(), 0600, 0), 0);
    ASSERT_EQ(::listen(listener, 8), 0);

    const testsupport::ProgramResult result =
            runAsOtherUser(DISPLAYOUTPUTCTL_PATH, {"--wait-ms", "0", "getDisplayOutput", "0"},
                           {"HOST_SERVICE_DIR=" + registry.path(),
                            "HOST_PROPERTY_DIR=" + registry.path(), "HOST_HIDL_WAIT_MS=0"});
    ::close(listener);
    if (result.status == 127) GTEST_SKIP() << "the tool cannot be run as uid 65534 here";
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("displayoutputctl: service "
                              "vendor.display.output.IDisplayOutputManager/default cannot be "
                              "reached: permission denied"),
              std::string::npos)
            << result.err;
    EXPECT_EQ(result.err.find("not running"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace robustness
