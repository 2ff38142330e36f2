#define LOG_TAG "PanelSnapshot"

#include "PanelSnapshotWriter.h"

#include <android/log.h>
#include <sys/resource.h>
#include <trusteddir/TrustedDir.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "PanelRenderer.h"
#include "PngCodec.h"

namespace composer {

namespace {

constexpr int kRenderNice = 10;

}  // namespace

PanelSnapshotWriter::PanelSnapshotWriter(std::string path, StateSource source)
    : mPath(std::move(path)), mSource(std::move(source)) {
    const auto slash = mPath.rfind('/');
    if (slash == std::string::npos) {
        mDirPath = ".";
        mName = mPath;
    } else {
        mDirPath = slash == 0 ? "/" : mPath.substr(0, slash);
        mName = mPath.substr(slash + 1);
    }
}

bool PanelSnapshotWriter::openDirectory(std::string* error) {
    if (mDir.ok()) return true;
    if (mName.empty() || mName == "." || mName == "..") {
        *error = "the snapshot path " + mPath + " names no file";
        return false;
    }
    // Others who could write the directory could swap the picture that the console serves.
    mDir.reset(trusteddir::openTrustedDir(mDirPath, false, error));
    return mDir.ok();
}

PanelSnapshotWriter::~PanelSnapshotWriter() {
    stop();
}

bool PanelSnapshotWriter::writeState(const PanelState& state, std::string* error) {
    std::vector<uint8_t> png;
    if (!PngCodec::encode(PanelRenderer::render(state), &png, error)) return false;
    if (!openDirectory(error)) return false;
    if (!replaceFileAtomically(mDir.get(), mDirPath, mName, png.data(), png.size(), error)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mLock);
    mLastWritten = state;
    ++mWritten;
    return true;
}

bool PanelSnapshotWriter::writeNow(std::string* error) {
    return writeState(mSource(), error);
}

void PanelSnapshotWriter::start() {
    std::lock_guard<std::mutex> lock(mLock);
    if (mThread.joinable() || mStopping) return;
    mChanged = true;
    mThread = std::thread([this] { run(); });
}

void PanelSnapshotWriter::stateChanged() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mChanged = true;
    }
    mWake.notify_one();
}

void PanelSnapshotWriter::stop() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStopping = true;
    }
    mWake.notify_one();
    if (mThread.joinable()) mThread.join();
}

uint64_t PanelSnapshotWriter::written() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mWritten;
}

void PanelSnapshotWriter::run() {
    // Below the serving threads: on a busy machine the picture waits, the calls do not.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRenderNice);
    for (;;) {
        std::optional<PanelState> last;
        {
            std::unique_lock<std::mutex> lock(mLock);
            mWake.wait(lock, [this] { return mChanged || mStopping; });
            if (mStopping) return;
            mChanged = false;
            last = mLastWritten;
        }
        // The source takes its own lock; ours is not held, so a caller flagging a change under
        // that lock never waits for us.
        const PanelState state = mSource();
        if (last && *last == state) continue;
        std::string error;
        if (writeState(state, &error)) {
            mLastError.clear();
        } else if (error != mLastError) {
            // Once per distinct failure: a full disk must not flood the log.
            __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s", error.c_str());
            mLastError = error;
        }
    }
}

}  // namespace composer
