#pragma once

#include <cstddef>
#include <cstdint>

#include "hostipc/Message.h"

// The frame layout of one transport message, public for the raw clients of tests and fuzzers that
// speak the wire format directly. Host only: nothing on a device includes it.
namespace hostipc::wire {

inline constexpr uint32_t kMagic = 0x48495043;  // "HIPC"

// Set when the payload travels in a memfd (the last fd) instead of inline, because one datagram
// cannot hold it.
inline constexpr uint32_t kPayloadInFd = 0x1;

// A marker: a header alone with only this flag set and every other field but the magic zero. It
// goes just before a message that carries descriptors, so that a receiver takes every other
// message with a plain recv(), which costs less than a recvmsg() with room for descriptors, and
// only the announced one with that room. Descriptors that arrive unannounced are never received:
// the kernel closes them, and the message that claims them is malformed.
inline constexpr uint32_t kDescriptorsNext = 0x2;

// The notice of a server that has no room for a connection: a header alone with only this flag set,
// its status kStatusWouldBlock and every other field but the magic zero. The server sends it as the
// only message of a connection it refuses and then closes that connection without reading from it,
// so a client that finds it knows its request was never served and may send it on a new one.
inline constexpr uint32_t kServerFull = 0x4;

// What receive() returns for that notice. Never a binder status: no caller passes it on as one.
inline constexpr int32_t kReceivedServerFull = INT32_MIN + 0x1000;

// What precedes the payload bytes of every message.
struct Header {
    uint32_t magic;
    uint32_t code;
    uint32_t flags;
    int32_t status;
    uint32_t dataSize;
    uint32_t fdCount;  // descriptors of the message itself, without the payload memfd
    uint32_t wireFlags;
    uint32_t reserved;
};
static_assert(sizeof(Header) == 32);

// Payloads up to this size travel inline; a datagram must fit the socket's send buffer whole.
inline constexpr size_t kMaxInline = size_t{64} * 1024;

// Sends one message, waiting at most `timeoutMs` for room on a non-blocking socket (-1: wait
// as long as it takes). kStatusFailedTransaction for a payload over kMaxPayloadBytes,
// kStatusBadValue for too many descriptors, kStatusDeadObject when the peer hung up,
// kStatusWouldBlock when there was no room in time.
int32_t send(int fd, const Message& message, int timeoutMs);

// Sends the notice of a full server, without waiting; the caller closes the connection after it.
void sendServerFull(int fd);

// What a receiver keeps of one connection from one receive to the next.
struct ReceiveState {
    // A marker came, and the message it announces has not yet.
    bool descriptorsNext = false;
};

// Receives one message, waiting for it as the socket does unless `wait` is false. Returns
// kStatusOk; kStatusDeadObject when the peer hung up; kStatusWouldBlock when nothing came (at once
// without `wait`, on a non-blocking socket, or within the socket's receive timeout);
// kStatusBadValue for a malformed or truncated message (whose descriptors are closed);
// kReceivedServerFull for the notice of a full server. With a
// `state`, a marker whose message has not come yet is remembered there, kStatusWouldBlock is
// returned, and a later receive takes the message; without one, the message after a marker is
// waited for as the socket waits.
int32_t receive(int fd, Message* message, bool wait = true, ReceiveState* state = nullptr);

}  // namespace hostipc::wire
