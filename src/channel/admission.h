// Who may use the gateway's lines, and a few line utilities.
//
// Directions: "FW2VOIP" / "FW_TO_VOIP" keys concern GSM callers forwarded to VoIP,
// "FW2PSTN" / "FW_TO_PSTN" keys VoIP callers forwarded to GSM.  "PSTN" trust lists hold GSM
// caller numbers, "VOIP" trust lists VoIP caller numbers.  The password and disable keys are
// those of line 1 and apply to every line; the trust lists and modes are per line.  Whether
// DTMF travels in-band is media/inband_dtmf.h's inband_dtmf().
#pragma once

#include <cstddef>

#include "channel/fxo_record.h"

enum AuthMode {
    AUTH_NONE = 0,
    AUTH_PASSWORD = 1,
    AUTH_TRUST_LIST = 2,
    AUTH_PASSWORD_OR_TRUST_LIST = 3,
};

// L%d_FW2VOIP_AUTH_MODE and L%d_FW2PSTN_AUTH_MODE of the channel's line: "PASSWD",
// "TRUSTLIST", "PASSWD_TRUSTLIST" (exactly), anything else none.
int fw2voip_auth_mode(const FxoChannel *channel);
int fw2pstn_auth_mode(const FxoChannel *channel);

// The password a GSM caller enters (L1_FW_TO_VOIP_PASSWD) and the one a VoIP caller enters
// (L1_FW_TO_PSTN_PASSWD), cut to 31 characters; null when absent or empty.  Read anew at
// every call; the text stays valid until the next call of the same function.
const char *pstn_auth_passwd();
const char *voip_auth_passwd();

// Loads the line's 15 trusted numbers of each kind (L%d_PSTN_TRUST_NUM_%d,
// L%d_VOIP_TRUST_NUM_%d); once, at creation.
void pstn_trust_list_init(FxoChannel *channel);
void voip_trust_list_init(FxoChannel *channel);
// 1 when the GSM caller's number (caller_id), or the VoIP caller's (voip_caller_id), is one of
// the line's trusted numbers; an unknown number is never trusted.
int pstn_trust_list_cmp(const FxoChannel *channel);
int voip_trust_list_cmp(const FxoChannel *channel);
// Frees both lists.
void trust_lists_release(FxoChannel *channel);

// L1_DISABLE_OUT and L1_DISABLE_IN as decimal numbers, 0 when absent: non-zero refuses every
// VoIP call towards GSM, and every incoming GSM call.
int disable_out();
int disable_in();

// Asks the agent to mute (1) or unmute (0) the channel's audio while the in-band detector
// hears a key: "dtmfmute" / "dtmfunmute", only when the request differs from the channel's
// last one and DTMF is not in-band.
void mg_mute(FxoChannel *channel, int mute);

// Starts "/usr/bin/set_gain" with the module's model (at most 17 characters), and
// "/sbin/reboot", without waiting for them.
constexpr size_t GAIN_MODEL_MAX = 17;
void set_gain(const char *model);
void dev_reboot();

// Splits a caller-number text at commas up to a closing parenthesis: the first field into
// `number`, the later ones over each other into `name`; each field at most 127 characters.
// Always 0.
constexpr size_t CID_FIELD_SIZE = 128;
int parse_cid(const char *text, char (&number)[CID_FIELD_SIZE], char (&name)[CID_FIELD_SIZE]);
