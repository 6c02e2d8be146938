// Dialling the GSM caller's collected digits out to the VoIP side.
#include <cstring>

#include "channel/call_steps.h"
#include "channel/fxo_channel.h"
#include "channel/line_helpers.h"
#include "dialplan/dial_rewrite.h"
#include "platform/log.h"
#include "sms/star_cmd.h"

int fxo_dial_out(FxoChannel *channel, char *digits, size_t size) {
    if (digits == nullptr || digits[0] == '\0') return -1;
    send_call_party_id(channel);
    char plan[DIGIT_MAP_SIZE];
    build_rewrite_plan(channel->line, 1, plan);
    int result = dial_plan_matching(digits, size, plan, channel->dial_matched_rule);
    // The plan marks a star command; whether it is one the gateway performs decides.
    if (result >= DIAL_STAR_COMMAND) result = handle_star_cmd(&channel->audio, digits);
    std::memset(channel->dial_matched_rule, 0, sizeof channel->dial_matched_rule);
    channel->dial_exact = 0;
    channel->gsm_ringing = 0;
    ATA_LOG(4, "res=%d fxo dial out%s", result, digits);
    // A star command performed is never dialled towards the VoIP side.
    if (result >= STAR_CMD_DONE) return 0;
    note_voip_number_dialled(channel, digits);
    return send_to_agent(channel, digits);
}
