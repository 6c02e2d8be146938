/*
 * Holds the table that the pump walks and switches its interval timer on and off. audio_dev_init
 * has to come before register_audio, since it empties the table. Playbacks share the one timer.
 */
#include "media/audio_table.h"

#include "media/dsp_audio_input.h"
#include "media/dtmf_detector.h"
#include "platform/event_loop.h"
#include "platform/log.h"

namespace {

constexpr uint64_t PUMP_PERIOD_MS = 40;

AudioTable table;

}  // namespace

AudioTable &audio_table() {
    return table;
}

void audio_dev_init() {
    table = AudioTable{};
    register_itimer(&table, dsp_play_audio, nullptr);
}

void register_audio(AudioDev *record, int line) {
    if (record == nullptr || line < 0 || line >= AUDIO_MAX_LINES) {
        ATA_LOG(2, "FAILED: no audio record for line %d", line);
        return;
    }
    // Only the pointer is kept, so the record must stay valid while it is in the table.
    table.lines[line] = record;
    table.stats[line] = AudioLineStats{};
    record->line = line;
    record->data_fd = -1;
    if (record->ivr_timer == nullptr)
        record->ivr_timer = create_timer(IVR_DEFAULT_DELAY_MS, record, play_ivr);
}

void audio_itimer_start() {
    // A second line starting to play must not restart the timer, which would shift the ticks of
    // lines already playing.
    if (table.itimer_running != 0) return;
    table.itimer_running = 1;
    start_itimer(PUMP_PERIOD_MS, PUMP_PERIOD_MS);
}

void audio_itimer_stop_when_idle() {
    for (const AudioDev *record : table.lines)
        if (record != nullptr && record->playing != 0) return;
    table.itimer_running = 0;
    stop_itimer();
}

uint64_t audio_dropped_frames(int line) {
    if (line < 0 || line >= AUDIO_MAX_LINES) return 0;
    return table.stats[line].dropped;
}

void audio_reset_for_tests() {
    table = AudioTable{};
    dtmf_input_reset();
    dtmf_reset();
}
