// The detector on generated tones: which keys it delivers, and when it mutes, unmutes and
// delivers on the virtual clock.
#include "media/dtmf_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dtmf_run.h"
#include "media/dtmf_keymap.h"
#include "media/dtmf_timers.h"
#include "platform/event_loop.h"
#include "support/temp_root.h"

namespace {

constexpr int TONE_MS = 100;
constexpr int TONE_END_SAMPLE = TONE_MS * TEST_SAMPLES_PER_MS - 1;
constexpr int GAP_MS = 60;
// Long enough for every timer of a key to be out, the key sequence's included.
constexpr int SETTLE_MS = 800;

class DtmfDetectorTest : public ::testing::Test {
  protected:
    TempRoot root;
};

struct KeyCase {
    char key;
    int code;
};

constexpr KeyCase keypad[] = {
    {'1', 1}, {'2', 2}, {'3', 3}, {'A', 17}, {'4', 4},  {'5', 5}, {'6', 6},  {'B', 18},
    {'7', 7}, {'8', 8}, {'9', 9}, {'C', 19}, {'*', 10}, {'0', 0}, {'#', 11}, {'D', 20},
};

// A key of 100 ms: muted once 80 samples were counted for it, unmuted 40 ms and delivered
// DTMF_MIN_T_GAP ms after the last sample that showed it, each once, in that order.
TEST_F(DtmfDetectorTest, DeliversEachKeyOf100msWithItsCode) {
    for (const KeyCase &c : keypad) {
        SCOPED_TRACE(std::string("key ") + c.key);
        loop_use_virtual_clock();
        DtmfRun run(GAP_MS);
        run.feed(key_tone(c.key, TONE_MS));
        run.wait(SETTLE_MS);

        const int64_t first = run.first_counted_sample();
        const int64_t last = run.last_counted_sample();
        ASSERT_GE(first, 0);
        // The key shows until the tone ends, and rings on for less than 20 ms.
        EXPECT_GE(last, TONE_END_SAMPLE);
        EXPECT_LT(last, TONE_END_SAMPLE + 20 * TEST_SAMPLES_PER_MS);
        const auto last_sample = static_cast<uint64_t>(last);

        const std::vector<DtmfCall> &calls = run.calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].kind, DtmfCallKind::MUTE);
        EXPECT_EQ(calls[0].count, DTMF_MUTE_AFTER_SAMPLES);
        EXPECT_EQ(calls[0].sample, static_cast<uint64_t>(first + DTMF_MUTE_AFTER_SAMPLES - 1));
        EXPECT_EQ(calls[1].kind, DtmfCallKind::UNMUTE);
        EXPECT_EQ(calls[1].sample, sample_after_ms(last_sample, DTMF_MUTE_INTERVAL_MS));
        EXPECT_EQ(calls[2].kind, DtmfCallKind::KEY);
        EXPECT_EQ(calls[2].code, c.code);
        EXPECT_EQ(calls[2].sample, sample_after_ms(last_sample, GAP_MS));
        for (const DtmfCall &call : calls) EXPECT_EQ(call.channel, &run);
    }
}

// A tone of 30 ms is counted for less than 320 samples: it may mute, but is never delivered,
// and the mute ends.
TEST_F(DtmfDetectorTest, ATone30msLongIsNotDelivered) {
    for (const KeyCase &c : keypad) {
        SCOPED_TRACE(std::string("key ") + c.key);
        loop_use_virtual_clock();
        DtmfRun run(GAP_MS);
        run.feed(key_tone(c.key, 30));
        run.wait(SETTLE_MS);
        EXPECT_TRUE(run.calls_of(DtmfCallKind::KEY).empty());
        ASSERT_FALSE(run.calls().empty());
        EXPECT_EQ(run.calls().back().kind, DtmfCallKind::UNMUTE);
        EXPECT_EQ(dtmf_state().count, 0);
    }
}

