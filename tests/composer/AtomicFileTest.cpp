/*
 * Runs replaceFileAtomically on a real temporary directory and checks two things each time: what
 * the path holds afterwards and which names the directory lists, so that a leftover temporary
 * shows up. The cases cover a plain replace, a symlink at the target, foreign objects beside it
 * and a replace that must fail. The fixture opens the directory once and hands both its descriptor
 * and its path to each call.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "ScopedFd.h"
#include "TempDir.h"

namespace composer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using testsupport::readFile;
using testsupport::TempDir;

// Uses lstat so that a symlink counts as present even when its target is gone.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Gives the names in whatever order readdir yields them, without the two dot entries; a directory
// that cannot be opened gives an empty list.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return names;
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(stream);
    return names;
}

class AtomicFileTest : public ::testing::Test {
  protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on an open
    // directory.
    void SetUp() override {
        ASSERT_FALSE(mDir.path().empty());
        mDirFd.reset(open(mDir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(mDirFd.ok());
        mPath = mDir.path() + "/panel.png";
    }

    bool replace(const std::string& name, const std::string& text, std::string* error) {
        return replaceFileAtomically(mDirFd.get(), mDir.path(), name, text.data(), text.size(),
                                     error);
    }

    TempDir mDir;
    // Declared after mDir, so the descriptor is closed before the directory object is destroyed.
    ScopedFd mDirFd;
    std::string mPath;
};

TEST_F(AtomicFileTest, ReplacesTheContentAndLeavesNoTemporary) {
    std::string error;
    ASSERT_TRUE(replace("panel.png", "first", &error)) << error;
    ASSERT_TRUE(replace("panel.png", "second, longer", &error)) << error;
    EXPECT_EQ(readFile(mPath), "second, longer");
    EXPECT_THAT(entries(mDir.path()), ElementsAre("panel.png"));
}

TEST_F(AtomicFileTest, ASymlinkAtThePathIsReplacedNotFollowed) {
    const std::string target = mDir.path() + "/elsewhere";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), mPath.c_str()), 0);
    std::string error;
    ASSERT_TRUE(replace("panel.png", "new", &error)) << error;
    EXPECT_EQ(readFile(target), "keep");
    struct stat st {};
    // lstat looks at the path itself; stat would follow a surviving link and report a regular file
    // too.
    ASSERT_EQ(lstat(mPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(mPath), "new");
}

// The name the temporary had before it became random: whatever sits there now is neither written
// through, nor removed, nor in the way.
TEST_F(AtomicFileTest, AnythingPlantedAtAFixedTemporaryNameIsHarmless) {
    const std::string planted = mPath + ".tmp";
    const std::string victim = mDir.path() + "/victim";
    const struct {
        const char* what;
        std::function<void()> plant;
    } kPlants[] = {
            {"a symlink to another file",
             [&] {
                 std::ofstream(victim) << "keep";
                 ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
             }},
            {"a regular file of another user",
             [&] {
                 std::ofstream(planted) << "theirs";
                 // Only root may give a file away; for other users the planted file stays their
                 // own and the rest of the case still runs.
                 if (geteuid() == 0) {
                     ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
                 }
             }},
            {"a directory", [&] { ASSERT_EQ(mkdir(planted.c_str(), 0700), 0); }},
            {"a FIFO", [&] { ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0); }},
    };
    for (const auto& plant : kPlants) {
        SCOPED_TRACE(plant.what);
        std::string error;
        ASSERT_TRUE(replace("panel.png", "old", &error)) << error;
        plant.plant();
        struct stat before {};
        ASSERT_EQ(lstat(planted.c_str(), &before), 0);
        ASSERT_TRUE(replace("panel.png", "new", &error)) << error;
        EXPECT_EQ(readFile(mPath), "new");
        struct stat after {};
        ASSERT_EQ(lstat(planted.c_str(), &after), 0);
        // The same inode and mode show that the planted object was left in place, not removed and
        // made anew or given other permissions.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (exists(victim)) {
            EXPECT_EQ(readFile(victim), "keep");
        }
        // Expected are panel.png and the planted object, plus the victim in the symlink case: 2 or
        // 3 names. A leftover temporary would add one more.
        EXPECT_EQ(entries(mDir.path()).size(), exists(victim) ? 3u : 2u);
        // rmdir removes only the planted directory and fails on the other kinds, which unlink then
        // removes; for the symlink that takes the link, not the victim. The next round needs the
        // name free.
        if (rmdir(planted.c_str()) != 0) {
            ASSERT_EQ(unlink(planted.c_str()), 0);
        }
        unlink(victim.c_str());
    }
}

TEST_F(AtomicFileTest, AFailedReplaceLeavesNothingBehind) {
    const std::string taken = mDir.path() + "/taken";
    // A regular file cannot be renamed over a directory, even by root, so this failure does not
    // depend on who runs the tests, as one built on permissions would.
    ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
    std::string error;
    EXPECT_FALSE(replace("taken", "x", &error));
    EXPECT_THAT(error, HasSubstr(taken));
    EXPECT_THAT(entries(mDir.path()), UnorderedElementsAre("taken"));
    // Also looks inside the directory, where a temporary could have ended up unseen by the listing
    // above.
    EXPECT_THAT(entries(taken), ::testing::IsEmpty());
}

}  // namespace
}  // namespace composer
