/*
 * Checks how hostipc turns service names into socket files and how it picks the directory that
 * holds them. One pair of tests covers naming: each name must become its own plain file name
 * directly under registryDir(), and registeredInstances() must turn the socket files back into the
 * same names. The other tests steer registryDir() through HOST_SERVICE_DIR, XDG_RUNTIME_DIR and
 * TMPDIR, which it reads anew on each call, and expect an empty string when a directory is
 * refused. Those variables belong to the whole process, so a test sets them before the call it
 * checks.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "ScopedHostDirs.h"
#include "hostipc/Registry.h"

namespace {

TEST(RegistryTest, EveryNameMapsToOneFileInsideTheDirectory) {
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const std::string dir = hostipc::registryDir();
    // The names mix path tricks with ones that could collide: if '/' were escaped but '%' left
    // alone, "a/b" and "a%2Fb" would both end up as "a%2Fb". The name with a null byte is given
    // its length, 8, because a plain literal would end after "nul".
    const std::string names[] = {
            "vendor.display.output.IDisplayOutputManager/default",
            "vendor.display.config@1.0::IDisplayConfig/default",
            "",
            ".",
            "..",
            "../../etc/passwd",
            "/absolute",
            "%2F",
            "a/b",
            "a%2Fb",
            std::string("nul\0byte", 8),
            "sp ace\n",
            ".hidden",
    };
    std::set<std::string> seen;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string path = hostipc::socketPath(name);
        // This has to be an ASSERT: substr below throws if the path is shorter than the prefix.
        ASSERT_EQ(path.compare(0, dir.size() + 1, dir + "/"), 0);
        std::string file = path.substr(dir.size() + 1);
        EXPECT_FALSE(file.empty());
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_NE(file, ".");
        EXPECT_NE(file, "..");
        EXPECT_NE(file[0], '.');
        EXPECT_TRUE(seen.insert(path).second) << "two names share " << path;
    }
}

// A socket bound at path; false if it could not be made.
bool bindSocket(const std::string& path) {
    // Zeroed so that the path copied in below, which comes without its terminator, still ends in a
    // null byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is turned down too, since no room would be left for the
    // terminator.
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);  // the socket file stays, as a dead instance's does
    return bound;
}

TEST(RegistryTest, RegisteredInstancesAreTheSocketsDecoded) {
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    EXPECT_TRUE(hostipc::registeredInstances().empty());
    const std::vector<std::string> names = {"vendor.display.config@1.0::IDisplayConfig/default", "",
                                            ".hidden", "a%2Fb", "sp ace\n"};
    for (const std::string& name : names)
        ASSERT_TRUE(bindSocket(hostipc::socketPath(name))) << name;
    // Neither a plain file nor a symlink to a socket names an instance.
    const std::string dir = hostipc::registryDir();
    std::ofstream(dir + "/plain") << "x";
    ASSERT_EQ(0, ::symlink(hostipc::socketPath("").c_str(), (dir + "/linked").c_str()));

    // Vectors compare in order, so registeredInstances() must return the decoded names sorted, not
    // in the order of the directory or of binding.
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, hostipc::registeredInstances());
}

TEST(RegistryTest, ConfiguredDirectoryIsCreatedPrivate) {
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    // Two levels are missing here, "new" and "registry" inside it, so the parent has to be created
    // as well.
    std::string nested = dirs.root() + "/new/registry";
    ASSERT_EQ(setenv("HOST_SERVICE_DIR", nested.c_str(), 1), 0);
    EXPECT_EQ(hostipc::registryDir(), nested);
    struct stat st;
    ASSERT_EQ(stat(nested.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RegistryTest, DefaultDirectoryIsPrivateToTheUser) {
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    ASSERT_EQ(unsetenv("HOST_SERVICE_DIR"), 0);
    testsupport::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const char* oldTmp = getenv("TMPDIR");
    // Copied because a later setenv may invalidate the pointer from getenv. After this, oldTmp
    // serves only to tell whether the variable was set.
    std::string savedTmp = oldTmp ? oldTmp : "";
    ASSERT_EQ(setenv("TMPDIR", dirs.root().c_str(), 1), 0);

    std::string dir = hostipc::registryDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.compare(0, dirs.root().size(), dirs.root()), 0);
    struct stat st;
    // lstat looks at the entry itself, so a symlink to a private directory would not pass for one.
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Widened by someone: narrowed again before use.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // The directory exists by now, so this call must repair its mode and still return the same
    // path.
    EXPECT_EQ(hostipc::registryDir(), dir);
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A symlink in its place is not followed.
    ASSERT_EQ(rmdir(dir.c_str()), 0);
    // The link leads to a real directory, so the refusal comes from the link and not from a
    // missing target.
    ASSERT_EQ(symlink(dirs.root().c_str(), dir.c_str()), 0);
    EXPECT_EQ(hostipc::registryDir(), "");
    unlink(dir.c_str());

    // An unset TMPDIR is unset again rather than left as an empty string, which is a different
    // state.
    if (oldTmp) {
        setenv("TMPDIR", savedTmp.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

TEST(RegistryTest, DefaultDirectoryIsInTheRuntimeDirectoryWhenThereIsOne) {
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    ASSERT_EQ(unsetenv("HOST_SERVICE_DIR"), 0);
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", dirs.root());
    // TMPDIR points elsewhere, so the result shows that XDG_RUNTIME_DIR wins over it. For user
    // 1000 the path ends in "/host-services-1000".
    testsupport::ScopedEnv tmp("TMPDIR", "/tmp");
    EXPECT_EQ(hostipc::registryDir(), dirs.root() + "/host-services-" + std::to_string(getuid()));
}

// A configured directory, or the parent it is made in, that someone else could write is refused.
TEST(RegistryTest, ConfiguredDirectoryIsUsedOnlyWhenNobodyElseCanWriteIt) {
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const std::string root = dirs.root();
    // mkdir's mode is cut by the umask, so chmod sets the exact bits: under umask 022, a plain
    // mkdir with 0777 would give 0755 and the case would test nothing.
    auto dir = [](const std::string& path, mode_t mode) {
        mkdir(path.c_str(), 0700);
        chmod(path.c_str(), mode);
        return path;
    };
    // Building the table creates the directories, but a path ending in "/made" has only its
    // parent, leaving the last level to registryDir(). The sticky parent is accepted although all
    // may write to it, because there users cannot rename or remove each other's entries.
    const struct {
        std::string path;
        bool trusted;
    } cases[] = {
            {dir(root + "/private", 0700), true},
            {dir(root + "/readable", 0755), true},
            {dir(root + "/group", 0775), false},
            {dir(root + "/open", 0777), false},
            {dir(root + "/open2", 0777) + "/made", false},
            {dir(root + "/group2", 0775) + "/made", false},
            {dir(root + "/sticky", 01777) + "/made", true},
    };
    // The target is the directory that the first case accepts, so only the link can be the reason
    // for refusing it.
    ASSERT_EQ(symlink((root + "/private").c_str(), (root + "/link").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testsupport::ScopedEnv configured("HOST_SERVICE_DIR", c.path);
        EXPECT_EQ(hostipc::registryDir(), c.trusted ? c.path : "");
    }
    testsupport::ScopedEnv configured("HOST_SERVICE_DIR", root + "/link");
    EXPECT_EQ(hostipc::registryDir(), "");
    struct stat st;
    // A refusal must come before any creation: nothing may be left behind in the open parents.
    EXPECT_NE(stat((root + "/open2/made").c_str(), &st), 0);
    EXPECT_NE(stat((root + "/group2/made").c_str(), &st), 0);
}

}  // namespace
