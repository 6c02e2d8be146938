// The supervision of the module: the 5000 ms status poll, the default settings sent once
// after registration, and the timers that repeat the speed, band and caller-ID restriction
// commands until the module confirms them, and the call status poll.
#pragma once

#include <cstddef>

#include "gsm/gsm_module.h"

constexpr int GSM_INFO_POLL_MS = 5000;
constexpr int GSM_STATE_POLL_MS = 1500;
constexpr int GSM_BPS_REPEAT_MS = 10000;
constexpr int GSM_BAND_REPEAT_MS = 10000;
constexpr int GSM_CLIR_FIRST_MS = 40000;
constexpr int GSM_CLIR_REPEAT_MS = 30000;
constexpr size_t GSM_BAND_MAX = 63;
constexpr const char *GSM_DEFAULT_BAND = "EGSM_DCS_MODE";

// One command of a fixed sequence and the pause after it.
struct AtStep {
    const char *command;
    int pause_ms;
};

// Callback of info_timer.
void get_gsm_info(void *module);
void gsm_set_default_settings(GsmModule *module);
// Callbacks of the process-wide timers.
void gsm_state_checking(void *context);
void bps_setting(void *context);
void gsm_band_setting(void *context);
void gsm_clir_checking(void *context);

// Creates gsm_state_timer, bps_timer, band_timer and clir_timer (bps and band started).
void gsm_create_process_timers();
// The band name: GSM_BAND, or "EGSM_DCS_MODE" when absent or empty, into `out`.
void gsm_band_name(char *out, size_t out_size);
