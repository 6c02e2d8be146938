#include "media/dsp_audio_input.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/dtmf_detector.h"
#include "media/dtmf_timers.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/log.h"

namespace {

// The detector's one audio device.
struct DtmfInput {
    bool started = false;  // the device was opened once; it is never opened again
    int fd = -1;           // -1 once it is closed after a lasting error
};

DtmfInput input;

// The words of a frame of `length` bytes that were read: as many as byte 2 announces, but no
// more than fit in the frame and than the read delivered.
size_t frame_words(const uint8_t *frame, size_t length) {
    if (length <= DSP_AUDIO_WORDS_OFFSET) return 0;
    const size_t delivered = (length - DSP_AUDIO_WORDS_OFFSET) / 2;
    return std::min(
        {static_cast<size_t>(frame[DSP_AUDIO_WORD_COUNT_OFFSET]), DSP_AUDIO_MAX_WORDS, delivered});
}

// Errors after which every further read fails the same way.
bool error_lasts(int error) {
    return error != EINTR && error != EAGAIN && error != EWOULDBLOCK;
}

// The device is gone: the detector stops reading it.
void stop_input(int fd) {
    unregister_sock(fd);
    device_close(fd);
    if (input.fd == fd) input.fd = -1;
}

}  // namespace

int open_dsp(const char *path) {
    const int fd = device_open(path, O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open device %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    uint32_t codec = DSP_CODEC_OPEN;
    if (device_ioctl(fd, DSP_CODEC_REQUEST, &codec, sizeof codec) < 0) {
        std::fprintf(stderr, "cannot set codec: %s\n", std::strerror(errno));
        device_close(fd);
        return -1;
    }
    return fd;
}

int dtmf_detect_init(void *channel) {
    if (input.started) {
        ATA_LOG(4, "dtmf detector runs for the first channel");
        return 0;
    }
    const int fd = open_dsp(DTMF_AUDIO_DEVICE);
    if (fd < 0) {
        ATA_LOG(4, "cannot open vpdsp1");
        return -1;
    }
    input.started = true;
    input.fd = fd;
    register_sock(fd, 1, channel, dtmf_audio_input);
    dtmf_timers_init(channel, dtmf_min_t_gap());
    return 0;
}

void dtmf_audio_input(void *channel, int events, int fd) {
    uint8_t frame[DSP_AUDIO_FRAME_SIZE] = {};
    const ssize_t got = device_read(fd, frame, sizeof frame);
    if (got < 0 || (got == 0 && (events & LOOP_EV_ERROR) != 0)) {
        const int error = got < 0 ? errno : EIO;
        std::fprintf(stderr, "read dsp error: %s\n", std::strerror(error));
        if (error_lasts(error)) stop_input(fd);
        return;
    }
    if ((events & LOOP_EV_READABLE) == 0) return;
    const size_t words = frame_words(frame, static_cast<size_t>(got));
    // A little-endian word: its low byte comes first in the frame, but its high byte holds the
    // earlier sample.
    uint8_t samples[2 * DSP_AUDIO_MAX_WORDS];
    for (size_t i = 0; i < words; ++i) {
        const uint8_t *word = frame + DSP_AUDIO_WORDS_OFFSET + 2 * i;
        samples[2 * i] = word[1];
        samples[2 * i + 1] = word[0];
    }
    dtmf_decode_alaw(channel, samples, 2 * words);
}

int dtmf_input_fd() {
    return input.fd;
}

void dtmf_input_reset() {
    input = DtmfInput{};
}
