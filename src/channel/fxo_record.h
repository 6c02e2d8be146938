// The telephone channel: one line of the gateway, where one GSM call and one VoIP call meet.
//
// The channel owns the line's DSP control device, its link to the VoIP agent, its LED, its
// trusted-number lists and the call state machine (the common states in call_states.h).
// Lines are numbered from 0; per-line configuration keys use the line number plus 1.
//
// This header is the record alone (fxo_channel.h has the channel's functions), so that the
// VoIP agent link, which reads and writes the record's fields, needs no more of the channel
// than its layout and links nothing of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/line_channel.h"
#include "dialplan/dial_match_fields.h"
#include "media/audio_dev.h"

struct IppCallback;
struct GroupClient;

constexpr int TRUST_LIST_SIZE = 15;
constexpr int CHANNEL_TEXT_SIZE = 128;
// The last mute request of a channel before its first one.
constexpr int MUTE_REQUEST_NONE = -1;

// No call on the line: a key of the VoIP side then has no GSM call to go to.
constexpr const char *FXO_IDLE_STATE_NAME = "FXO IDLE STATE";

// The states in which a caller is entering a password: keys are not written to the log then.
constexpr const char *PSTN_AUTH_STATE_NAME = "PSTN AUTH STATE";
constexpr const char *VOIP_AUTH_STATE_NAME = "VOIP AUTH STATE";

// The state machine (LineChannel::sm) stays the first member; its `digits` collect the digits
// and passwords entered during a call.  The dial-rule matching fields (dial_prefix_rule,
// dial_full_rule, dial_matched_rule, dial_exact) come from DialMatchFields.
struct FxoChannel : LineChannel, DialMatchFields {
    IppCallback *link;  // the VoIP agent link; every message to the agent goes through it
    AudioDev audio;     // tones, prompts and music; holds the DSP control descriptor
    char forward_number[CHANNEL_TEXT_SIZE];  // a group forward's GSM number
    int voip_auth;              // 1 while a VoIP caller is asked for the forward password
    int ignore_dsp_keys;        // while 1, keys from the DSP and the in-band detector are dropped
    int dial_tone_count;        // non-zero while a VoIP caller dials a GSM number
    uint8_t vacant_number;      // the agent reported a vacant number
    GroupClient *group_client;  // the line's group client, or null
    uint8_t led_id;             // LED number from O_L%d_LED
    int fixed_forward;          // 1 while a GSM call goes to the fixed VoIP number
    char *pending_dial;         // a "PDIAL" number (heap, owned), or null
    char *pstn_trust[TRUST_LIST_SIZE];       // trusted GSM caller numbers (heap, owned), or null
    char *voip_trust[TRUST_LIST_SIZE];       // trusted VoIP caller numbers (heap, owned), or null
    char voip_caller_id[CHANNEL_TEXT_SIZE];  // the VoIP caller's number from "ci"
    int mute_request;  // the last mg_mute request of this channel, MUTE_REQUEST_NONE at first
    // The number this call last dialled towards the VoIP side, for the call history; kept
    // after the call's end until the history took it (note_voip_number_dialled).
    char voip_number_dialled[CHANNEL_TEXT_SIZE];
};

inline void note_voip_number_dialled(FxoChannel *channel, const char *number) {
    std::snprintf(channel->voip_number_dialled, sizeof channel->voip_number_dialled, "%s", number);
}

// The channel whose LineChannel part this is.  Every channel of the system is an FxoChannel.
inline FxoChannel *fxo_of(LineChannel *channel) {
    return static_cast<FxoChannel *>(channel);
}

// True while a caller enters a password on the channel: its keys are then logged as "*".
inline bool fxo_password_entry(const FxoChannel *channel) {
    const char *state = channel->sm.state_name;
    if (channel->voip_auth != 0) return true;
    return state != nullptr && (std::strcmp(state, PSTN_AUTH_STATE_NAME) == 0 ||
                                std::strcmp(state, VOIP_AUTH_STATE_NAME) == 0);
}