// The loudest tones A-law carries (two sines of 16000 each) are still found.
TEST_F(DtmfDetectorTest, DeliversAFullScaleKey) {
    DtmfRun run(GAP_MS);
    run.feed(key_tone('5', TONE_MS, 16000.0));
    run.wait(SETTLE_MS);
    const std::vector<DtmfCall> keys = run.calls_of(DtmfCallKind::KEY);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].code, 5);
}

struct QuietCase {
    const char *name;
    AlawSamples signal;
};

// Silence, single frequencies and sets that are no key start no timer, ask for no mute and
// deliver nothing.
TEST_F(DtmfDetectorTest, SignalsWithoutAKeyGiveNothing) {
    const QuietCase cases[] = {
        {"silence", silence(1000)},
        {"697 Hz", tone({697}, 200)},
        {"941 Hz", tone({941}, 200)},
        {"1209 Hz", tone({1209}, 200)},
        {"1633 Hz", tone({1633}, 200)},
        {"1000 Hz", tone({1000}, 200)},
        {"two low frequencies", tone({697, 770}, 200)},
        {"two high frequencies", tone({1209, 1336}, 200)},
        {"three frequencies", tone({697, 770, 1209}, 200)},
        {"a key too quiet to count", key_tone('5', 200, 500.0)},
    };
    for (const QuietCase &c : cases) {
        SCOPED_TRACE(c.name);
        loop_use_virtual_clock();
        DtmfRun run(GAP_MS);
        run.feed(c.signal);
        EXPECT_FALSE(timer_is_running(dtmf_state().emit_timer));
        EXPECT_FALSE(timer_is_running(dtmf_state().unmute_timer));
        run.wait(SETTLE_MS);
        EXPECT_TRUE(run.calls().empty());
        EXPECT_EQ(run.last_counted_sample(), -1);
    }
}

// Once a key was delivered the mute lasts 100 ms after each tone, until 600 ms passed after
// the last delivered key; each key restarts those 600 ms.
//   tone 1 at 0 ms, delivered near 170 ms: the mute interval becomes 100;
//   tone 2 at 300 ms, delivered near 470 ms: the 600 ms start again;
//   tone 3 at 800 ms, more than 600 ms after key 1 but not after key 2: still 100;
//   tone 4 at 1700 ms, more than 600 ms after key 3: 40 again.
TEST_F(DtmfDetectorTest, KeysWithin600msUseTheLongerMuteInterval) {
    struct Step {
        char key;
        int silence_after_ms;
        int mute_interval_ms;
    };
    const Step steps[] = {{'1', 200, 40}, {'2', 400, 100}, {'3', 800, 100}, {'4', 300, 40}};
    DtmfRun run(GAP_MS);
    std::vector<uint64_t> last_samples;
    for (const Step &step : steps) {
        run.feed(key_tone(step.key, TONE_MS));
        run.feed(silence(step.silence_after_ms));
        last_samples.push_back(static_cast<uint64_t>(run.last_counted_sample()));
    }
    run.wait(SETTLE_MS);

    const std::vector<DtmfCall> unmutes = run.calls_of(DtmfCallKind::UNMUTE);
    const std::vector<DtmfCall> keys = run.calls_of(DtmfCallKind::KEY);
    ASSERT_EQ(run.calls_of(DtmfCallKind::MUTE).size(), 4u);
    ASSERT_EQ(unmutes.size(), 4u);
    ASSERT_EQ(keys.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(std::string("key ") + steps[i].key);
        EXPECT_EQ(keys[i].code, steps[i].key - '0');
        EXPECT_EQ(keys[i].sample, sample_after_ms(last_samples[i], GAP_MS));
        EXPECT_EQ(unmutes[i].sample, sample_after_ms(last_samples[i], steps[i].mute_interval_ms));
    }
    EXPECT_EQ(dtmf_state().mute_interval, DTMF_MUTE_INTERVAL_MS);
}

struct EmitCase {
    int32_t count;
    bool delivered;
};

