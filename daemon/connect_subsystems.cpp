// The upward calls of the lower subsystems, plugged into the daemon's own functions.
#include <cstring>

#include "channel/admission.h"
#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "channel/gsm_to_voip_states.h"
#include "daemon/startup.h"
#include "daemon/status_snapshot.h"
#include "group/group_server.h"
#include "gsm/gsm.h"
#include "media/dtmf_output.h"
#include "sms/sms_client.h"
#include "sms/sms_receive.h"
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

// Compares the name's text, not its address. A channel without a state yet counts as not idle.
int line_idle(LineChannel *channel) {
    const char *state = channel->sm.state_name;
    return state != nullptr && std::strcmp(state, FXO_IDLE_STATE_NAME) == 0 ? 1 : 0;
}

}  // namespace

// start_subsystems calls this before it creates the channels, so the functions are in place when
// the first channel exists.
void connect_subsystems() {
    // The braces clear the structure, so a member not assigned below does not hold a stray
    // pointer.
    GsmPeers gsm_peers{};
    gsm_peers.send_to_agent = unix_write;
    gsm_peers.disable_in = disable_in;
    gsm_peers.set_gain = set_gain;
    gsm_peers.reset_cli_cf = reset_cli_cf;
    // The message is counted before it is passed on, so the count already includes it while
    // sms_received_line runs. The lambda captures nothing, which lets it serve as a plain
    // function.
    gsm_peers.sms_received = [](LineChannel *channel, const char *pdu_line) {
        count_sms_received();
        sms_received_line(channel, pdu_line);
    };
    // Counts first as well, then hands the same result on.
    gsm_peers.report_sms_sending_state = [](int failed) {
        count_sms_result(failed);
        report_sms_sending_state(failed);
    };
    gsm_set_peers(gsm_peers);

    dtmf_set_sink(DtmfSink{detector_mute, detector_key});

    voip_set_peers(VoipPeers{agent_msg_to_sms});

    SmsPeers sms_peers{};
    sms_peers.send_to_agent = unix_write;
    sms_peers.line_idle = line_idle;
    sms_peers.wait_answer = fxo_wait_answer;
    sms_peers.dev_reboot = dev_reboot;
    sms_set_peers(sms_peers);
}
