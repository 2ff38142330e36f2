#pragma once

#include <android/binder_parcel.h>

#include "hostipc/Message.h"

// Host only, for the raw clients of tests and fuzzers: a parcel written with the NDK calls, as the
// transport message that a proxy would send. Nothing on a device includes it.
namespace binder_host {

// Moves the parcel's bytes and descriptors into a request with the given transaction code; the
// parcel is left empty.
hostipc::Message takeRequest(AParcel* parcel, uint32_t code);

// Replaces the parcel's content with a reply's bytes and descriptors, to be read from the start.
void takeReply(hostipc::Message&& reply, AParcel* parcel);

}  // namespace binder_host
