/*
 * Turns the states of a line and of the GSM module into short words for display. A line's idle
 * state is settled first, from its timer and ringing flag; other states are looked up in a table,
 * and one that is not listed is shown by its own name. The texts are constants or the state name
 * itself, so the caller frees nothing.
 */
#include "daemon/state_words.h"

#include <cstring>

#include "channel/call_states.h"
#include "channel/gsm_to_voip_states.h"
#include "channel/voip_to_gsm_states.h"
#include "gsm/gsm_states.h"

namespace {

struct LineWords {
    const char *state;
    const char *words;          // nothing dialled yet
    const char *words_dialled;  // digits collected
};

constexpr LineWords line_words[] = {
    {FXO_DIAL_STATE_NAME, "answered for dialling", "dialling"},
    {FXO_USER_DIALING_STATE_NAME, "dial tone", "dialling"},
    {PSTN_AUTH_STATE_NAME, "password", "password"},
    {VOIP_AUTH_STATE_NAME, "password", "password"},
    {FXO_WAITING_ANSWER_STATE_NAME, "calling", "calling"},
    {FXO_CALLING_STATE_NAME, "connected", "connected"},
    {PREPARE_OUTGOING_CALL_STATE_NAME, "checking the module", "checking the module"},
    {STAR_CMD_STATE_NAME, "star command", "star command"},
};

// The idle state with its "HookDown" timeout running: a prompt is played before the hang-up.
bool announcing(const LineChannel *channel) {
    // Both tests are needed: the timer may run for another event, and the event's name alone does
    // not show that the timer runs.
    return timer_is_running(channel->sm.timer) &&
           std::strcmp(channel->sm.timeout_event, "HookDown") == 0;
}

}  // namespace

const char *line_state_words(const LineChannel *channel) {
    const char *state = channel->sm.state_name;
    if (state == nullptr) return nullptr;
    if (std::strcmp(state, FXO_IDLE_STATE_NAME) == 0) {
        if (announcing(channel)) return "announcing";
        return channel->gsm_ringing != 0 ? "ringing" : "idle";
    }
    for (const LineWords &row : line_words)
        if (std::strcmp(state, row.state) == 0)
            return channel->sm.digits[0] != '\0' ? row.words_dialled : row.words;
    // The digits choose the column: in the user dialling state, "12" gives "dialling" and no
    // digits give "dial tone".
    return state;
}

const char *module_state_words(bool port_open, const char *state, int login, int restarts) {
    if (!port_open || state == nullptr) return "no module";
    if (std::strcmp(state, GSM_INIT_STATE_NAME) == 0)
        return restarts > 0 ? "restarting" : "starting";
    // Above 0 is registered, 0 is not registered, and below 0 is searching.
    if (login > 0) return "registered";
    return login == 0 ? "not registered" : "searching";
}
