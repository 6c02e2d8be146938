// Fuzz target for the VoIP agent's datagrams: any bytes, up to the datagram buffer, reach the
// channel of line 0 as the agent's messages (cut into lines, "MSG" whole) and run the call
// states they are bound to.  Afterwards every text of the channel is terminated inside its
// buffer and the loop moves on a second, so the states' timeouts run too.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "channel/fxo_record.h"
#include "fuzz_channel.h"
#include "platform/event_loop.h"
#include "voip/agent_link.h"
#include "voip/ipp_callback.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FxoChannel *channel = fuzz_channel();
    if (size > AGENT_DATAGRAM_SIZE) return 0;
    handle_agent_datagram(channel, reinterpret_cast<const char *>(data), size);
    check(strnlen(channel->voip_caller_id, sizeof channel->voip_caller_id) <
          sizeof channel->voip_caller_id);
    check(strnlen(channel->forward_number, sizeof channel->forward_number) <
          sizeof channel->forward_number);
    check(strnlen(channel->sm.digits, sizeof channel->sm.digits) < sizeof channel->sm.digits);
    check(channel->dial_matched_rule[0] == '\0');
    loop_advance(1000);
    fuzz_drain_agent();
    return 0;
}
