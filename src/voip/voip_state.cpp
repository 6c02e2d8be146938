/*
 * Holds the link's shared values in one object, built at first use, which the accessors read and
 * the reset replaces.
 */
#include "voip/voip_state.h"

#include <unistd.h>

#include "platform/event_loop.h"

VoipState &voip_state() {
    static VoipState state;
    return state;
}

uint64_t voip_stranger_datagrams() {
    return voip_state().stranger_datagrams;
}

uint64_t voip_oversized_datagrams() {
    return voip_state().oversized_datagrams;
}

void voip_set_peers(const VoipPeers &peers) {
    voip_state().peers = peers;
}

const VoipPeers &voip_peers() {
    return voip_state().peers;
}

void voip_reset_for_tests() {
    // The loop below ends only because callback_release takes the record's entry out of `links`.
    VoipState &state = voip_state();
    while (!state.links.empty()) callback_release(state.links.back().record);
    // Unregistered before closing, so the event loop never watches a closed descriptor.
    if (state.ipin_read_fd >= 0) {
        unregister_sock(state.ipin_read_fd);
        close(state.ipin_read_fd);
    }
    if (state.ipin_write_fd >= 0) close(state.ipin_write_fd);
    state = VoipState{};
}
