// DSP tones, recorded prompts, music and the digit read-out of one telephone line, and the
// 40 ms pump that writes the prompts' samples to the line's audio device.
//
// Every line has a control device "/dev/vpdspctl%d" (tones, key detection modes), opened by
// the channel, and an audio device "/dev/vpdsp%d", opened here for the length of a playback.
// A prompt file holds raw A-law samples (8000 per second) from its first byte.  The pump sends
// them as 128-byte frames of 10 ms each (see dsp_driver.h), up to 4 frames per line and tick.
//
// A prompt name is a path without extension ("/usr/au/busy"); it is resolved under the root
// to "<name>.<language>" when a language applies, else (and when that file is absent) to
// "<name>.au".
#pragma once

#include <cstdint>

#include "media/dsp_driver.h"
#include "platform/event_loop.h"

// Tone codes, handed to the DSP unchanged.
constexpr uint32_t TONE_STOP = 0x80000000u;  // both end the tone being generated
constexpr uint32_t TONE_OFF = 0;
constexpr uint32_t TONE_DIAL = 1;
constexpr uint32_t TONE_RINGBACK = 2;
constexpr uint32_t TONE_PASSWORD = 0x80808004u;
constexpr uint32_t TONE_VOIP_DIAL = 0x80808005u;

constexpr int AUDIO_MAX_LINES = 8;
constexpr int AUDIO_TEXT_SIZE = 128;
constexpr int AUDIO_LANG_SIZE = 64;
constexpr int IVR_DEFAULT_DELAY_MS = 500;

// One line's playback; embedded in the channel as its `audio`.  Zero-filled, then
// register_audio before any other call (it sets data_fd to -1: no audio device open).
struct AudioDev {
    uint8_t *data;                   // the prompt being played (std::malloc), owned, or null
    int size;                        // bytes in data
    int pos;                         // offset of the next frame's first byte
    char digits[AUDIO_TEXT_SIZE];    // the text being read out
    int digit_mode;                  // 1 while a text is read out
    int digit_pos;                   // index in digits of the next character to speak
    TimerHandle ivr_timer;           // starts a scheduled prompt (play_ivr)
    char ivr_path[AUDIO_TEXT_SIZE];  // name of the scheduled prompt
    int ivr_repeat;                  // loop flag of the scheduled prompt
    int playing;                     // 1 while the pump sends frames for this record
    int data_fd;                     // the open audio device, -1 when none
    int ctl_fd;                      // the line's control device (opened by the channel)
    int line;                        // line index
    int repeat;                      // start the file again when it ends
    uint16_t timestamp;              // frame time stamp, never reset
    uint8_t seq;                     // frame sequence number, never reset
    char lang[AUDIO_LANG_SIZE];      // language of the digit prompts ("en_US", "zh_CN"), or ""
};

// Clears the table of lines and registers the pump with the event loop's interval timer (not
// started).  Called once at start-up, before any channel exists.
void audio_dev_init();
// Enters `record` under `line` (0 to 7), sets its line, data_fd -1 and creates its ivr_timer
// (500 ms, stopped) unless it has one.
void register_audio(AudioDev *record, int line);

// Starts or stops a tone on the line's control device.  0, or -1 on a driver error.
int gen_tone(AudioDev *record, uint32_t code);

// Key detection modes on a control device (each failing request is logged and the sequence
// goes on).  encode: 2, then with `enable` 3, or 7 when DTMF is not in-band.  decode: 2, 0,
// then 1 with `decode` (keys in the VoIP side's audio), else 3, or 7 when not in-band.
int dtmf_encode_detect(int ctl_fd, int enable);
int dtmf_decode_detect(int ctl_fd, int decode);

// Schedules prompt `name` to start after `delay_ms` (500 when negative), looped when `repeat`
// is set; a second call before it starts replaces it.
void ivr(AudioDev *record, const char *name, int repeat, int delay_ms);
// Callback of ivr_timer: plays the scheduled prompt and clears it.
void play_ivr(void *record);
// Plays prompt `name` now (the ".au" file, or the LANG one), stopping what played before.
void ivr_now(AudioDev *record, const char *name, int repeat);

// Plays `size` bytes of `data` (std::malloc'd; the record takes it, also on failure); 0, or
// -1 when the audio device cannot be opened.
int dsp_play_music(AudioDev *record, uint8_t *data, int size, int repeat);
// Reads `text` out digit by digit ("0"-"9", "."), in the record's language; stops at the
// first other character.  0, or -1.
int dsp_play_digit(AudioDev *record, const char *text);
// Stops the record's playback and its scheduled prompt, closes its audio device.  0.
int dsp_stop_music(AudioDev *record);

// Loads the file of prompt `name` (language `lang`, or LANG, when not empty) into a new
// std::malloc'd buffer stored in `*out`.  The byte count, or -1.
int load_file(const char *name, uint8_t **out, const char *lang);
// The prompt name of a read-out character, or null when it has none.
const char *get_file(char character);
// Loads the prompt of the next character of a read-out.  0 (also when not reading out), -1.
int load_digit(AudioDev *record);

// The pump: the callback of the interval timer, `table` the line table of audio_dev_init.
void dsp_play_audio(void *table, void *arg);

// ---- For tests -------------------------------------------------------------------------
// Makes the media subsystem's process-wide state new: no line (records are not touched), the
// interval timer marked stopped, no dropped frames, the DTMF detector fresh and its device
// forgotten (not closed).  Call on a fresh event loop, then audio_dev_init.
void audio_reset_for_tests();
// Frames the pump could not write because the device was full, since the last reset.
uint64_t audio_dropped_frames(int line);
