#pragma once

#include <hostipc/UniqueFd.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Sits between a client and a server of the host transport and forwards every SOCK_SEQPACKET
// message unchanged, descriptors included, noting its size. A message's size is all the bytes of
// its datagram: the transport's frame header and the parcel.
class FrameRelay {
  public:
    struct Frame {
        size_t link;   // index of the link, in the order of addLink
        bool request;  // from the connecting side to the listening one
        size_t bytes;
        size_t fds;
    };

    FrameRelay() = default;
    ~FrameRelay();
    FrameRelay(const FrameRelay&) = delete;
    FrameRelay& operator=(const FrameRelay&) = delete;

    // Listens at listenPath and forwards each connection to a new connection to upstreamPath.
    // Before start() only.
    bool addLink(const std::string& listenPath, const std::string& upstreamPath);
    bool start();

    // The frames forwarded since the last call, in the order they were forwarded.
    std::vector<Frame> takeFrames();

  private:
    struct Link {
        hostipc::UniqueFd listener;
        std::string upstream;
    };
    struct Pair {
        size_t link;
        hostipc::UniqueFd down;
        hostipc::UniqueFd up;
    };

    void run();
    void accept(size_t link);
    // Moves one message between the ends of a pair; false when the pair is done.
    bool forward(const Pair& pair, bool request);

    std::vector<Link> mLinks;
    std::vector<Pair> mPairs;
    hostipc::UniqueFd mStop;
    std::thread mThread;
    std::mutex mMutex;
    std::vector<Frame> mFrames;
    std::vector<uint8_t> mBuffer;
};

}  // namespace bench
