/*
 * Exercises PropertyStore against real files, where each key is a file of the same name in the
 * store's directory and unfinished writes are dot files beside it. Tests either build a store on a
 * given directory or set environment variables and then call FromEnvironment, which also creates
 * the directory. They check what set, get and list return and, where it matters, what is on disk,
 * sometimes planting files behind the store's back. Beyond plain use they cover racing threads, a
 * dead writer, exhausted descriptors and directories that others could tamper with.
 */
#include <android-base/properties.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hostprops/PropertyStore.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScopedEnv.h"
#include "ScopedHostDirs.h"

namespace {

using hostprops::PropertyStore;
using Status = PropertyStore::Status;
using testsupport::ScopedEnv;
using testsupport::ScopedHostDirs;

TEST(PropertyStoreTest, DefaultDirectoryIsMadePrivateForTheUser) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    ScopedEnv noDir("HOST_PROPERTY_DIR", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", dirs.root());

    // Both variables must be in place before this call, which picks the directory and creates both
    // missing levels, "displayoutput-<uid>" and "properties".
    const PropertyStore store = PropertyStore::FromEnvironment();
    const std::string expected =
            dirs.root() + "/displayoutput-" + std::to_string(getuid()) + "/properties";
    ASSERT_EQ(store.directory(), expected);
    struct stat st {};
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(store.set("test.key", "v"), Status::kOk);
    EXPECT_EQ(store.get("test.key").value_or(""), "v");
}

TEST(PropertyStoreTest, RefusesADefaultDirectoryThatOthersCanEnter) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    ScopedEnv noDir("HOST_PROPERTY_DIR", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", dirs.root());
    // This is the parent of the default "properties" directory, put there before the store can
    // make it with its own mode.
    const std::string planted = dirs.root() + "/displayoutput-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
    // The umask may have narrowed the mode given to mkdir, so it is set again exactly.
    ASSERT_EQ(chmod(planted.c_str(), 0777), 0);

    const PropertyStore store = PropertyStore::FromEnvironment();
    EXPECT_EQ(store.set("test.key", "v"), Status::kIoError);
    EXPECT_FALSE(store.get("test.key").has_value());
}

TEST(PropertyStoreTest, ListIsSortedAndHoldsOnlyValidEntries) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const PropertyStore store(dirs.propertyDir());
    ASSERT_EQ(store.set("b.key", "2"), Status::kOk);
    ASSERT_EQ(store.set("a.key", "1"), Status::kOk);
    ASSERT_EQ(store.set("c.empty", ""), Status::kOk);
    // Shaped like the store's own temporary files: a dot, the key, ".tmp." and two numbers. The
    // next two files fail for other reasons, one by the space in its key, the other by its value,
    // as the byte 0xFF never occurs in UTF-8.
    std::ofstream(dirs.propertyDir() + "/.a.key.tmp.1.1") << "temp";
    std::ofstream(dirs.propertyDir() + "/not valid") << "x";
    std::ofstream(dirs.propertyDir() + "/d.corrupt") << "\xff";

    const std::vector<std::pair<std::string, std::string>> expected = {
            {"a.key", "1"}, {"b.key", "2"}, {"c.empty", ""}};
    // The keys were set as b, a, c, so the order must come from list. An empty value is still an
    // entry, not an absent one.
    EXPECT_EQ(store.list(), expected);
}

TEST(PropertyStoreTest, DescribesEveryRefusal) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const PropertyStore store(dirs.propertyDir());
    EXPECT_EQ(store.set("bad..key", "v"), Status::kInvalidKey);
    // One character over the limit: 91 is the longest value that the tests below store.
    EXPECT_EQ(store.set("good.key", std::string(92, 'v')), Status::kInvalidValue);
    EXPECT_EQ(store.set("ro.once", "1"), Status::kOk);
    EXPECT_EQ(store.set("ro.once", "2"), Status::kReadOnly);
    // A store built on an explicit path does not create that directory, unlike one from
    // FromEnvironment, so the write fails.
    EXPECT_EQ(PropertyStore(dirs.root() + "/missing").set("k", "v"), Status::kIoError);
    // "unknown error" stands for a status without a text of its own, so a new status should be
    // added to this list too.
    for (Status s : {Status::kOk, Status::kInvalidKey, Status::kInvalidValue, Status::kReadOnly,
                     Status::kIoError}) {
        EXPECT_STRNE(PropertyStore::Describe(s), "unknown error");
    }
}

