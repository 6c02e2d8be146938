// Runs the process-wide DTMF detector over A-law samples on the virtual clock and records
// what it delivers.
//
// The clock advances 1 ms every 8 samples, so sample n is decoded at n / 8 ms.  Every call of
// the detector is recorded with the index of the sample at whose time it happens: the sample
// being decoded for a mute asked for by dtmf_decode, else the first sample of the current
// millisecond (8 x the clock) for the timers' calls.  Build it after the TempRoot (on its fresh
// loop).
#pragma once

#include <cstdint>
#include <vector>

#include "dtmf_tones.h"

enum class DtmfCallKind { MUTE, UNMUTE, KEY };

struct DtmfCall {
    DtmfCallKind kind;
    int code;             // the key code for KEY, else -1
    uint64_t sample;      // the index of the sample at whose time it happened
    const void *channel;  // the context the call was made with
    int32_t count;        // the detector's count when the call was made
};

class DtmfRun {
  public:
    // A fresh detector whose sink records here; its timers are made with `channel` and
    // `gap_ms` (limited as DTMF_MIN_T_GAP is).  Without a channel no timers are made.
    DtmfRun(const void *channel, int gap_ms);
    // The same with the run itself as the channel.
    explicit DtmfRun(int gap_ms);
    ~DtmfRun();
    DtmfRun(const DtmfRun &) = delete;
    DtmfRun &operator=(const DtmfRun &) = delete;

    // Decodes each sample in turn with `channel` as the context of dtmf_decode.
    void feed(const AlawSamples &samples);
    // Lets the clock run on for `ms` without samples (the sample index runs on with it).
    void wait(int ms);

    const std::vector<DtmfCall> &calls() const { return calls_; }
    std::vector<DtmfCall> calls_of(DtmfCallKind kind) const;
    // The indices of the first and the last sample that the detector counted for a key (-1
    // if none).
    int64_t first_counted_sample() const { return first_counted_; }
    int64_t last_counted_sample() const { return last_counted_; }
    // The index of the next sample to decode.
    uint64_t next_sample() const { return next_; }

    // The recorder of the sink; public for runs that decode through other paths.
    static DtmfRun *current;
    void record(DtmfCallKind kind, int code, const void *channel);

  private:
    void start(int gap_ms);
    void step_clock();

    const void *channel_;
    std::vector<DtmfCall> calls_;
    uint64_t next_ = 0;
    int64_t first_counted_ = -1;
    int64_t last_counted_ = -1;
    bool decoding_ = false;
};

// The index of the first sample of the millisecond `ms` after the one of `sample`: when a
// timer started while `sample` was decoded with an interval of `ms` fires.
uint64_t sample_after_ms(uint64_t sample, int ms);
