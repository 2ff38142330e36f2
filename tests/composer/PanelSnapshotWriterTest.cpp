/*
 * Runs the snapshot writer against a file in a temporary directory and reads the PNG back to see
 * which state it shows. A test stores a state in StateHolder and calls stateChanged; the writer's
 * thread then fetches the state through the callback. Since that happens on another thread, the
 * tests poll with waitUntil. The read count and written() together separate a state that was
 * looked at from one that was written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "PanelPictures.h"
#include "PanelSnapshotWriter.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace composer {
namespace {

using testsupport::TempDir;
using testsupport::waitUntil;

constexpr size_t kSaturation = 6;

// A panel state that the test changes and the writer reads, with a count of the reads.
class StateHolder {
  public:
    // Runs on the writer's thread while the test calls set, so it returns a copy made under the
    // lock. Each call counts as a read, whether or not the state has changed.
    PanelState get() {
        std::lock_guard<std::mutex> lock(mLock);
        ++mReads;
        return mState;
    }
    void set(const PanelState& state) {
        std::lock_guard<std::mutex> lock(mLock);
        mState = state;
    }
    int reads() {
        std::lock_guard<std::mutex> lock(mLock);
        return mReads;
    }

  private:
    std::mutex mLock;
    PanelState mState;
    int mReads = 0;
};

class PanelSnapshotWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(mDir.path().empty());
        mPath = mDir.path() + "/panel.png";
    }

    // A missing or undecodable file gives false and not a failure, so this can be polled before
    // the first picture exists.
    bool showsHeight(int height) {
        const auto picture = readPng(mPath);
        return picture && picture->height() == height;
    }

    // Each writer is a local of a test body and is destroyed before these members, which its
    // callback and path depend on.
    TempDir mDir;
    std::string mPath;
    StateHolder mHolder;
};

TEST_F(PanelSnapshotWriterTest, WritesNowAndThenAfterEachChange) {
    PanelSnapshotWriter writer(mPath, [this] { return mHolder.get(); });
    std::string error;
    ASSERT_TRUE(writer.writeNow(&error)) << error;
    EXPECT_TRUE(showsHeight(480));  // the default mode is 4:3
    writer.start();

    PanelState state;
    state.activeMode = 16;
    // The new state has to be stored before stateChanged, which carries no state itself: the
    // writer fetches it through the callback.
    mHolder.set(state);
    writer.stateChanged();
    EXPECT_TRUE(waitUntil([&] { return showsHeight(360); }));

    state.enhance[kSaturation] = 0;
    mHolder.set(state);
    writer.stateChanged();
    EXPECT_TRUE(waitUntil([&] {
        const auto picture = readPng(mPath);
        return picture && isGrey(*picture);
    }));
    writer.stop();
    struct stat st {};
    // A zero result would mean that the temporary file is still there. The check follows stop so
    // that no write is under way.
    EXPECT_NE(lstat((mPath + ".tmp").c_str(), &st), 0);
}

TEST_F(PanelSnapshotWriterTest, ABurstOfChangesEndsInTheLatestStateWithFewRenders) {
    PanelSnapshotWriter writer(mPath, [this] { return mHolder.get(); });
    writer.start();
    // Waiting for the first picture keeps the start-up write apart from those caused by the burst.
    ASSERT_TRUE(waitUntil([&] { return writer.written() == 1; }));
    constexpr int kChanges = 200;
    PanelState state;
    for (int i = 1; i <= kChanges; ++i) {
        state.colorTemperatureCommand = i;
        mHolder.set(state);
        writer.stateChanged();
    }
    // The expected pixels come from the last state set, with command 200, so an earlier state of
    // the burst cannot match unless it looks the same.
    const std::vector<uint8_t> latest = pictureOf(state).pixels();
    ASSERT_TRUE(waitUntil([&] {
        const auto picture = readPng(mPath);
        return picture && picture->pixels() == latest;
    }));
    // Fewer than 200 / 4 = 50 pictures in all, the first one included, so changes must have been
    // merged.
    EXPECT_LT(writer.written(), static_cast<uint64_t>(kChanges / 4));
}

TEST_F(PanelSnapshotWriterTest, AnUnchangedStateIsNotWrittenAgain) {
    PanelSnapshotWriter writer(mPath, [this] { return mHolder.get(); });
    writer.start();
    ASSERT_TRUE(waitUntil([&] { return writer.written() == 1; }));
    const int reads = mHolder.reads();
    writer.stateChanged();
    // A further read proves that the thread has reacted to the flag. Without this wait the count
    // could still be 1 just because the thread had not looked yet.
    ASSERT_TRUE(waitUntil([&] { return mHolder.reads() > reads; }));
    writer.stop();
    EXPECT_EQ(writer.written(), 1u);
}

TEST_F(PanelSnapshotWriterTest, FlaggingAChangeNeverWaitsForARender) {
    // The lock, condition and flags are declared before the writer, so they outlive the thread
    // that uses them.
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> rendering{false};
    PanelSnapshotWriter writer(mPath, [&] {
        rendering = true;
        std::unique_lock<std::mutex> hold(lock);
        released.wait(hold, [&] { return release; });
        return PanelState();
    });
    writer.start();
    ASSERT_TRUE(waitUntil([&] { return rendering.load(); }));
    // The render thread is held inside the source; a blocking stateChanged would hang here.
    for (int i = 0; i < 1000; ++i) writer.stateChanged();
    {
        // The flag changes under the lock the source waits with, so the wake-up cannot slip in
        // between its test of the flag and its wait.
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    released.notify_all();
    writer.stop();
    // The source returns the same default state each time, so the 1000 flags add no second
    // picture.
    EXPECT_EQ(writer.written(), 1u);
}

TEST_F(PanelSnapshotWriterTest, StopsCleanlyWhetherStartedOrNot) {
    {
        // Destroyed without ever being started, so the destructor must cope with there being no
        // thread.
        PanelSnapshotWriter idle(mPath, [this] { return mHolder.get(); });
    }
    PanelSnapshotWriter writer(mPath, [this] { return mHolder.get(); });
    writer.start();
    writer.stateChanged();
    writer.stop();
    // A second stop and a later stateChanged must both return without harm.
    writer.stop();
    writer.stateChanged();
    const uint64_t written = writer.written();
    writer.start();  // a stopped writer stays stopped
    EXPECT_EQ(writer.written(), written);
}

TEST_F(PanelSnapshotWriterTest, AWriteThatFailsIsReportedAndTheThreadGoesOn) {
    const std::string missing = mDir.path() + "/missing/panel.png";
    PanelSnapshotWriter writer(missing, [this] { return mHolder.get(); });
    std::string error;
    EXPECT_FALSE(writer.writeNow(&error));
    EXPECT_FALSE(error.empty());
    writer.start();
    // writeNow has already read the state, so a second read shows the thread at work while the
    // directory is still missing.
    ASSERT_TRUE(waitUntil([&] { return mHolder.reads() >= 2; }));
    // Creating the directory removes the cause of the failure; the next change must then reach the
    // file through the same writer.
    ASSERT_EQ(mkdir((mDir.path() + "/missing").c_str(), 0700), 0);
    PanelState state;
    state.activeMode = 16;
    mHolder.set(state);
    writer.stateChanged();
    EXPECT_TRUE(waitUntil([&] {
        const auto picture = readPng(missing);
        return picture && picture->height() == 360;
    }));
}

}  // namespace
}  // namespace composer
