// Star commands: a GSM caller who dials towards the VoIP side can dial "*00", "*01" or "*02"
// instead of a number, and hears one of the gateway's IP addresses read out digit by digit.
//
//   "*00"  the uplink address   Chinese prompts ("zh_CN")
//   "*01"  the uplink address   English prompts ("en_US")
//   "*02"  "@eth1_ip"           Chinese prompts
//
// The uplink address is "@ppp0_ip" when that interface has one, otherwise the address of the
// interface that LAN_PORT_DEV names ("@%s_ip"), otherwise none ("0" is read out).  The
// language is left in the line's audio record: later read-outs use it too.
#pragma once

#include "media/audio_dev.h"

constexpr int STAR_CMD_DONE = 2;
constexpr int STAR_CMD_NONE = 0;
// The longest address text read out.
constexpr int STAR_CMD_ADDRESS_MAX = 31;
// The key that stands for the uplink address.
constexpr const char *STAR_CMD_UPLINK_KEY = "@eth0_ip";

// `digits` (the whole dialled text) against the commands: STAR_CMD_DONE when it is one of them
// and its read-out was started on `audio` (the line's record), STAR_CMD_NONE otherwise (the
// caller dials the text as a number).
int handle_star_cmd(AudioDev *audio, const char *digits);

// Reads out the address named by `key` in `language` on `audio`: STAR_CMD_UPLINK_KEY stands
// for the uplink address, any other key is read from the store as it is.  The result of
// dsp_play_digit.
int get_ip_addr(AudioDev *audio, const char *key, const char *language);
