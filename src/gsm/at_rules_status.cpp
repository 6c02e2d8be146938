// Rules of the lines that report the module's model, registration, signal, SIM and the
// echoes of the supervision's commands.
#include <cstring>

#include "gsm/at_fields.h"
#include "gsm/at_rules.h"
#include "gsm/gsm_globals.h"
#include "gsm/gsm_supervision.h"
#include "platform/config_store.h"
#include "platform/status_keys.h"

constexpr size_t CGMM_MODEL_FROM = 7;   // "+CGMM: " then the model
constexpr size_t CBAND_NAME_FROM = 10;  // "AT+CBAND=\"" then the band name
// In "+CLIR: 0,1" n stands at 7, the comma at 8 and m at 9.
constexpr size_t CLIR_NETWORK_AT = 9;   // "+CLIR: n,m": m, the network's status
constexpr size_t TSIM_STATUS_FROM = 6;  // "%TSIM " then the status
constexpr size_t SIGNAL_MAX = 63;

AtRuleResult rule_model(LineChannel *, char *line) {
    // The whole line is the argument here, whereas rule_cgmm first strips its "+CGMM: " prefix.
    emit_event_to_gsm("ATCGMM", line);
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_cgmm(LineChannel *, char *line) {
    const char *model = at_from(line, CGMM_MODEL_FROM);
    if (model != nullptr && at_prefix_exact(model, "MTK")) emit_event_to_gsm("ATCGMM", model);
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_creg(LineChannel *channel, char *line) {
    GsmGlobals &g = gsm_globals();
    int status = 0;
    if (!at_number_after(line, ',', &status)) return AtRuleResult::HANDLED;
    if (status == 1 || status == 5) {
        if (g.gsm_login != 1 || !g.login_published) {
            g.gsm_login = 1;
            g.login_published = true;
            set_status_key("GSM_STATUS", "LOGIN");
            gsm_send_to_agent(channel, "HWS");
        }
    } else if (g.gsm_login != 0) {
        g.login_published = false;
        set_status_key("GSM_STATUS", "LOGOUT");
        gsm_send_to_agent(channel, "HWF");
        g.gsm_login = 0;
    }
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_csq(LineChannel *, char *line) {
    const char *comma = std::strchr(line, ',');
    const char *colon = std::strchr(line, ':');
    if (comma == nullptr || colon == nullptr || colon > comma) return AtRuleResult::HANDLED;
    char signal[SIGNAL_MAX + 1];
    const size_t length = static_cast<size_t>(comma - colon - 1);
    const size_t kept = length < sizeof signal ? length : sizeof signal - 1;
    std::memcpy(signal, colon + 1, kept);
    signal[kept] = '\0';
    set_status_key("GSM_SIGNAL", signal);
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_speed_echo(LineChannel *, char *) {
    stop_timer(gsm_globals().bps_timer);
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_band_echo(LineChannel *, char *line) {
    char band[GSM_BAND_MAX + 1];
    gsm_band_name(band, sizeof band);
    const char *named = at_from(line, CBAND_NAME_FROM);
    // Comparing only the prefix lets the closing quote and CR follow the name. The echo of another
    // band leaves the timer running.
    if (named != nullptr && at_prefix_exact(named, band)) stop_timer(gsm_globals().band_timer);
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_clir(LineChannel *, char *line) {
    stop_timer(gsm_globals().clir_timer);
    const char *network = at_from(line, CLIR_NETWORK_AT);
    // The timer stops even when the line is too short to hold m; the command is queued only when m
    // starts with '0'.
    if (network != nullptr && network[0] == '0') gsm_push_cmd("AT+CLIR=0", 3000);
    return AtRuleResult::HANDLED;
}

namespace {

void publish_sim(bool found, int status) {
    if (!found) return;
    if (status == 1) set_status_key("GSM_SIM", "INSERTED");
    if (status == 0) set_status_key("GSM_SIM", "NOT INSERTED");
}

}  // namespace

AtRuleResult rule_csmins(LineChannel *, char *line) {
    int status = 0;
    // The three SIM rules differ only in where the status stands; here it follows the comma, as in
    // "+CSMINS: 0,1".
    const bool found = at_number_after(line, ',', &status);
    publish_sim(found, status);
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_esims(LineChannel *, char *line) {
    int status = 0;
    // The first blank is the separator: "+ESIMS: 1" gives 1.
    const bool found = at_number_after(line, ' ', &status);
    publish_sim(found, status);
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_tsim(LineChannel *, char *line) {
    int status = 0;
    // Read from a fixed column: "%TSIM 1" has its status at 6, and a shorter line counts as not
    // found.
    const bool found = at_number(at_from(line, TSIM_STATUS_FROM), &status);
    publish_sim(found, status);
    return AtRuleResult::HANDLED;
}
