/*
 * Moves bytes and descriptors between parcels and transport messages without copying them, and
 * leaves the parcel's read position at zero.
 */
#include "binder_host/ParcelMessage.h"

#include <utility>

#include "Parcel.h"

namespace binder_host {

hostipc::Message takeRequest(AParcel* parcel, uint32_t code) {
    hostipc::Message request;
    request.code = code;
    request.data = std::move(parcel->data);
    request.fds = std::move(parcel->fds);
    parcel->data.clear();
    parcel->fds.clear();
    parcel->position = 0;
    return request;
}

void takeReply(hostipc::Message&& reply, AParcel* parcel) {
    // A borrowed message left set would hide the reply from readers.
    parcel->borrowed = nullptr;
    parcel->data = std::move(reply.data);
    parcel->fds = std::move(reply.fds);
    parcel->position = 0;
}

}  // namespace binder_host
