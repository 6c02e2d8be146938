// The control lines.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "channel/fxo_record.h"
#include "core/coordinator.h"
#include "device/auto_reboot.h"
#include "gsm/gsm.h"
#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/log_burst.h"
#include "platform/log_text.h"
#include "platform/status_keys.h"
#include "voip/control_pipe.h"
#include "voip/line_led.h"
#include "voip/voip_state.h"

namespace {

// The line indices the control lines visit: TELPORT (base 0), all registry slots when absent;
// never more than the registry holds.
int lines_to_visit() {
    // The range given here accepts far more than the registry holds, so the cut on the next line
    // is what keeps the loops below on valid ids. With a count of zero neither loop runs.
    const int64_t lines = config_number("TELPORT", 0, 0, INT32_MAX, MAX_CHANNELS);
    return lines > MAX_CHANNELS ? MAX_CHANNELS : static_cast<int>(lines);
}

void network_down() {
    set_watchdog_state("100");
    const int lines = lines_to_visit();
    for (int index = 0; index < lines; ++index) {
        LineChannel *channel = get_channel_by_id(index);
        if (channel == nullptr) continue;
        ata_emit_event(&channel->sm, "UNPLUG", nullptr);
        channel->login = 0;
        if (LedIndicator *led = led_of(channel)) led_show_logged_out(led);
        char key[32];
        std::snprintf(key, sizeof key, "STATUS_LINE%d", index);
        set_status_key(key, "DOWN");
    }
}

// Sends only the event. The login flag, LED and status key that network_down changed are not
// restored here.
void cable_back() {
    set_watchdog_state("100");
    const int lines = lines_to_visit();
    for (int index = 0; index < lines; ++index) {
        LineChannel *channel = get_channel_by_id(index);
        if (channel != nullptr) ata_emit_event(&channel->sm, "PLUG", nullptr);
    }
}

void log_states() {
    if (const LineChannel *channel = get_channel_by_id(0))
        ATA_LOG(4, "ata state=%s", channel->sm.state_name != nullptr ? channel->sm.state_name : "");
    if (const char *state = gsm_state_name()) ATA_LOG(4, "gsm state=%s", state);
}

// A line shorter than the prefix differs at its terminator, so nothing past its end is read.
bool begins_with(const char *line, const char *prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

void push_at_line(const char *line) {
    gsm_push_cmd_kind(AtKind::CONTROL, line, CONTROL_AT_INTERVAL_MS);
}

void enable_gsm_debug(const char *) {
    gsm_set_debug(1);
}

void run_network_down(const char *) {
    network_down();
}

void run_cable_back(const char *) {
    cable_back();
}

void run_log_states(const char *) {
    log_states();
}

using ControlAction = void (*)(const char *line);

// What a control line does; null for a line that is none of the commands.
ControlAction action_of(const char *line) {
    if (begins_with(line, "NETDOWN") || begins_with(line, "UNPLUG")) return run_network_down;
    if (begins_with(line, "PLUG")) return run_cable_back;
    if (strncasecmp(line, "AT", 2) == 0) return push_at_line;
    if (std::strcmp(line, "GSM_DEBUG") == 0) return enable_gsm_debug;
    if (std::strcmp(line, "STATE") == 0) return run_log_states;
    return nullptr;
}

}  // namespace

void process_ipin_info(const char *line) {
    const ControlAction action = action_of(line);
    if (action == nullptr) {
        // Ignored; a burst of the same line is logged once.
        if (log_burst_first(voip_state().unknown_control_burst, line, std::strlen(line), 4,
                            "control line"))
            ATA_LOG(4, "%s", log_text(line).text);
        return;
    }
    ATA_LOG(4, "%s", log_text(line).text);
    action(line);
}
