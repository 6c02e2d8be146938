// The detector's input: the audio frames of the DSP device "/dev/vpdsp1".
//
// A frame is at most 128 bytes; byte 2 is the number of 16-bit little-endian words, which
// start at byte 6 (at most 61 fit); each word holds two A-law samples, the earlier one in the
// high byte.  A read shorter than the words it announces is decoded only as far as it goes.
#pragma once

#include "media/dsp_driver.h"

constexpr const char *DTMF_AUDIO_DEVICE = "/dev/vpdsp1";

// Opens `path` read-only (blocking) and sets the A-law codec.  The descriptor, or -1 with
// "cannot open device %s: %m" or "cannot set codec: %m" on standard error.
int open_dsp(const char *path);

// Starts the detector (called for every channel as it is created).  The first call that can
// use the device opens "/dev/vpdsp1" (once for the whole process), registers it for input
// with `channel` as context, and makes the timers with DTMF_MIN_T_GAP: every key and mute of
// the detector goes to that channel.  Once the detector runs, later calls leave it bound and
// give 0; their channels keep the DSP's own key events.  -1 ("cannot open vpdsp1" at level 4)
// when the device cannot be used.
int dtmf_detect_init(void *channel);

// Input callback of the audio device: reads one frame and decodes its samples in order.  A
// read error is printed ("read dsp error: %m") and its frame skipped; an error that will not
// pass (the device gone, a hang-up) is printed once, and the device is unregistered and closed:
// the software detector is off from then on.
void dtmf_audio_input(void *channel, int events, int fd);

// The descriptor the detector reads, or -1 when it does not run.
int dtmf_input_fd();
// Forgets the detector's device (the descriptor is not closed); for tests on a fresh loop.
void dtmf_input_reset();
