// What the VoIP agent link hands on upwards: the SMS subsystem, which sits above the link,
// plugs itself in here at start-up.  A null function means "nobody there": the call is
// skipped.
#pragma once

struct VoipPeers {
    // The text of a "MSG" message after its first four characters: two words, the
    // destination number, a line feed and the message text.
    void (*agent_msg_to_sms)(const char *text);
};

void voip_set_peers(const VoipPeers &peers);
const VoipPeers &voip_peers();
