// Dialling the GSM caller's collected digits out to the VoIP side.
#include <cstring>

#include "channel/fxo_channel.h"
#include "channel/line_helpers.h"
#include "dialplan/dial_plan_config.h"
#include "dialplan/dial_rewrite.h"
#include "dialplan/digit_map.h"
#include "platform/log.h"

namespace {

// The plan the digits are rewritten with: the loaded digit map before the line's VoIP plan
// when the map is in use, else the VoIP plan alone.
void build_voip_plan(int line, char (&plan)[DIGIT_MAP_SIZE]) {
    char line_plan[DIAL_PLAN_SIZE];
    get_voip_dial_plan(line, line_plan);
    if (use_load_digit_map() == 1) {
        get_digit_map(plan, line_plan);
        return;
    }
    std::memcpy(plan, line_plan, sizeof line_plan);
}

}  // namespace

int fxo_dial_out(FxoChannel *channel, char *digits, size_t size) {
    if (digits == nullptr || digits[0] == '\0') return -1;
    send_call_party_id(channel);
    char plan[DIGIT_MAP_SIZE];
    build_voip_plan(channel->line, plan);
    const int result = dial_plan_matching(digits, size, plan, channel->dial_matched_rule);
    std::memset(channel->dial_matched_rule, 0, sizeof channel->dial_matched_rule);
    channel->dial_exact = 0;
    channel->gsm_ringing = 0;
    ATA_LOG(4, "res=%d fxo dial out%s", result, digits);
    // A star command is never dialled towards the VoIP side.
    if (result >= DIAL_STAR_COMMAND) return 0;
    return send_to_agent(channel, digits);
}
