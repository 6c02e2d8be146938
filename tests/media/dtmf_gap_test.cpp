// DTMF_MIN_T_GAP: the silence after which a key is delivered.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "dtmf_run.h"
#include "media/dtmf_timers.h"
#include "platform/config_store.h"
#include "support/temp_root.h"

namespace {

struct GapCase {
    const char *value;  // null: absent
    int gap_ms;
};

class DtmfGapTest : public ::testing::TestWithParam<GapCase> {
  protected:
    void SetUp() override {
        if (GetParam().value != nullptr) {
            ASSERT_EQ(setsyscfg("DTMF_MIN_T_GAP", GetParam().value), 0);
        }
    }
    TempRoot root;
};

// Read as a decimal number; below 20 gives 20, 100 or more gives 100 (however many digits),
// absent gives 60.
TEST_P(DtmfGapTest, IsReadWithItsLimits) {
    EXPECT_EQ(dtmf_min_t_gap(), GetParam().gap_ms);
}

// The key comes that many ms after the last sample that showed it.
TEST_P(DtmfGapTest, DelaysTheKey) {
    DtmfRun run(dtmf_min_t_gap());
    run.feed(key_tone('7', 100));
    run.wait(300);
    const std::vector<DtmfCall> keys = run.calls_of(DtmfCallKind::KEY);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].code, 7);
    EXPECT_EQ(keys[0].sample,
              sample_after_ms(static_cast<uint64_t>(run.last_counted_sample()), GetParam().gap_ms));
}

INSTANTIATE_TEST_SUITE_P(Values, DtmfGapTest,
                         ::testing::Values(GapCase{"5", 20}, GapCase{"250", 100},
                                           GapCase{nullptr, 60}, GapCase{"19", 20},
                                           GapCase{"20", 20}, GapCase{"45", 45}, GapCase{"99", 99},
                                           GapCase{"100", 100}, GapCase{"-30", 20},
                                           GapCase{"0x50", 20}, GapCase{"not a number", 20},
                                           // Beyond 64 bits: still above or below the limits.
                                           GapCase{"99999999999999999999", 100},
                                           GapCase{"-99999999999999999999", 20}));

}  // namespace
