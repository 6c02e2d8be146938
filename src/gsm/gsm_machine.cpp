// Creation of the module, its power-up through the GPIO lines, the model, and the idle
// state's supervision: "GSM INIT STATE" and "GSM IDLE STATE".
#include <cstdlib>

#include "device/gpio.h"
#include "gsm/at_fields.h"
#include "gsm/at_queue.h"
#include "gsm/gsm_globals.h"
#include "gsm/gsm_states.h"
#include "gsm/gsm_supervision.h"
#include "gsm/serial_console.h"
#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/log.h"

constexpr int GSM_DEFAULT_POWER_KEY_PIN = 5;
constexpr int GSM_DEFAULT_RESET_PIN = 6;

const EventBinding<GsmModule> gsm_init_state[] = {
    {"ATCGMM", gsm_get_model},
    {"GSMPWH", gsm_power_h},
    {"GSMPWL", gsm_power_l},
    {nullptr, nullptr},
};

const EventBinding<GsmModule> gsm_idle_state[] = {
    {"OnTimedOut", gsm_module_disconnect},
    {"GSMDiscnt", gsm_module_disconnect},
    {"GSMHeartBeat", gsm_heart_beat},
    {"GSMInCall", gsm_in_call},
    {"GSMDial", gsm_dial_out},
    {"ATCGMM", gsm_get_model},
    {"GSMIdle", gsm_idle_ready},
    {nullptr, nullptr},
};

namespace {

int gpio_pin(const char *key, int fallback) {
    const char *value = getsyscfg(key);
    if (value == nullptr || value[0] == '\0') return fallback;
    return static_cast<int>(parse_config_number(value, 10, 0, INT32_MAX, key).value_or(fallback));
}

void load_init(GsmModule *module, int timeout_s, const char *event) {
    ata_load_state(module, GSM_INIT_STATE_NAME, gsm_init_state, timeout_s, 1, event);
}

// The command that asks a known model for its SIM, or null.
const char *sim_query(const char *model) {
    if (at_prefix_exact(model, "GTM900")) return "AT%TSIM";
    if (at_prefix_exact(model, "SIMCOM")) return "AT+CSMINS?";
    if (at_prefix_exact(model, "MTK")) return "AT+ESIMS?";
    return nullptr;
}

GsmModule *create_module(LineChannel *channel) {
    auto *module = static_cast<GsmModule *>(std::calloc(1, sizeof(GsmModule)));
    datalist *list = create_datalist();
    if (module == nullptr || list == nullptr) {
        ATA_LOG(1, "SYS ERROR: %m");
        std::free(module);
        if (list != nullptr) type_free(&datalist_typeinfo, list);
        return nullptr;
    }
    datalist_init(list);
    module->channel = channel;
    module->cmd_list = list;
    module->cpas = -1;
    ata_state_machine_init(&module->sm);
    return module;
}

}  // namespace

int gsm_power_key_pin() {
    return gpio_pin("GSM_PW", GSM_DEFAULT_POWER_KEY_PIN);
}

int gsm_reset_pin() {
    return gpio_pin("GSM_RESET", GSM_DEFAULT_RESET_PIN);
}

void gsm_load_idle(GsmModule *module) {
    ata_load_state(module, GSM_IDLE_STATE_NAME, gsm_idle_state, GSM_IDLE_SUPERVISION_S, 1,
                   "OnTimedOut");
}

GsmModule *gsm_init(LineChannel *channel) {
    GsmGlobals &g = gsm_globals();
    if (g.gsm != nullptr) return g.gsm;  // one module for the process
    tty_init(channel);
    GsmModule *module = create_module(channel);
    if (module == nullptr) return nullptr;
    g.gsm = module;
    write_gpio(gsm_reset_pin(), 1);
    write_gpio(gsm_power_key_pin(), 0);
    module->info_timer = create_timer(GSM_INFO_POLL_MS, module, get_gsm_info);
    start_timer(module->info_timer, 1);
    module->send_timer = create_timer(AT_DEFAULT_PAUSE_MS, module, gsm_send_cmd);
    module->wait_timer = create_timer(AT_WAIT_LIMIT_MS, module, cmd_no_response);
    start_timer(module->send_timer, 1);
    gsm_push_cmd("AT+IPR=9600", 1500);
    g.gsm_login = -1;
    gsm_push_cmd("AT+CGMM", 1000);
    gsm_send_to_agent(channel, "HWF");
    gsm_create_process_timers();
    load_init(module, GSM_POWER_UP_DELAY_S, "GSMPWH");
    return module;
}

int gsm_power_h(GsmModule *module, const char *, const char *) {
    GsmGlobals &g = gsm_globals();
    ATA_LOG(4, "power h");
    const int pin = gsm_power_key_pin();
    ATA_LOG(4, "GSM_PW=%d", pin);
    write_gpio(pin, 1);
    g.sms_mode_set = 0;
    g.gsm_login = -1;
    gsm_send_to_agent(module->channel, "HWF");
    load_init(module, GSM_POWER_KEY_HOLD_S, "GSMPWL");
    return 0;
}

int gsm_power_l(GsmModule *module, const char *, const char *) {
    GsmGlobals &g = gsm_globals();
    write_gpio(gsm_power_key_pin(), 0);
    gsm_push_cmd("AT+IPR=9600", 1500);
    start_timer(g.bps_timer, -1);
    start_timer(g.band_timer, -1);
    module->cpas = -1;
    gsm_load_idle(module);
    return 0;
}

int gsm_get_model(GsmModule *module, const char *, const char *model) {
    if (model == nullptr) return -1;
    setsyscfg("GSM_MODULE", model);
    const char *query = sim_query(model);
    if (query == nullptr) return 0;  // not a known model: nothing else changes
    gsm_push_cmd(query, 1000);
    gsm_load_idle(module);
    const GsmPeers &peers = gsm_globals().peers;
    if (peers.set_gain != nullptr) peers.set_gain(model);
    return 0;
}

int gsm_module_disconnect(GsmModule *module, const char *, const char *) {
    GsmGlobals &g = gsm_globals();
    setsyscfg("GSM_STATUS", "LOGOUT");
    g.gsm_login = -1;
    g.sms_mode_set = 0;
    g.call_channel = nullptr;  // a restarted module carries no call
    gsm_drop_call_commands();
    module->answered = 0;
    gsm_send_to_agent(module->channel, "HWF");
    load_init(module, GSM_RESTART_DELAY_S, "GSMPWH");
    return 0;
}

// While the model is not known, each line asks for it again; one question waiting in the
// queue is enough (every answer line would otherwise add one more, without end).
int gsm_heart_beat(GsmModule *module, const char *, const char *) {
    const char *model = getsyscfg("GSM_MODULE");
    if ((model == nullptr || model[0] == '\0') && !at_queue_holds(module, "AT+CGMM"))
        gsm_push_cmd("AT+CGMM", 1000);
    gsm_load_idle(module);
    return 0;
}

// The module is ready while no call is carried: a caller who rang and hung up before the
// call was offered leaves nothing to poll for.
int gsm_idle_ready(GsmModule *, const char *, const char *) {
    stop_timer(gsm_globals().gsm_state_timer);
    return 0;
}
