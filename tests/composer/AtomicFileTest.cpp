/*
 * Exercises replaceFileAtomically against a real directory, with the temporary file expected
 * beside the destination under its name plus ".tmp". The fixture gives each test its own
 * directory, the replace helper does the write, and the checks read back content and directory
 * entries. Failing cases also check that the old file, and files behind links, keep their content.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "TempDir.h"

namespace composer {
namespace {

using ::testing::HasSubstr;
using testsupport::readFile;
using testsupport::TempDir;

bool replace(const std::string& path, const std::string& text, std::string* error) {
    return replaceFileAtomically(path, text.data(), text.size(), error);
}

// Uses lstat, so a dangling symlink counts as existing.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so nothing is written at
        // "/panel.png".
        ASSERT_FALSE(mDir.path().empty());
        mPath = mDir.path() + "/panel.png";
        mTemp = mPath + ".tmp";
    }

    TempDir mDir;
    std::string mPath;
    std::string mTemp;
};

TEST_F(AtomicFileTest, ReplacesTheContentAndLeavesNoTemporary) {
    std::string error;
    ASSERT_TRUE(replace(mPath, "first", &error)) << error;
    ASSERT_TRUE(replace(mPath, "second, longer", &error)) << error;
    EXPECT_EQ(readFile(mPath), "second, longer");
    EXPECT_FALSE(exists(mTemp));
}

TEST_F(AtomicFileTest, ASymlinkAtThePathIsReplacedNotFollowed) {
    const std::string target = mDir.path() + "/elsewhere";
    // The unnamed stream is destroyed at the semicolon, which flushes and closes the file before
    // it is used.
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), mPath.c_str()), 0);
    std::string error;
    ASSERT_TRUE(replace(mPath, "new", &error)) << error;
    EXPECT_EQ(readFile(target), "keep");
    struct stat st {};
    // stat would follow a surviving link and report a regular file, hiding the very case under
    // test.
    ASSERT_EQ(lstat(mPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(mPath), "new");
}

TEST_F(AtomicFileTest, ASymlinkAtTheTemporaryNameIsRefused) {
    std::string error;
    ASSERT_TRUE(replace(mPath, "old", &error)) << error;
    const std::string target = mDir.path() + "/victim";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), mTemp.c_str()), 0);
    EXPECT_FALSE(replace(mPath, "new", &error));
    EXPECT_THAT(error, HasSubstr(mTemp));
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_EQ(readFile(mPath), "old");
    struct stat st {};
    ASSERT_EQ(lstat(mTemp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(AtomicFileTest, ATemporaryLeftByACrashIsReplaced) {
    std::ofstream(mTemp) << "half a picture";
    std::string error;
    ASSERT_TRUE(replace(mPath, "whole", &error)) << error;
    EXPECT_EQ(readFile(mPath), "whole");
    EXPECT_FALSE(exists(mTemp));
}

TEST_F(AtomicFileTest, AnUnwritablePlaceFailsWithoutLeavingAnything) {
    std::string error;
    EXPECT_FALSE(replace(mDir.path() + "/missing/panel.png", "x", &error));
    EXPECT_THAT(error, HasSubstr("missing"));
    const std::string directory = mDir.path() + "/taken";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    // A regular file cannot be renamed over a directory, so this fails although the parent is
    // writable, and no temporary may remain.
    EXPECT_FALSE(replace(directory, "x", &error));
    EXPECT_FALSE(exists(directory + ".tmp"));
}

}  // namespace
}  // namespace composer
