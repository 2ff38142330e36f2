#pragma once

#include <android-base/unique_fd.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RequestHead.h"

namespace console {

struct FrontLimits {
    HeadLimits head;
    // From the moment a connection waits for a request (accepted, or its last answer sent) to
    // the end of the head, and from there to the end of the body.
    std::chrono::milliseconds headDeadline{5000};
    std::chrono::milliseconds bodyDeadline{5000};
    // How long the whole answer to one request may take to write, for a client that reads it
    // slowly or not at all.
    std::chrono::milliseconds answerDeadline{10000};
    size_t maxPerPeer = 64;
    size_t maxTotal = 256;
    // More than the requests that may wait for a picture (ConsoleServer::kMaxPanelWaiters).
    size_t workers = 16;
};

// The console's listening side, in front of the HTTP library: one thread accepts every
// connection and reads each request's head and body itself, without blocking on any client,
// under the limits above; only a request that arrived whole goes to one of the worker threads,
// which hands its bytes to the handler. So a slow or oversized client costs a connection slot and
// a few KiB, never a worker, and at a cap the connection that has waited longest for its request
// makes room for the newcomer.
class HttpFront {
  public:
    // Serves the one request in stream (all its bytes are there) and writes the answer; true when
    // the connection may carry another request.
    using Handler = std::function<bool(httplib::Stream& stream)>;

    HttpFront(FrontLimits limits, Handler handler);
    ~HttpFront();

    // Listens on 127.0.0.1:port, or a free port when port is 0. The port, or -1 with *error set.
    int bind(int port, std::string* error);
    // Serves until stop(); false when it could not start.
    bool serve();
    // Ends serve() from any thread, also before it started.
    void stop();

  private:
    using Clock = std::chrono::steady_clock;
    enum class Phase { Head, Body, Busy };
    struct Connection {
        android::base::unique_fd fd;
        std::string peer;
        int peerPort = 0;
        std::string buffer;
        size_t need = 0;  // Body: head and body bytes
        Phase phase = Phase::Head;
        Clock::time_point waitingSince;
        Clock::time_point deadline;
    };

    void acceptAll();
    bool makeRoom(const std::string& peer);
    void readFrom(Connection& connection);
    // Moves a connection on after new bytes or a served request: to a worker, a refusal or on.
    void advance(Connection& connection);
    void refuse(Connection& connection, int status, const std::string& reason);
    void close(int fd);
    void expire();
    void takeBack();
    void work();
    void serveOne(Connection& connection);
    void wake();
    int nextTimeoutMs() const;
    void logCapped(const std::string& what);

    const FrontLimits mLimits;
    const Handler mHandler;
    const android::base::unique_fd mEpoll;
    const android::base::unique_fd mWake;
    android::base::unique_fd mListen;
    int mPort = -1;
    std::map<int, std::unique_ptr<Connection>> mConnections;  // by fd; the accept thread's
    std::atomic<bool> mStopped{false};

    std::mutex mMutex;
    std::condition_variable mWork;
    std::deque<Connection*> mReady;             // complete requests for the workers
    std::vector<std::pair<int, bool>> mServed;  // fd, whether to keep it
    std::vector<std::thread> mWorkers;
    Clock::time_point mLastCapLog;
    size_t mCapEvents = 0;
};

}  // namespace console
