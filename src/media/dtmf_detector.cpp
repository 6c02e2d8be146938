#include "media/dtmf_detector.h"

#include <array>
#include <climits>
#include <cstring>

#include "media/dtmf_keymap.h"
#include "media/dtmf_resonators.h"
#include "media/dtmf_timers.h"

// Per-sample code: no floating point here, which the compiler checks.
#pragma GCC poison float double

namespace {

// The sets that dtmf_decode_alaw resonates before it follows them.
constexpr size_t SETS_PER_RUN = 256;

constexpr DtmfDetector fresh_detector() {
    DtmfDetector detector{};
    detector.mute_interval = DTMF_MUTE_INTERVAL_MS;
    return detector;
}

DtmfDetector detector = fresh_detector();

// Whether each frequency set is a valid key.
constexpr std::array<bool, 256> make_valid_sets() {
    std::array<bool, 256> valid{};
    for (size_t mask = 0; mask < valid.size(); ++mask)
        valid[mask] = dtmf_key_is_valid(dtmf_key_map[mask]);
    return valid;
}
constexpr std::array<bool, 256> valid_set = make_valid_sets();

// Whether the eight sets from `sets` are all `set`.
bool eight_are(const uint8_t *sets, uint32_t set) {
    uint64_t eight;
    std::memcpy(&eight, sets, sizeof eight);
    return eight == set * UINT64_C(0x0101010101010101);
}

// The following of the frequency sets, with the detector's state in registers.  The state goes
// back to the detector (store) before anything outside is called and is read again (load)
// after, since the timers' callbacks change it.
class Follower {
  public:
    explicit Follower(DtmfDetector &d) : d_(d) { load(); }

    void load() {
        cur_ = d_.cur_mask;
        cur_valid_ = valid_set[cur_];
        count_ = d_.count;
        hold_ = d_.hold;
        key_mask_ = d_.key_mask;
        decoded_ = d_.samples_decoded;
    }

    void store() const {
        d_.cur_mask = static_cast<uint8_t>(cur_);
        d_.count = count_;
        d_.hold = hold_;
        d_.key_mask = static_cast<uint8_t>(key_mask_);
        d_.samples_decoded = decoded_;
    }

    // Follows a run of sets at one reading of the clock.  Every counted set restarts the
    // timers: once for the run, made before the 80th asks for the mute and at the end, which
    // nothing between can tell from a restart on each.  `before_acting()` runs before the
    // detector acts.  True when it acted.
    template <typename BeforeActing>
    bool run(void *channel, const uint8_t *sets, size_t n, BeforeActing before_acting) {
        bool counted = false;  // since the timers were last restarted
        bool acted = false;
        const uint64_t first = decoded_;
        size_t i = 0;
        while (i < n) {
            if (n - i >= 8 && eight_are(sets + i, cur_) && count_ready_for_eight()) {
                // Eight times the set followed: nothing if it is no key, else eight counted,
                // none of them the 80th.
                if (cur_valid_) {
                    key_mask_ = cur_;
                    count_ += 8;
                    counted = true;
                }
                i += 8;
                continue;
            }
            const uint32_t mask = sets[i++];
            if (mask == cur_) {
                // The same set as before: counted when it is a valid key.
                if (!cur_valid_) continue;
                key_mask_ = mask;
                if (count_ < INT32_MAX) ++count_;  // a tone of 74 hours must not overflow
                counted = true;
                if (count_ != DTMF_MUTE_AFTER_SAMPLES) continue;
                decoded_ = first + i;
                store();
                before_acting();
                dtmf_restart_timers();
                d_.hold = DTMF_HOLD_SAMPLES;
                if (d_.sink.mg_mute != nullptr) d_.sink.mg_mute(channel, 1);
                load();
                counted = false;
                acted = true;
            } else if (hold_ > 0) {
                // Another set: ignored while `hold` lasts, else followed from now on.
                --hold_;
            } else {
                cur_ = mask;
                cur_valid_ = valid_set[mask];
                if (count_ > 0) --count_;
            }
        }
        decoded_ = first + n;
        if (counted) {
            store();
            before_acting();
            dtmf_restart_timers();
            load();
            acted = true;
        }
        return acted;
    }

