/*
 * Drives the detector sample by sample and moves the virtual clock in between, so that timer
 * callbacks happen at a known sample index. The sink functions get only the channel, so they find
 * the run through the static current, which start sets and the destructor clears; one run at a
 * time can therefore record.
 */
#include "dtmf_run.h"

#include "media/alaw.h"
#include "media/dtmf_detector.h"
#include "media/dtmf_timers.h"
#include "platform/event_loop.h"

DtmfRun *DtmfRun::current = nullptr;

namespace {

void record_mute(void *channel, int mute) {
    if (DtmfRun::current != nullptr)
        DtmfRun::current->record(mute != 0 ? DtmfCallKind::MUTE : DtmfCallKind::UNMUTE, -1,
                                 channel);
}

void record_key(void *channel, int code) {
    if (DtmfRun::current != nullptr) DtmfRun::current->record(DtmfCallKind::KEY, code, channel);
}

}  // namespace

DtmfRun::DtmfRun(const void *channel, int gap_ms) : channel_(channel) {
    start(gap_ms);
}

DtmfRun::DtmfRun(int gap_ms) : channel_(nullptr) {
    channel_ = this;
    start(gap_ms);
}

void DtmfRun::start(int gap_ms) {
    current = this;
    dtmf_reset();
    dtmf_set_sink({record_mute, record_key});
    if (channel_ != nullptr) dtmf_timers_init(const_cast<void *>(channel_), gap_ms);
}

DtmfRun::~DtmfRun() {
    dtmf_reset();
    current = nullptr;
}

void DtmfRun::record(DtmfCallKind kind, int code, const void *channel) {
    const uint64_t sample = decoding_ ? next_ : DTMF_SAMPLES_PER_MS * loop_now_ms();
    calls_.push_back({kind, code, sample, channel, dtmf_state().count});
}

std::vector<DtmfCall> DtmfRun::calls_of(DtmfCallKind kind) const {
    std::vector<DtmfCall> found;
    for (const DtmfCall &call : calls_)
        if (call.kind == kind) found.push_back(call);
    return found;
}

void DtmfRun::step_clock() {
    // The clock moves before samples 8, 16 and so on, not before sample 0. Timers due in that
    // millisecond thus run before its first sample is decoded, while decoding_ is still false.
    if (next_ > 0 && next_ % DTMF_SAMPLES_PER_MS == 0) loop_advance(1);
}

void DtmfRun::feed(const AlawSamples &samples) {
    for (const uint8_t code : samples) {
        step_clock();
        // Taken after step_clock, because a timer callback may change the count; the comparison
        // below then sees only what dtmf_decode did.
        const int32_t before = dtmf_state().count;
        decoding_ = true;
        dtmf_decode(const_cast<void *>(channel_), alaw2linear(code));
        decoding_ = false;
        if (dtmf_state().count > before) {
            if (first_counted_ < 0) first_counted_ = static_cast<int64_t>(next_);
            last_counted_ = static_cast<int64_t>(next_);
        }
        ++next_;
    }
}

void DtmfRun::wait(int ms) {
    for (int i = 0; i < ms * DTMF_SAMPLES_PER_MS; ++i) {
        step_clock();
        ++next_;
    }
}

uint64_t sample_after_ms(uint64_t sample, int ms) {
    // The position within the millisecond is dropped: sample 805 lies in millisecond 100, so 60 ms
    // later gives 8 * 160 = 1280, not 1285.
    return DTMF_SAMPLES_PER_MS * (sample / DTMF_SAMPLES_PER_MS + static_cast<uint64_t>(ms));
}
