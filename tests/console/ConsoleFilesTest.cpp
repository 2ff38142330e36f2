/*
 * Exercises the console's picture reader and its URL writer on real files, with a new temporary
 * directory for each test. The reader must return a version with each picture and refuse symlinks,
 * FIFOs and directories that others can write. The writer goes through a ".tmp" neighbour of its
 * target, so the tests look at both paths after success and after failure.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "SnapshotFile.h"
#include "TempDir.h"
#include "UrlFile.h"

namespace console {
namespace {

// The temporary stream is closed at the end of the statement, so the text is in the file before a
// caller renames it.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SnapshotFileTest, ReadsEachPictureWithAVersionThatChangesWhenItIsReplaced) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/panel.png";
    SnapshotFile snapshot(path);
    std::string version;
    std::string error;
    EXPECT_FALSE(snapshot.read(&version, &error));
    EXPECT_NE(error.find("panel.png"), std::string::npos);

    // Written aside and renamed into place, so that a reader finds either the old picture or the
    // new one, never half of one.
    writeFile(path + ".tmp", "first");
    ASSERT_EQ(std::rename((path + ".tmp").c_str(), path.c_str()), 0);
    EXPECT_EQ(snapshot.read(&version, &error), "first") << error;
    // Asking for the version alone must agree with the version that came with the bytes.
    EXPECT_EQ(snapshot.version(&error), version);
    const std::string first = version;
    writeFile(path + ".tmp", "second");
    ASSERT_EQ(std::rename((path + ".tmp").c_str(), path.c_str()), 0);
    EXPECT_EQ(snapshot.read(&version, &error), "second");
    EXPECT_NE(version, first);
}

TEST(SnapshotFileTest, FollowsNoSymlinkAndNeverWaitsOnAFifo) {
    testsupport::TempDir dir;
    writeFile(dir.path() + "/secret", "not a picture");
    const std::string link = dir.path() + "/link.png";
    ASSERT_EQ(symlink((dir.path() + "/secret").c_str(), link.c_str()), 0);
    const std::string fifo = dir.path() + "/fifo.png";
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {link, fifo}) {
        std::string version;
        std::string error;
        EXPECT_FALSE(SnapshotFile(path).read(&version, &error)) << path;
        EXPECT_FALSE(SnapshotFile(path).version(&error)) << path;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(SnapshotFile("").version(&error));
    EXPECT_NE(error.find("--snapshot"), std::string::npos);
}

TEST(SnapshotFileTest, ServesNoPictureFromADirectoryOthersCanWrite) {
    testsupport::TempDir dir;
    const std::string open = dir.path() + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    const std::string path = open + "/panel.png";
    writeFile(path, "picture");
    SnapshotFile snapshot(path);
    std::string version;
    std::string error;
    ASSERT_EQ(snapshot.read(&version, &error), "picture") << error;

    // The sticky bit in 01777 makes no difference: the directory still counts as writable by
    // others.
    for (const mode_t mode : {0770, 0777, 01777}) {
        ASSERT_EQ(chmod(open.c_str(), mode), 0);
        EXPECT_FALSE(snapshot.read(&version, &error)) << std::oct << mode;
        EXPECT_FALSE(snapshot.version(&error)) << std::oct << mode;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_NE(error.find("not serving the snapshot " + path), std::string::npos) << error;
        EXPECT_NE(error.find("writable by group or others"), std::string::npos) << error;
    }
}

TEST(UrlFileTest, WritesTheWholeUrlPrivatelyAndRefusesASymlinkInTheWay) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/console.url";
    std::string error;
    // A leftover temporary file from an earlier run must not stop the next write.
    writeFile(path + ".tmp", "left by a crash");
    ASSERT_TRUE(writeUrlFile(path, "http://127.0.0.1:8123/\n", &error)) << error;
    EXPECT_EQ(readFile(path), "http://127.0.0.1:8123/\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);

    const std::string target = dir.path() + "/target";
    writeFile(target, "untouched");
    ASSERT_EQ(symlink(target.c_str(), (path + ".tmp").c_str()), 0);
    // The symlink sits where the temporary file goes. Following it would overwrite the target, so
    // the call fails and both the target and the earlier URL file keep their content.
    EXPECT_FALSE(writeUrlFile(path, "http://127.0.0.1:9/\n", &error));
    EXPECT_EQ(readFile(target), "untouched");
    EXPECT_EQ(readFile(path), "http://127.0.0.1:8123/\n");
}

}  // namespace
}  // namespace console
