#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostipc/UniqueFd.h"

namespace hostipc {

// Binder's per-transaction buffer limit: a payload larger than this is refused.
inline constexpr size_t kMaxPayloadBytes = 1024 * 1024;
// The kernel's SCM_MAX_FD: more descriptors than this cannot travel in one message.
inline constexpr size_t kMaxFds = 253;

// A request with this flag gets no reply: its caller returns once it is sent (binder's oneway).
inline constexpr uint32_t kFlagOneway = 0x01;

// One transaction or one reply, as it travels in one SOCK_SEQPACKET message.
struct Message {
    uint32_t code = 0;   // transaction code (requests)
    uint32_t flags = 0;  // transaction flags (requests)
    int32_t status = 0;  // transport status of the reply, a binder_status_t value (replies)
    std::vector<uint8_t> data;
    std::vector<UniqueFd> fds;
};

}  // namespace hostipc
