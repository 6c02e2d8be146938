// The module's five states and their handlers.  Every state load clears the scratch text;
// timeouts are in seconds.
#pragma once

#include "core/state_machine.h"
#include "gsm/gsm_module.h"

constexpr const char *GSM_INIT_STATE_NAME = "GSM INIT STATE";
constexpr const char *GSM_IDLE_STATE_NAME = "GSM IDLE STATE";
constexpr const char *GSM_DIALING_STATE_NAME = "GSM DIALING STATE";
constexpr const char *GSM_PRE_IN_CALL_STATE_NAME = "GSM PRE IN CALL STATE";
constexpr const char *GSM_IN_CALL_STATE_NAME = "GSM IN CALL STATE";

constexpr int GSM_IDLE_SUPERVISION_S = 60;  // idle without a line from the module: restart
constexpr int GSM_POWER_UP_DELAY_S = 5;     // creation to power key high
constexpr int GSM_RESTART_DELAY_S = 1;      // restart to power key high
constexpr int GSM_POWER_KEY_HOLD_S = 2;     // power key high to low
constexpr int GSM_DIAL_CHECK_S = 1;
constexpr int GSM_CALL_CHECK_S = 2;

extern const EventBinding<GsmModule> gsm_init_state[];
extern const EventBinding<GsmModule> gsm_idle_state[];
extern const EventBinding<GsmModule> gsm_dialing_state[];
extern const EventBinding<GsmModule> gsm_pre_incall_state[];
extern const EventBinding<GsmModule> gsm_incall_state[];

// Power-up, model and supervision (gsm_machine.cpp).
int gsm_get_model(GsmModule *module, const char *event, const char *model);
int gsm_power_h(GsmModule *module, const char *event, const char *argument);
int gsm_power_l(GsmModule *module, const char *event, const char *argument);
int gsm_module_disconnect(GsmModule *module, const char *event, const char *argument);
int gsm_heart_beat(GsmModule *module, const char *event, const char *argument);
int gsm_idle_ready(GsmModule *module, const char *event, const char *argument);

// Calls (gsm_call_states.cpp).
int gsm_in_call(GsmModule *module, const char *event, const char *argument);
int gsm_dial_out(GsmModule *module, const char *event, const char *number);
int gsm_calling_status_check(GsmModule *module, const char *event, const char *argument);
int gsm_out_call(GsmModule *module, const char *event, const char *argument);
int gsm_out_call2(GsmModule *module, const char *event, const char *argument);
int gsm_answer(GsmModule *module, const char *event, const char *argument);
int gsm_status_check(GsmModule *module, const char *event, const char *argument);
int gsm_drop_call(GsmModule *module, const char *event, const char *argument);
int gsm_reject_call(GsmModule *module, const char *event, const char *argument);

// "GSM IDLE STATE" with its 60-second supervision.
void gsm_load_idle(GsmModule *module);
// The GPIO number of GSM_PW / GSM_RESET (5 / 6 when absent or empty).
int gsm_power_key_pin();
int gsm_reset_pin();