TEST(PropertyStoreTest, ConcurrentWritersAndReadersSeeOnlyWholeValues) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const PropertyStore store(dirs.propertyDir());
    std::set<std::string> written;
    // Each value is 80 copies of one letter, from 'a' to 'd', so a read that mixed two writes or
    // came up short would not be in the set.
    for (int w = 0; w < 4; ++w) written.insert(std::string(80, static_cast<char>('a' + w)));
    // Stored before the reader starts, so that an absent key counts as a bad read from the first
    // one on.
    ASSERT_EQ(store.set("test.shared", *written.begin()), Status::kOk);

    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    // The reader and the main thread share `written` without a lock, which holds only because
    // nothing changes the set once the threads run.
    std::thread reader([&] {
        while (!stop) {
            const std::optional<std::string> v = store.get("test.shared");
            if (!v || written.count(*v) == 0) ++badReads;
        }
    });
    std::vector<std::thread> writers;
    writers.reserve(written.size());
    for (const std::string& value : written) {
        writers.emplace_back([&store, value] {
            for (int i = 0; i < 200; ++i) store.set("test.shared", value);
        });
    }
    // Writers are joined before stop is set, so the reader keeps checking until the last write is
    // done.
    for (std::thread& t : writers) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(badReads, 0);
    EXPECT_EQ(written.count(store.get("test.shared").value_or("")), 1u);
}

TEST(PropertyStoreTest, RacingReadOnlyWritersHaveExactlyOneWinner) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const PropertyStore store(dirs.propertyDir());
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while earlier threads may still be
        // starting.
        threads.emplace_back([&, t] {
            if (store.set("ro.race", std::to_string(t)) == Status::kOk) ++winners;
        });
    }
    for (std::thread& t : threads) t.join();
    // Checking that the key is absent and creating it must be one step in the store; otherwise two
    // threads could both find it missing and both get kOk.
    EXPECT_EQ(winners, 1);
    EXPECT_TRUE(store.get("ro.race").has_value());
}

// Puts text into a key's file directly, as `echo` or a hand edit would.
void writeRaw(const std::string& dir, const std::string& key, const std::string& text) {
    // This goes round set, so neither the key nor the text is checked. The temporary stream closes
    // at the end of the statement, and the text is in the file when the caller reads it.
    std::ofstream(dir + "/" + key, std::ios::binary) << text;
}

TEST(PropertyStoreTest, OneTrailingNewlineIsNotPartOfTheValue) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const PropertyStore store(dirs.propertyDir());
    writeRaw(dirs.propertyDir(), "test.echoed", "555\n");
    // Only one newline is dropped: "a\n\n" reads as "a\n", and in the next file the carriage
    // return stays, giving "7\r".
    writeRaw(dirs.propertyDir(), "test.two", "a\n\n");
    writeRaw(dirs.propertyDir(), "test.crlf", "7\r\n");
    EXPECT_EQ(store.get("test.echoed").value_or("?"), "555");
    EXPECT_EQ(android::base::GetIntProperty("test.echoed", -1), 555);
    EXPECT_EQ(store.get("test.two").value_or("?"), "a\n");
    EXPECT_EQ(store.get("test.crlf").value_or("?"), "7\r");

    // A value that itself ends in a newline still reads back whole.
    for (const std::string& value :
         std::vector<std::string>{"line\n", "\n", "two\n\n", std::string(91, 'v')}) {
        // get drops one trailing newline, so set must store such a value in a form that keeps its
        // own: "line\n" has to come back as "line\n", not "line".
        ASSERT_EQ(store.set("test.round", value), Status::kOk);
        EXPECT_EQ(store.get("test.round").value_or("?"), value);
    }
    // 90 characters and a newline make 91, so the longest accepted value must survive with a
    // newline at its end as well.
    ASSERT_EQ(store.set("test.round", std::string(90, 'v') + "\n"), Status::kOk);
    EXPECT_EQ(store.get("test.round").value_or("?"), std::string(90, 'v') + "\n");
}

