// Starting and stopping a line's playback: prompts, music and the digit read-out.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/audio_dev.h"
#include "media/audio_table.h"
#include "platform/device.h"
#include "platform/log.h"

namespace {

constexpr const char *AUDIO_DEVICE_FORMAT = "/dev/vpdsp%d";
// Passed to start_timer for the prompt timer. A scheduled prompt still starts once, because
// play_ivr stops the timer through ivr_now.
constexpr int REPEATING = -1;

// Opens the line's audio device and sets the A-law codec.  Non-blocking: a device that cannot
// take a frame makes the pump drop it instead of holding up the loop.  The descriptor, or -1.
int open_audio_device(int line) {
    char path[32];
    std::snprintf(path, sizeof path, AUDIO_DEVICE_FORMAT, line);
    const int fd = device_open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    uint32_t codec = DSP_CODEC_OPEN;
    if (device_ioctl(fd, DSP_CODEC_REQUEST, &codec, sizeof codec) < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        // Closed here because the caller gets only -1 and has no descriptor to release.
        device_close(fd);
        return -1;
    }
    return fd;
}

void release_data(AudioDev *record) {
    std::free(record->data);
    record->data = nullptr;
    record->size = 0;
    record->pos = 0;
}

// The record's language as a terminated text.
void record_language(const AudioDev *record, char (&out)[AUDIO_LANG_SIZE]) {
    // The whole array is copied and its last byte overwritten, so an unterminated language is cut
    // to 63 characters.
    std::memcpy(out, record->lang, sizeof out);
    out[sizeof out - 1] = '\0';
}

}  // namespace

int dsp_play_music(AudioDev *record, uint8_t *data, int size, int repeat) {
    if (record == nullptr) {
        std::free(data);
        return -1;
    }
    if (data == record->data) record->data = nullptr;  // not released by the stop below
    // Clears the previous playback first; otherwise its descriptor and buffer would be lost when
    // the fields are overwritten below.
    dsp_stop_music(record);
    const int fd = open_audio_device(record->line);
    if (fd < 0) {
        std::free(data);
        return -1;
    }
    record->data_fd = fd;
    record->data = data;
    // Null data or a negative size becomes 0, which the pump plays as silence.
    record->size = data != nullptr && size > 0 ? size : 0;
    record->pos = 0;
    record->playing = 1;
    record->digit_mode = 0;
    record->repeat = repeat != 0 ? 1 : 0;
    audio_itimer_start();
    return 0;
}

int dsp_play_digit(AudioDev *record, const char *text) {
    if (record == nullptr) return -1;
    dsp_stop_music(record);
    gen_tone(record, TONE_OFF);
    const int fd = open_audio_device(record->line);
    if (fd < 0) return -1;
    record->data_fd = fd;
    record->playing = 1;
    // The pump ends a playback whose repeat is 0 after one file; 1 lets it go on to the next
    // digit. The read-out ends when load_digit returns -1.
    record->repeat = 1;
    record->digit_mode = 1;
    record->digit_pos = 0;
    audio_itimer_start();
    std::snprintf(record->digits, sizeof record->digits, "%s", text != nullptr ? text : "");
    // The first digit is loaded here and the later ones by the pump. On failure the stop closes
    // the device opened above.
    if (load_digit(record) < 0) {
        ATA_LOG(4, "load digit failed!");
        dsp_stop_music(record);
        return -1;
    }
    return 0;
}

int load_digit(AudioDev *record) {
    // The pump calls this at the end of every file, so plain prompts and music must pass through
    // with their data untouched.
    if (record == nullptr || record->digit_mode == 0) return 0;
    release_data(record);
    const bool in_text = record->digit_pos >= 0 && record->digit_pos < AUDIO_TEXT_SIZE;
    const char character = in_text ? record->digits[record->digit_pos] : '\0';
    if (character != '\0') ATA_LOG(4, "%c", character);
    // For "12" the calls load 1, then 2, leaving digit_pos at 2; the third meets the terminator,
    // finds no prompt and returns -1.
    if (in_text) ++record->digit_pos;
    const char *name = get_file(character);
    if (name == nullptr) return -1;
    char lang[AUDIO_LANG_SIZE];
    record_language(record, lang);
    const int size = load_file(name, &record->data, lang);
    if (size < 0) {
        ATA_LOG(4, "load file %s failed!", name);
        return -1;
    }
    record->size = size;
    record->pos = 0;
    return 0;
}

int dsp_stop_music(AudioDev *record) {
    if (record == nullptr) return 0;
    if (record->ivr_timer != nullptr) stop_timer(record->ivr_timer);
    // A playback that ran out without repeat has playing 0 but still holds its device and buffer,
    // so the descriptor decides whether there is anything to release.
    if (record->data_fd == -1) return 0;
    ATA_LOG(4, "!!!!!!!!!!!stop music fd=%d!!!!!!!!!!!!!!!", record->data_fd);
    // Must be cleared before the idle check, which would otherwise count this record as playing
    // and keep the interval timer running.
    record->playing = 0;
    record->digit_mode = 0;
    audio_itimer_stop_when_idle();
    uint32_t codec = DSP_CODEC_CLOSE;
    if (device_ioctl(record->data_fd, DSP_CODEC_REQUEST, &codec, sizeof codec) < 0)
        ATA_LOG(1, "SYS ERROR: %m");
    device_close(record->data_fd);
    record->data_fd = -1;
    release_data(record);
    // Ends any burst of drops, so that the next playback logs its first dropped frame; the dropped
    // count stays.
    if (record->line >= 0 && record->line < AUDIO_MAX_LINES)
        audio_table().stats[record->line].dropping = false;
    return 0;
}

void ivr(AudioDev *record, const char *name, int repeat, int delay_ms) {
    if (record == nullptr) return;
    std::snprintf(record->ivr_path, sizeof record->ivr_path, "%s", name != nullptr ? name : "");
    record->ivr_repeat = repeat;
    if (record->ivr_timer == nullptr) {
        ATA_LOG(2, "FAILED: channel %d has no prompt timer", record->line);
        return;
    }
    // Stopping and restarting makes the delay count from the latest call.
    stop_timer(record->ivr_timer);
    set_timer_interval(record->ivr_timer,
                       static_cast<uint64_t>(delay_ms < 0 ? IVR_DEFAULT_DELAY_MS : delay_ms));
    start_timer(record->ivr_timer, REPEATING);
}

void play_ivr(void *context) {
    auto *record = static_cast<AudioDev *>(context);
    // The path is cleared only afterwards, since ivr_now reads the name straight from ivr_path.
    ivr_now(record, record->ivr_path, record->ivr_repeat);
    record->ivr_path[0] = '\0';
    record->ivr_repeat = 0;
}

void ivr_now(AudioDev *record, const char *name, int repeat) {
    if (record == nullptr) return;
    if (record->ivr_timer != nullptr) stop_timer(record->ivr_timer);
    // Stopped before loading, so a missing file leaves the line silent rather than playing the old
    // prompt.
    dsp_stop_music(record);
    uint8_t *bytes = nullptr;
    const int size = load_file(name, &bytes, nullptr);
    if (size < 0) {
        ATA_LOG(4, "load file %s failed!", name != nullptr ? name : "");
        return;
    }
    // The buffer now belongs to the record, which frees it even on failure, so it must not be
    // freed here.
    dsp_play_music(record, bytes, size, repeat);
}