// A finished key is delivered when more than 320 samples were counted for it; either way the
// detector starts over.
TEST_F(DtmfDetectorTest, DeliversAKeyCountedForMoreThan320Samples) {
    const uint8_t key_2 = (1u << 0) | (1u << 5);  // 697 Hz and 1336 Hz
    for (const EmitCase c : {EmitCase{320, false}, EmitCase{321, true}}) {
        SCOPED_TRACE(c.count);
        loop_use_virtual_clock();
        DtmfRun run(GAP_MS);
        DtmfDetector &d = dtmf_state();
        d.count = c.count;
        d.key_mask = key_2;
        d.cur_mask = key_2;
        d.hold = 17;
        start_timer(d.emit_timer, -1);
        dtmf_emit(&run);

        EXPECT_FALSE(timer_is_running(d.emit_timer));
        ASSERT_EQ(run.calls().size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(run.calls()[0].code, 2);
        }
        EXPECT_EQ(d.mute_interval,
                  c.delivered ? DTMF_SEQUENCE_MUTE_INTERVAL_MS : DTMF_MUTE_INTERVAL_MS);
        EXPECT_EQ(timer_is_running(d.continuous_timer), c.delivered);
        EXPECT_EQ(d.count, 0);
        EXPECT_EQ(d.key_mask, 0);
        EXPECT_EQ(d.cur_mask, 0);
        EXPECT_EQ(d.hold, 0);
    }
}

// The end of the mute lets 160 changed samples pass and the sequence's end restores 40 ms;
// each callback stops its own timer.
TEST_F(DtmfDetectorTest, UnmuteAndSequenceEndStopTheirTimers) {
    DtmfRun run(GAP_MS);
    DtmfDetector &d = dtmf_state();
    start_timer(d.unmute_timer, -1);
    dtmf_unmute(&run);
    EXPECT_FALSE(timer_is_running(d.unmute_timer));
    EXPECT_EQ(d.hold, DTMF_HOLD_SAMPLES);
    ASSERT_EQ(run.calls().size(), 1u);
    EXPECT_EQ(run.calls()[0].kind, DtmfCallKind::UNMUTE);

    d.mute_interval = DTMF_SEQUENCE_MUTE_INTERVAL_MS;
    start_timer(d.continuous_timer, -1);
    continous_keys(&run);
    EXPECT_FALSE(timer_is_running(d.continuous_timer));
    EXPECT_EQ(d.mute_interval, DTMF_MUTE_INTERVAL_MS);
}

// The key map: the 16 pairs of one low and one high frequency are the keypad, the empty set
// is no key, every other set is '?'; key codes as the channel takes them.
TEST(DtmfKeyMap, HoldsTheKeypadAndNothingElse) {
    int keys = 0;
    for (int mask = 0; mask < 256; ++mask) {
        const char key = dtmf_key_map[static_cast<size_t>(mask)];
        const int low = mask & 0x0F;
        const int high = mask >> 4;
        const bool pair =
            low != 0 && (low & (low - 1)) == 0 && high != 0 && (high & (high - 1)) == 0;
        if (mask == 0) {
            EXPECT_EQ(key, DTMF_NO_KEY);
        } else if (!pair) {
            EXPECT_EQ(key, DTMF_BAD_KEY) << mask;
        }
        EXPECT_EQ(dtmf_key_is_valid(key), pair) << mask;
        keys += pair ? 1 : 0;
    }
    EXPECT_EQ(keys, 16);
    EXPECT_EQ(dtmf_key_map[(1u << 3) | (1u << 4)], '*');
    EXPECT_EQ(dtmf_key_map[(1u << 2) | (1u << 6)], '9');
    EXPECT_EQ(dtmf_key_map[(1u << 1) | (1u << 7)], 'B');
    for (const KeyCase &c : keypad) EXPECT_EQ(keycode_conver(c.key), c.code) << c.key;
}

}  // namespace