  private:
    // Eight more counted samples reach neither the 80th nor the largest count.
    bool count_ready_for_eight() const {
        return count_ < DTMF_MUTE_AFTER_SAMPLES - 8 ||
               (count_ >= DTMF_MUTE_AFTER_SAMPLES && count_ <= INT32_MAX - 8);
    }

    DtmfDetector &d_;
    uint32_t cur_;
    bool cur_valid_;
    int32_t count_;
    int32_t hold_;
    uint32_t key_mask_;
    uint64_t decoded_;
};

void follow_run(void *channel, const uint8_t *sets, size_t n) {
    Follower follower(detector);
    follower.run(channel, sets, n, [] {});
    follower.store();
}

// The virtual clock of a recording, brought forward only when something can see it: before
// the ms in which a timer comes due, and before the detector acts.
class RecordingClock {
  public:
    RecordingClock() : clock_ms_(loop_now_ms()), due_ms_(loop_next_deadline_ms()) {}

    // The clock is to read `ms`; true when timers may have fired on the way.
    bool must_advance(uint64_t ms) const { return ms >= due_ms_; }
    void bring_to(uint64_t ms) {
        if (ms > clock_ms_) loop_advance(ms - clock_ms_);
        clock_ms_ = ms;
        due_ms_ = loop_next_deadline_ms();
    }
    // After the detector acted: its timers may have other deadlines.
    void timers_changed() { due_ms_ = loop_next_deadline_ms(); }

  private:
    uint64_t clock_ms_;
    uint64_t due_ms_;
};

}  // namespace

DtmfDetector &dtmf_state() {
    return detector;
}

void dtmf_reset() {
    detector = fresh_detector();
}

void dtmf_set_sink(const DtmfSink &sink) {
    detector.sink = sink;
}

void dtmf_decode(void *channel, int16_t s) {
    uint8_t set;
    dtmf_resonate_linear(detector, &s, 1, &set);
    follow_run(channel, &set, 1);
}

void dtmf_decode_alaw(void *channel, const uint8_t *codes, size_t n) {
    uint8_t sets[SETS_PER_RUN];
    while (n > 0) {
        const size_t run = n < SETS_PER_RUN ? n : SETS_PER_RUN;
        dtmf_resonate_alaw(detector, codes, run, sets);
        follow_run(channel, sets, run);
        codes += run;
        n -= run;
    }
}

void dtmf_frequencies_alaw(const uint8_t *codes, size_t n, uint8_t *sets) {
    dtmf_resonate_alaw(detector, codes, n, sets);
}

void dtmf_follow_sets(void *channel, const uint8_t *sets, size_t n) {
    follow_run(channel, sets, n);
}

void dtmf_follow_recording(void *channel, const uint8_t *sets, size_t n, uint64_t first_sample) {
    if (n == 0) return;
    Follower follower(detector);
    RecordingClock clock;
    uint64_t sample = first_sample;
    while (n > 0) {
        const uint64_t ms = sample / DTMF_SAMPLES_PER_MS;
        const size_t left_in_ms = DTMF_SAMPLES_PER_MS - sample % DTMF_SAMPLES_PER_MS;
        const size_t run = n < left_in_ms ? n : left_in_ms;
        if (clock.must_advance(ms)) {
            follower.store();
            clock.bring_to(ms);
            follower.load();
        }
        if (follower.run(channel, sets, run, [&clock, ms] { clock.bring_to(ms); }))
            clock.timers_changed();
        sets += run;
        n -= run;
        sample += run;
    }
    follower.store();
    clock.bring_to((sample - 1) / DTMF_SAMPLES_PER_MS);
}
