// The two places where the DTMF detector delivers.  The channel connects them to its own
// calls: `mg_mute` is mg_mute(channel, mute), which tells the VoIP agent to mute or unmute the
// audio, and `fxo_channel_processKey` is fxo_channel_processKey(channel, code), which takes a
// finished key.
//
// `channel` is the context the detector was given: for the mute at the start of a tone, the
// one of the registration whose sample showed it; for the end of the mute and for keys, the
// one given to the last dtmf_timers_init.  The detector never looks inside it.
#pragma once

struct DtmfSink {
    void (*mg_mute)(void *channel, int mute);  // 1 while a key tone is being detected, 0 after
    void (*fxo_channel_processKey)(void *channel, int code);  // key codes of keycode_conver
};

// Replaces the sink of the process-wide detector; a null function drops those calls.
void dtmf_set_sink(const DtmfSink &sink);
