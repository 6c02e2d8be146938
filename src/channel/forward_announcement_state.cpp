// The busy (or not-found) announcement after a failed fixed forward, PSTN_FW_FAIL 1: the GSM
// caller is answered, hears the prompt after 1.5 s and is hung up 3.5 s after the busy
// answer.  The state carries the name "FXO IDLE STATE", because the VoIP side is gone, but a
// table of its own: the GSM call is still up, so nothing may offer it to the VoIP side again
// (the module's ringing reports, a call of the agent) or cancel its end.  Only the end of the
// announcement and the caller's hang-up are bound; both leave the line idle with both sides
// on hook.
#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "gsm/gsm.h"
#include "media/audio_dev.h"

namespace {

constexpr const char *BUSY_PROMPT = "/usr/au/busy";
constexpr const char *NOT_FOUND_PROMPT = "/usr/au/not_found";
constexpr const char *HOOK_DOWN_TIMEOUT_EVENT = "HookDown";

}  // namespace

const EventBinding<FxoChannel> forward_announcement_state[] = {
    {"HookDown", hang_up_after_prompt},
    {"GSMDropCall", fxo_drop_call},
    {nullptr, nullptr},
};

void announce_forward_failure(FxoChannel *channel) {
    const char *prompt = channel->vacant_number != 0 ? NOT_FOUND_PROMPT : BUSY_PROMPT;
    reset_call_state(channel);
    fxo_hook_up(channel, 0);
    emit_event_to_gsm("GSMAnswer", nullptr);
    ivr(&channel->audio, prompt, 0, BUSY_PROMPT_DELAY_MS);
    ata_load_state(channel, FXO_IDLE_STATE_NAME, forward_announcement_state,
                   BUSY_PROMPT_HANG_UP_TIMEOUT, CLEAR_DIGITS, HOOK_DOWN_TIMEOUT_EVENT);
}

int hang_up_after_prompt(FxoChannel *channel, const char *, const char *) {
    gen_tone(&channel->audio, TONE_STOP);
    emit_event_to_gsm("GSMOutCall", nullptr);
    fxo_hook_down(channel);
    enter_idle_state(channel);
    return 0;
}
