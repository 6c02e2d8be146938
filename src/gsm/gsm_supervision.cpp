/*
 * Keeps the module configured and watched by means of timer callbacks that only queue AT commands;
 * nothing is written to the port here. The status poll re-arms itself on each run and also
 * triggers the default settings, once the registration state allows it. Those settings in turn
 * start the caller-ID restriction timer, while the speed and band timers run from their creation.
 * The callbacks share the flags and timer handles in the global record, so
 * gsm_create_process_timers has to run before any of them.
 */
#include "gsm/gsm_supervision.h"

#include <cstdio>
#include <cstring>

#include "gsm/at_fields.h"
#include "gsm/at_queue.h"
#include "gsm/gsm_globals.h"
#include "platform/chars.h"
#include "platform/config_store.h"
#include "platform/log.h"

namespace {

// Sent once after each power-up or restart, as soon as the module is registered.
constexpr AtStep gsm_default_settings[] = {
    {"AT+CSQ", 10000},   {"AT+CNMI=2,2,,1", 2000}, {"AT+CMGF=0", 3000},  {"AT%NFI=0,-12,1", 1000},
    {"AT+CLIP=1", 1000}, {"AT+CCFC=0,4", 5000},    {"AT+SIDET=0", 1000},
};
constexpr AtStep gsm_operator_list_query = {"AT+COPS=?", 1000};

// A band name goes into "AT+CBAND=\"%s\"": letters, digits and '_' only.
bool band_name_ok(const char *band) {
    // An empty name is refused here, though gsm_band_name already replaces an empty setting with
    // the default.
    if (*band == '\0') return false;
    for (const char *p = band; *p != '\0'; ++p)
        if (!char_is_alnum(*p) && *p != '_') return false;
    return true;
}

}  // namespace

void gsm_band_name(char *out, size_t out_size) {
    const char *band = getsyscfg("GSM_BAND");
    if (band == nullptr || band[0] == '\0') band = GSM_DEFAULT_BAND;
    std::snprintf(out, out_size, "%s", band);
}

void gsm_create_process_timers() {
    GsmGlobals &g = gsm_globals();
    // Created but not started: dialing and answering start it. The same holds for clir_timer,
    // which waits for the default settings.
    g.gsm_state_timer = create_timer(GSM_STATE_POLL_MS, nullptr, gsm_state_checking);
    g.bps_timer = create_timer(GSM_BPS_REPEAT_MS, nullptr, bps_setting);
    start_timer(g.bps_timer, -1);
    g.band_timer = create_timer(GSM_BAND_REPEAT_MS, nullptr, gsm_band_setting);
    start_timer(g.band_timer, -1);
    g.clir_timer = create_timer(GSM_CLIR_FIRST_MS, nullptr, gsm_clir_checking);
}

void get_gsm_info(void *context) {
    auto *module = static_cast<GsmModule *>(context);
    GsmGlobals &g = gsm_globals();
    // Flips on every run, even when the queue is too full to take a query. From 0 the first run
    // asks "AT+CREG?", the second "AT+CSQ"; a skipped run loses its query instead of delaying it.
    g.info_toggle = g.info_toggle == 0 ? 1 : 0;
    gsm_set_default_settings(module);
    if (gsm_queue_length() <= 1) gsm_push_cmd(g.info_toggle == 1 ? "AT+CREG?" : "AT+CSQ", 1000);
    start_timer(module->info_timer, 1);
}

void gsm_set_default_settings(GsmModule *) {
    GsmGlobals &g = gsm_globals();
    // Runs once per power-up: gsm_power_h and gsm_module_disconnect reset sms_mode_set. A
    // gsm_login below 1 means not registered yet, and the next status poll tries again.
    if (g.sms_mode_set != 0 || g.gsm_login < 1) return;
    g.sms_mode_set = 1;
    for (const AtStep &step : gsm_default_settings) gsm_push_cmd(step.command, step.pause_ms);
    // Queued last and with "+COPS" as the awaited answer, so that the slow operator search does
    // not hold up the settings before it.
    gsm_push_cmd2(gsm_operator_list_query.command, gsm_operator_list_query.pause_ms, "+COPS");
    start_timer(g.clir_timer, -1);
    gsm_reset_cli_cf();
}

// The poll belongs to the call in hand: its end drops the polls still queued.  One poll
// waiting is enough: behind a slow command they would pile up and hold the call's answer.
void gsm_state_checking(void *) {
    const GsmModule *module = gsm_current();
    if (module != nullptr && at_queue_holds(module, "AT+CPAS")) return;
    gsm_push_cmd_kind(AtKind::CALL, "AT+CPAS", 1000);
}

void bps_setting(void *) {
    gsm_push_cmd("AT+IPR=9600", 1500);
}

void gsm_band_setting(void *) {
    GsmGlobals &g = gsm_globals();
    // Stopped first, so each path that wants another try must start it again. An empty model does
    // so and waits; an absent key or a model other than SIMCOM returns with the timer off.
    stop_timer(g.band_timer);
    const char *model = getsyscfg("GSM_MODULE");
    if (model != nullptr && model[0] == '\0') {
        start_timer(g.band_timer, -1);  // the model is not known yet: try later
        return;
    }
    if (model == nullptr || !at_prefix_exact(model, "SIMCOM")) return;
    char band[GSM_BAND_MAX + 1];
    gsm_band_name(band, sizeof band);
    if (!band_name_ok(band)) {
        ATA_LOG(2, "FAILED: GSM_BAND is not a band name, no band command sent");
        return;
    }
    // The text around the name takes 11 characters and the terminator one, so 63 + 12 = 75 bytes
    // fit into the 79.
    char command[GSM_BAND_MAX + 16];
    std::snprintf(command, sizeof command, "AT+CBAND=\"%s\"", band);
    gsm_push_cmd(command, 2000);
    start_timer(g.band_timer, -1);
}

void gsm_clir_checking(void *) {
    GsmGlobals &g = gsm_globals();
    stop_timer(g.clir_timer);
    const char *anonymous = getsyscfg("CALLER_ANONYMOUS");
    // Anything but exactly "1" queues "AT+CLIR=0" a single time and leaves the timer stopped.
    if (anonymous == nullptr || std::strcmp(anonymous, "1") != 0) {
        gsm_push_cmd("AT+CLIR=0", 3000);
        return;
    }
    gsm_push_cmd("AT+CLIR=1", 3000);
    gsm_push_cmd("AT+CLIR?", 3000);
    // The first run comes 40000 ms after the start; from here on the pair of set and query is
    // repeated every 30000 ms.
    set_timer_interval(g.clir_timer, GSM_CLIR_REPEAT_MS);
    start_timer(g.clir_timer, -1);
}
