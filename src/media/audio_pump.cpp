// The playback pump: every 40 ms, up to 4 frames (40 ms of audio) for each line that plays.
//
// The pump never waits: the audio devices are open non-blocking, and a frame that a device
// cannot take is dropped and counted, with one log line for each burst of dropped frames.  It
// allocates nothing, except when a read-out loads its next digit's prompt.
#include <sys/types.h>

#include "media/audio_dev.h"
#include "media/audio_frame.h"
#include "media/audio_table.h"
#include "platform/device.h"
#include "platform/log.h"

namespace {

constexpr int FRAMES_PER_TICK = 4;

void write_frame(const AudioDev &record, AudioLineStats &stats,
                 const uint8_t (&frame)[DSP_AUDIO_FRAME_SIZE]) {
    const ssize_t written = device_write(record.data_fd, frame, sizeof frame);
    if (written == static_cast<ssize_t>(sizeof frame)) {
        stats.dropping = false;
        return;
    }
    ++stats.dropped;
    if (stats.dropping) return;
    stats.dropping = true;
    if (written < 0)
        ATA_LOG(4, "channel %d audio frames dropped: %m", record.line);
    else
        ATA_LOG(4, "channel %d audio frames dropped: %zd of %zu bytes taken", record.line, written,
                sizeof frame);
}

// Sends the next frames of one record.
void pump_record(AudioDev &record, AudioLineStats &stats) {
    for (int n = 0; n < FRAMES_PER_TICK; ++n) {
        uint8_t frame[DSP_AUDIO_FRAME_SIZE];
        record.timestamp = static_cast<uint16_t>(record.timestamp + DSP_PLAY_FRAME_TIME_STEP);
        build_play_frame(frame, record.data, record.size, record.pos, record.seq, record.timestamp);
        record.seq = static_cast<uint8_t>(record.seq + 1);
        write_frame(record, stats, frame);
        if (record.pos + DSP_PLAY_FRAME_SAMPLES < record.size) {
            record.pos += DSP_PLAY_FRAME_SAMPLES;
            continue;
        }
        // That was the file's last frame: the next digit, the file again, or the end.
        if (load_digit(&record) < 0) {
            dsp_stop_music(&record);
            return;
        }
        record.pos = 0;
        if (record.repeat == 0) {
            record.playing = 0;
            return;
        }
    }
}

}  // namespace

void dsp_play_audio(void *table, void *) {
    AudioTable &lines = table != nullptr ? *static_cast<AudioTable *>(table) : audio_table();
    for (int line = 0; line < AUDIO_MAX_LINES; ++line) {
        AudioDev *record = lines.lines[line];
        if (record == nullptr || record->playing == 0 || record->data_fd < 0) continue;
        pump_record(*record, lines.stats[line]);
    }
}