// The writer died but its parent has not reaped it: it writes nothing more, so what it left is
// removed like any dead writer's.
TEST(PropertyStoreTest, TemporaryFileOfAZombieWriterIsRemoved) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The child names the file after its own process id, which is how the store can tell whose
        // it is and whether that writer still lives.
        const std::string temp =
                dirs.propertyDir() + "/.test.key.tmp." + std::to_string(getpid()) + ".0";
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        // _exit skips destructors and exit handlers, so the child does not clean up the
        // directories or test state it shares with the parent. Status 0 means that all four bytes
        // were written.
        _exit(fd >= 0 && write(fd, "torn", 4) == 4 ? 0 : 1);
    }
    // Waits for its death without reaping it.
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie. Its process id still exists, so a bare kill(pid, 0) would
    // report it as alive, and the store has to look closer.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(writer), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(info.si_status, 0);
    const std::string temp = dirs.propertyDir() + "/.test.key.tmp." + std::to_string(writer) + ".0";
    ASSERT_TRUE(std::ifstream(temp).good());

    // Building the store is what clears leftovers: nothing else is called before the file is found
    // gone.
    const PropertyStore store(dirs.propertyDir());
    EXPECT_FALSE(std::ifstream(temp).good());
    int status = 0;
    // Getting the id back shows that the child was still unreaped while the store was built, and
    // reaps it now.
    EXPECT_EQ(waitpid(writer, &status, 0), writer);
}

// Holds every descriptor the process may still open but `spare`, under a lowered soft limit so
// that it stays cheap, until destroyed.
class DescriptorsTaken {
  public:
    explicit DescriptorsTaken(int spare) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        // With a limit of 1024 the loop below ends after about a thousand opens even where the
        // limit is huge or infinite. A smaller limit is kept as it is.
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 1024);
        setrlimit(RLIMIT_NOFILE, &lowered);
        // Runs until open fails, so descriptors that were already in use are accounted for without
        // being counted.
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fds_.push_back(fd);
        // Gives back the last `spare` descriptors, or fewer if not that many were opened.
        for (; spare > 0 && !fds_.empty(); --spare) {
            close(fds_.back());
            fds_.pop_back();
        }
    }
    ~DescriptorsTaken() {
        for (int fd : fds_) close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }

  private:
    rlimit saved_{};
    std::vector<int> fds_;
};

TEST(PropertyStoreTest, WorksWithOneDescriptorLeftAndSaysWhyWithNone) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const PropertyStore store(dirs.propertyDir());
    ASSERT_EQ(store.set("test.kept", "old"), Status::kOk);
    {
        // One free descriptor must be enough for a whole set and a whole get, so neither may hold
        // two open at once.
        DescriptorsTaken taken(1);
        EXPECT_EQ(store.set("test.kept", "new"), Status::kOk);
        EXPECT_EQ(store.get("test.kept").value_or("?"), "new");
    }
    {
        DescriptorsTaken taken(0);
        // Cleared so that EMFILE below can only come from this set, not from the failed open that
        // ended the taking of descriptors.
        errno = 0;
        EXPECT_EQ(store.set("test.kept", "lost"), Status::kIoError);
        EXPECT_EQ(errno, EMFILE);
        int error = 0;
        EXPECT_FALSE(store.get("test.kept", &error).has_value());
        EXPECT_EQ(error, EMFILE);
        // Absent is absent whatever the descriptors.
        EXPECT_FALSE(store.get("test.never", &error).has_value());
    }
    // The descriptors are free again here. The failed write must have left the earlier value in
    // place, neither "lost" nor an empty file.
    EXPECT_EQ(store.get("test.kept").value_or("?"), "new");
    EXPECT_TRUE(std::ifstream(dirs.propertyDir() + "/test.kept").good());
}

TEST(PropertyStoreTest, AbsentAndDamagedEntriesAreNoFailure) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const PropertyStore store(dirs.propertyDir());
    ASSERT_EQ(mkdir((dirs.propertyDir() + "/test.dir").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/nonexistent", (dirs.propertyDir() + "/test.link").c_str()), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so a get that did so would
    // hang this test.
    ASSERT_EQ(mkfifo((dirs.propertyDir() + "/test.fifo").c_str(), 0600), 0);
    // 300 characters are well over the limit of 91, as only a file written by hand can be.
    writeRaw(dirs.propertyDir(), "test.long", std::string(300, 'x'));
    for (const char* key : {"test.missing", "test.dir", "test.link", "test.fifo", "test.long"}) {
        // Starts at -1, so the 0 expected below proves that get set it. A value of 0 tells absent
        // or unusable entries from real read failures such as EMFILE.
        int error = -1;
        EXPECT_FALSE(store.get(key, &error).has_value()) << key;
        EXPECT_EQ(error, 0) << key;
    }
}

// A store directory must be the user's own and closed to writes by others, as must any parent
// the store creates it in; else the store refuses it and touches nothing there.
struct TrustCase {
    const char* name;
    // Prepares root and returns the HOST_PROPERTY_DIR to use.
    std::function<std::string(const std::string& root)> prepare;
    bool trusted;
    // GoogleTest finds this friend by argument type and prints the case's name instead of its raw
    // bytes.
    friend void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }
};

class PropertyStoreTrustTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(PropertyStoreTrustTest, UsesOnlyADirectoryNobodyElseCanWrite) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    // The layout must exist before FromEnvironment runs, since the store judges the directory and
    // its parents as it finds them.
    const std::string dir = GetParam().prepare(dirs.root());
    ScopedEnv configured("HOST_PROPERTY_DIR", dir);

    const PropertyStore store = PropertyStore::FromEnvironment();
    const Status written = store.set("test.key", "v");
    if (GetParam().trusted) {
        EXPECT_EQ(written, Status::kOk);
        EXPECT_EQ(store.get("test.key").value_or(""), "v");
    } else {
        EXPECT_EQ(written, Status::kIoError);
        int error = 0;
        EXPECT_FALSE(store.get("test.key", &error).has_value());
        // A refused directory must not look like a missing key, for which get reports 0.
        EXPECT_NE(error, 0);
        struct stat st {};
        // In the Symlink case this path runs through the link, so it also shows that nothing was
        // written to the real directory behind it.
        EXPECT_NE(lstat((dir + "/test.key").c_str(), &st), 0);
    }
}

// chmod follows mkdir because the umask could strip the group and other write bits that the cases
// depend on.
std::string madeDir(const std::string& path, mode_t mode) {
    mkdir(path.c_str(), 0700);
    chmod(path.c_str(), mode);
    return path;
}

// Where madeDir makes "/p" itself, the store finds that directory ready; where "/p" is appended to
// a parent, the store has to create it, and in the sticky case "/a" as well. Case names become
// part of the test names, so they must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
        Directories, PropertyStoreTrustTest,
        ::testing::Values(
                TrustCase{"Private", [](const std::string& r) { return madeDir(r + "/p", 0700); },
                          true},
                TrustCase{"ReadableByOthers",
                          [](const std::string& r) { return madeDir(r + "/p", 0755); }, true},
                TrustCase{"WritableByGroup",
                          [](const std::string& r) { return madeDir(r + "/p", 0770); }, false},
                TrustCase{"WritableByOthers",
                          [](const std::string& r) { return madeDir(r + "/p", 0777); }, false},
                TrustCase{"Symlink",
                          [](const std::string& r) {
                              // The target is private, so the link in the last place of the path
                              // is the only ground for refusal.
                              madeDir(r + "/real", 0700);
                              symlink((r + "/real").c_str(), (r + "/p").c_str());
                              return r + "/p";
                          },
                          false},
                TrustCase{"MadeInOpenParent",
                          [](const std::string& r) { return madeDir(r + "/open", 0777) + "/p"; },
                          false},
                TrustCase{"MadeInGroupWritableParent",
                          [](const std::string& r) { return madeDir(r + "/shared", 0770) + "/p"; },
                          false},
                TrustCase{"MadeInStickyParent",
                          [](const std::string& r) { return madeDir(r + "/tmp", 01777) + "/a/p"; },
                          true},
                TrustCase{"ParentsThroughASymlink",
                          [](const std::string& r) {
                              // Here the link is a parent rather than the directory itself, and
                              // that is accepted: "p" is created inside "real", which is private.
                              madeDir(r + "/real", 0700);
                              symlink((r + "/real").c_str(), (r + "/link").c_str());
                              return r + "/link/p";
                          },
                          true}),
        [](const ::testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

// Running as root, a directory that another user owns: the way another user plants values that
// the service would restore.
TEST(PropertyStoreTest, RefusesADirectoryOfAnotherUser) {
    // Only root may give a directory away, and only root could still read it afterwards whatever
    // its mode.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a directory to another user";
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    ASSERT_EQ(chown(dirs.propertyDir().c_str(), 65534, 65534), 0);
    // Root can write here despite the new owner, so the key does exist and the empty result below
    // is a refusal, not an absence.
    writeRaw(dirs.propertyDir(), "persist.vendor.display.enhance_bright", "99");

    const PropertyStore store(dirs.propertyDir());
    int error = 0;
    EXPECT_FALSE(store.get("persist.vendor.display.enhance_bright", &error).has_value());
    // The kernel lets root read the file, so EACCES comes from the store's own check of the owner.
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(store.set("persist.vendor.display.enhance_bright", "1"), Status::kIoError);
}

}  // namespace
