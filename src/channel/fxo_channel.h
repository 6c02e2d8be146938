// The channel's creation, its input from the DSP control device and the line operations that
// the call states use.  Towards the VoIP agent the channel behaves like a telephone on an
// analogue port: it goes off hook ("hd"), dials and goes on hook ("hu").
#pragma once

#include <cstddef>

#include "channel/fxo_record.h"

constexpr const char *DSP_CONTROL_FORMAT = "/dev/vpdspctl%d";
// A DSP control event record: type in byte 0 (0xEA a key), flags in the 32-bit little-endian
// word at 0 (0x1000: ignore the event), key code in byte 6 (0-9, 10 star, 11 pound).
constexpr size_t DSP_EVENT_READ_SIZE = 128;
constexpr size_t DSP_EVENT_MIN_SIZE = 8;
constexpr uint8_t DSP_EVENT_KEY = 0xEA;
constexpr uint32_t DSP_EVENT_IGNORE_FLAG = 0x1000;
constexpr size_t DSP_EVENT_KEY_OFFSET = 6;
// Read failures of the DSP control devices in a row (all lines together) that the process
// survives; the next one ends it.
constexpr int DSP_READ_FAILURES_SURVIVED = 129;

constexpr int KEY_STAR = 10;
constexpr int KEY_POUND = 11;

// Creates the channel of `line` (0 to 7), in the order of the steps below, and leaves it in
// "FXO IDLE STATE".  Null when the line already has a channel, when the DSP control device
// cannot be opened or the agent link cannot be made; nothing that could reach the channel is
// left then (its descriptor is unregistered and closed, its socket file removed).
FxoChannel *fxo_create(int line);

// Input callback of the DSP control device: key events become fxo_channel_processKey.
void fxo_callback(void *channel, int events, int fd);

// A key from the DSP or the in-band detector (code 0-9, 10 star, 11 pound) as the channel's
// key event; other codes, and every key while ignore_dsp_keys is set, are dropped.
void fxo_channel_processKey(FxoChannel *channel, int key);

// Off hook ("hd" first when `send_hd`), and on hook ("hu"; the caller number is forgotten).
void fxo_hook_up(FxoChannel *channel, int send_hd);
void fxo_hook_down(FxoChannel *channel);

// Forwards the GSM caller's number to the agent ("RPID ...") once per call, when enabled.
void send_call_party_id(FxoChannel *channel);
// 1 when the caller number is forwarded at all, else 0.
int cid_fw();
// The prefix put before a forwarded number, or null.  Valid until the next call.
const char *sip_cid_fw_prefix();

// The fixed forward to L%d_FW_NUM_TO_VOIP: 1 when it was started, 0 when none is configured.
int fxo_mode_predefined_dial(FxoChannel *channel);

// Dials the collected `digits` (a buffer of `size` octets, rewritten in place by the line's
// VoIP plan) towards the agent: -1 when there are none; 0 for a star command, which is not
// sent; otherwise the result of the send.
int fxo_dial_out(FxoChannel *channel, char *digits, size_t size);

// Reads O_L%d_LED into led_id (unchanged when absent).
void get_fxo_io_params(FxoChannel *channel);

// ---- For tests -------------------------------------------------------------------------
// Releases a channel completely: registry slot, agent link, DSP descriptor, audio record,
// LED, timers and heap texts.  Channels of the daemon are never released.
void fxo_release(FxoChannel *channel);
// Releases every registered channel and forgets the channel subsystem's process-wide values.
void channel_reset_for_tests();
