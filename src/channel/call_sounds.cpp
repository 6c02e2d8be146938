// What the VoIP side asks the GSM caller to hear: dial tone, ring-back, music, silence.
#include "channel/call_states.h"
#include "media/audio_dev.h"

namespace {

constexpr const char *MUSIC_PROMPT = "/usr/au/music";

}  // namespace

int voip_stop_sounds(FxoChannel *channel, const char *, const char *) {
    gen_tone(&channel->audio, TONE_OFF);
    dsp_stop_music(&channel->audio);
    return 0;
}

int voip_ringback(FxoChannel *channel, const char *, const char *) {
    gen_tone(&channel->audio, TONE_RINGBACK);
    return 0;
}

int voip_dial_tone(FxoChannel *channel, const char *, const char *) {
    gen_tone(&channel->audio, TONE_DIAL);
    return 0;
}

int voip_music(FxoChannel *channel, const char *, const char *) {
    ivr(&channel->audio, MUSIC_PROMPT, 1, MUSIC_DELAY_MS);
    return 0;
}
