// A property write is durable only if the new value's file is synced with the value in it before
// it takes the key's name, and the directory is synced after that. This binary stands between the
// property store and the C library's fsync and fdatasync to see each sync as it happens, and to
// fail one as a disk would.
#include <android-base/properties.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ScopedHostDirs.h"

namespace {

// What a file or directory held when it was synced.
struct Sync {
    bool directory = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string content;  // a file's bytes
    // A directory's entry for the watched key, when it had one.
    std::optional<ino_t> keyInode;
};

// The bytes of the file behind fd, which the writer may have opened write-only.
std::string contentOf(int fd, size_t size) {
    const int readable = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (readable < 0) return std::string();
    std::string content(size, '\0');
    const ssize_t n = pread(readable, content.data(), content.size(), 0);
    close(readable);
    content.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return content;
}

class SyncLog {
  public:
    static SyncLog& self() {
        static SyncLog log;
        return log;
    }

    void start(const std::string& key) {
        std::lock_guard<std::mutex> lock(mMutex);
        mKey = key;
        mSyncs.clear();
        mRecording = true;
    }
    std::vector<Sync> stop() {
        std::lock_guard<std::mutex> lock(mMutex);
        mRecording = false;
        mFailing = Failing::kNone;
        return mSyncs;
    }

    // From now on a sync of a file (directory false) or of a directory fails with EIO.
    void failSyncsOf(bool directory) {
        std::lock_guard<std::mutex> lock(mMutex);
        mFailing = directory ? Failing::kDirectories : Failing::kFiles;
    }

    // Records the sync; false if it is to fail.
    bool record(int fd) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mRecording) return true;
        struct stat st {};
        if (fstat(fd, &st) != 0) return true;
        Sync sync;
        sync.directory = S_ISDIR(st.st_mode);
        sync.device = st.st_dev;
        sync.inode = st.st_ino;
        if (sync.directory) {
            struct stat entry {};
            if (fstatat(fd, mKey.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
                sync.keyInode = entry.st_ino;
            }
        } else if (S_ISREG(st.st_mode)) {
            sync.content = contentOf(fd, static_cast<size_t>(st.st_size));
        }
        mSyncs.push_back(sync);
        const Failing failing = sync.directory ? Failing::kDirectories : Failing::kFiles;
        return mFailing != failing;
    }

  private:
    enum class Failing { kNone, kFiles, kDirectories };

    std::mutex mMutex;
    bool mRecording = false;
    Failing mFailing = Failing::kNone;
    std::string mKey;
    std::vector<Sync> mSyncs;
};

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The store's calls land here first, then go on to the C library.
extern "C" int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    if (!SyncLog::self().record(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    if (!SyncLog::self().record(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

namespace {

struct WriteCase {
    const char* name;
    const char* key;
    const char* before;  // the value the key holds first, or null
    const char* value;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class PropertySyncTest : public ::testing::TestWithParam<WriteCase> {
  protected:
    ::testsupport::ScopedHostDirs mDirs;
};

TEST_P(PropertySyncTest, ValueFileIsSyncedBeforeItTakesTheKeyAndTheDirectoryAfter) {
    const WriteCase& c = GetParam();
    ASSERT_TRUE(mDirs.ok());
    if (c.before != nullptr) {
        ASSERT_TRUE(::android::base::SetProperty(c.key, c.before));
    }

    SyncLog::self().start(c.key);
    const bool written = ::android::base::SetProperty(c.key, c.value);
    const std::vector<Sync> syncs = SyncLog::self().stop();
    ASSERT_TRUE(written);

    struct stat dir {};
    struct stat key {};
    ASSERT_EQ(stat(mDirs.propertyDir().c_str(), &dir), 0);
    ASSERT_EQ(stat((mDirs.propertyDir() + "/" + c.key).c_str(), &key), 0);

    // The file that now holds the key, synced while it already held the whole new value.
    size_t fileSync = syncs.size();
    for (size_t i = 0; i < syncs.size() && fileSync == syncs.size(); ++i) {
        const Sync& s = syncs[i];
        if (!s.directory && s.device == key.st_dev && s.inode == key.st_ino &&
            s.content == c.value) {
            fileSync = i;
        }
    }
    ASSERT_LT(fileSync, syncs.size()) << "the new value's file was never synced with the value";

    // Then the directory, once its entry for the key names that file.
    bool directorySynced = false;
    for (size_t i = fileSync + 1; i < syncs.size(); ++i) {
        const Sync& s = syncs[i];
        if (s.directory && s.device == dir.st_dev && s.inode == dir.st_ino &&
            s.keyInode == key.st_ino) {
            directorySynced = true;
        }
    }
    EXPECT_TRUE(directorySynced) << "the directory was not synced after the key took the new file";
}

INSTANTIATE_TEST_SUITE_P(
        Writes, PropertySyncTest,
        ::testing::Values(
                WriteCase{"NewKey", "persist.vendor.display.smart_backlight", nullptr, "7"},
                WriteCase{"Overwrite", "persist.vendor.display.color_temperature", "25", "40"},
                WriteCase{"ReadOnlyKey", "ro.build.characteristics", nullptr, "tv"}),
        [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct SyncFailureCase {
    const char* name;
    bool directory;  // the directory's sync fails, else the value file's
    friend void PrintTo(const SyncFailureCase& c, std::ostream* os) { *os << c.name; }
};

class PropertySyncFailureTest : public ::testing::TestWithParam<SyncFailureCase> {
  protected:
    ::testsupport::ScopedHostDirs mDirs;
};

// A write whose value or rename may not have reached the disk is no write: it reports the failure
// and its cause, whichever of the two syncs failed.
TEST_P(PropertySyncFailureTest, AFailedSyncIsAFailedWrite) {
    ASSERT_TRUE(mDirs.ok());
    const char* key = "persist.vendor.display.color_temperature";
    ASSERT_TRUE(::android::base::SetProperty(key, "25"));

    SyncLog::self().start(key);
    SyncLog::self().failSyncsOf(GetParam().directory);
    errno = 0;
    const bool written = ::android::base::SetProperty(key, "40");
    const int error = errno;
    SyncLog::self().stop();

    EXPECT_FALSE(written);
    EXPECT_EQ(error, EIO);
    // A value file that may be incomplete never takes the key.
    if (!GetParam().directory) {
        EXPECT_EQ(::android::base::GetProperty(key, ""), "25");
    }
    // The next write, with syncs that succeed, goes through.
    EXPECT_TRUE(::android::base::SetProperty(key, "41"));
    EXPECT_EQ(::android::base::GetProperty(key, ""), "41");
}

INSTANTIATE_TEST_SUITE_P(Syncs, PropertySyncFailureTest,
                         ::testing::Values(SyncFailureCase{"ValueFile", false},
                                           SyncFailureCase{"Directory", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
