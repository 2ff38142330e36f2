#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "PanelState.h"
#include "ScopedFd.h"

namespace composer {

// Keeps a PNG file showing the panel as its state changes, rendered on a thread of its own so
// that whoever changes the state only flags the change. Each render takes the state as it is
// then: changes that arrive during a render are drawn together by the next one, and a state
// equal to the one last written is not written again.
class PanelSnapshotWriter {
  public:
    using StateSource = std::function<PanelState()>;

    // source is called on the render thread and must be safe to call from there.
    PanelSnapshotWriter(std::string path, StateSource source);
    // Stops the thread, after the snapshot being written (if any) is complete.
    ~PanelSnapshotWriter();

    PanelSnapshotWriter(const PanelSnapshotWriter&) = delete;
    PanelSnapshotWriter& operator=(const PanelSnapshotWriter&) = delete;

    // Renders and writes the current state on the calling thread; false with *error set when the
    // file cannot be written. Use it once before start() to find a bad path early. The first write
    // opens the file's directory and refuses it unless it is this user's own and writable by
    // nobody else (trusteddir's rule); every later write goes into that same directory.
    bool writeNow(std::string* error);

    // Starts the render thread; it writes the current state (unless writeNow already did), then
    // the state after each change.
    void start();

    // Flags a change; cheap, never blocks on rendering. Safe from any thread and under the
    // caller's own locks.
    void stateChanged();

    // Stops and joins the render thread; the file keeps the last snapshot written.
    void stop();

    // How many snapshots were written so far.
    uint64_t written() const;

  private:
    void run();
    bool writeState(const PanelState& state, std::string* error);
    bool openDirectory(std::string* error);

    const std::string mPath;
    std::string mDirPath;
    std::string mName;
    // Opened by the first write, before the render thread starts, and only used by writes after.
    ScopedFd mDir;
    const StateSource mSource;
    mutable std::mutex mLock;
    std::condition_variable mWake;
    bool mChanged = true;
    bool mStopping = false;
    uint64_t mWritten = 0;
    std::optional<PanelState> mLastWritten;
    std::string mLastError;
    std::thread mThread;
};

}  // namespace composer
