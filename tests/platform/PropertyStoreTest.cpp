#include <gtest/gtest.h>
#include <hostprops/PropertyStore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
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
    const std::string planted = dirs.root() + "/displayoutput-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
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
    std::ofstream(dirs.propertyDir() + "/.a.key.tmp.1.1") << "temp";
    std::ofstream(dirs.propertyDir() + "/not valid") << "x";
    std::ofstream(dirs.propertyDir() + "/d.corrupt") << "\xff";

    const std::vector<std::pair<std::string, std::string>> expected = {
            {"a.key", "1"}, {"b.key", "2"}, {"c.empty", ""}};
    EXPECT_EQ(store.list(), expected);
}

TEST(PropertyStoreTest, DescribesEveryRefusal) {
    ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    const PropertyStore store(dirs.propertyDir());
    EXPECT_EQ(store.set("bad..key", "v"), Status::kInvalidKey);
    EXPECT_EQ(store.set("good.key", std::string(92, 'v')), Status::kInvalidValue);
    EXPECT_EQ(store.set("ro.once", "1"), Status::kOk);
    EXPECT_EQ(store.set("ro.once", "2"), Status::kReadOnly);
    EXPECT_EQ(PropertyStore(dirs.root() + "/missing").set("k", "v"), Status::kIoError);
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
    for (int w = 0; w < 4; ++w) written.insert(std::string(80, static_cast<char>('a' + w)));
    ASSERT_EQ(store.set("test.shared", *written.begin()), Status::kOk);

    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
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
        threads.emplace_back([&, t] {
            if (store.set("ro.race", std::to_string(t)) == Status::kOk) ++winners;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(winners, 1);
    EXPECT_TRUE(store.get("ro.race").has_value());
}

}  // namespace
