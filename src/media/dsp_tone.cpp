// Requests on a line's DSP control device: tones and the key detection modes.
#include "media/audio_dev.h"
#include "media/inband_dtmf.h"
#include "platform/device.h"
#include "platform/log.h"

namespace {

// One detection mode request; failures are logged and the caller goes on.
int send_detect_mode(int ctl_fd, uint32_t mode) {
    if (device_ioctl(ctl_fd, DSP_DETECT_MODE_REQUEST, &mode, sizeof mode) == 0) return 0;
    ATA_LOG(1, "SYS ERROR: %m");
    return -1;
}

// The normal mode: keys on the line, with the DSP's own key events when DTMF is not in-band.
uint32_t line_detect_mode() {
    return inband_dtmf() != 0 ? DSP_DETECT_LINE : (DSP_DETECT_LINE | DSP_DETECT_NOT_INBAND);
}

}  // namespace

int gen_tone(AudioDev *record, uint32_t code) {
    if (record == nullptr) return -1;
    ATA_LOG(4, "channel %d gen tone: %x", record->line, code);
    if (device_ioctl(record->ctl_fd, DSP_TONE_REQUEST, &code, sizeof code) == 0) return 0;
    ATA_LOG(1, "SYS ERROR: %m");
    return -1;
}

int dtmf_encode_detect(int ctl_fd, int enable) {
    int result = send_detect_mode(ctl_fd, DSP_DETECT_RESET);
    if (enable != 0) result |= send_detect_mode(ctl_fd, line_detect_mode());
    return result;
}

int dtmf_decode_detect(int ctl_fd, int decode) {
    int result = send_detect_mode(ctl_fd, DSP_DETECT_RESET);
    result |= send_detect_mode(ctl_fd, DSP_DETECT_OFF);
    result |= send_detect_mode(ctl_fd, decode != 0 ? DSP_DETECT_VOIP_SIDE : line_detect_mode());
    return result;
}
