// The upward calls of the lower subsystems, plugged into the daemon's own functions.
#include "channel/admission.h"
#include "channel/fxo_channel.h"
#include "daemon/startup.h"
#include "gsm/gsm.h"
#include "media/dtmf_output.h"
#include "voip/agent_link.h"
#include "voip/voip_peers.h"

namespace {

// The DTMF detector's context is the channel it was started for.
void detector_mute(void *channel, int mute) {
    mg_mute(static_cast<FxoChannel *>(channel), mute);
}

void detector_key(void *channel, int code) {
    fxo_channel_processKey(static_cast<FxoChannel *>(channel), code);
}

}  // namespace

void connect_subsystems() {
    GsmPeers gsm_peers{};
    gsm_peers.send_to_agent = unix_write;
    gsm_peers.disable_in = disable_in;
    gsm_peers.set_gain = set_gain;
    gsm_set_peers(gsm_peers);

    dtmf_set_sink(DtmfSink{detector_mute, detector_key});

    voip_set_peers(VoipPeers{});
}
