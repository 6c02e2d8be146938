// The end of a run of ata-sim: how much of a line's audio is sound, and the daemon's log
// looked through for sanitizer reports.
#include "sim/sim_report.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "media/alaw.h"
#include "support/temp_root.h"

namespace {

// The A-law code whose value is nearest to `level`.
uint8_t code_near(int level) {
    uint8_t best = 0;
    for (int code = 0; code < 256; ++code)
        if (std::abs(alaw2linear(static_cast<uint8_t>(code)) - level) <
            std::abs(alaw2linear(best) - level))
            best = static_cast<uint8_t>(code);
    return best;
}

// The sound of a line's audio: the 10 ms blocks with a sample above -42 dB, whatever its
// sign; silence and quiet noise are none of it.
TEST(SimReport, SoundIsTheLoudBlocksOfTheAudio) {
    const uint8_t silence = 0xD5, quiet = code_near(100), loud = code_near(2000);
    std::vector<uint8_t> audio(8000, silence);  // 1 s of silence
    audio.insert(audio.end(), 4000, quiet);     // 0.5 s of noise
    for (int i = 0; i < 4000; ++i)              // 0.5 s of a tone, both signs
        audio.push_back(i % 2 == 0 ? loud : code_near(-2000));
    audio.push_back(loud);  // one sample of a block of its own
    EXPECT_EQ(sound_ms(audio), 510u);
    EXPECT_EQ(sound_ms({}), 0u);
    EXPECT_EQ(sound_ms(std::vector<uint8_t>(8000, quiet)), 0u);
}

// Writes a small log with sanitizer reports among ordinary lines and checks the two functions that
// read it back. sanitizer_findings returns the headline of each report, in file order and without
// the stack frames below it, and last_lines returns the tail of the log whatever it holds.
TEST(SimReport, SanitizerReportsInTheDaemonsLogAreFound) {
    TempRoot root;
    root.write_file("/ata.log",
                    "02:00:00.000 [4] fxo_create(fxo_create.cpp:107): create 0\n"
                    "==123==ERROR: AddressSanitizer: heap-use-after-free on address 0x1\n"
                    "    #0 0x1 in something\n"
                    "src/x.cpp:3:5: runtime error: signed integer overflow\n"
                    "==123==ERROR: LeakSanitizer: detected memory leaks\n"
                    "a log line that mentions a runtime error without the colon\n");
    // The colon decides: "runtime error:" is a finding, while the last log line has the same words
    // without it and is left out.
    EXPECT_EQ(sanitizer_findings(root.path("/ata.log")),
              (std::vector<std::string>{
                  "==123==ERROR: AddressSanitizer: heap-use-after-free on address 0x1",
                  "src/x.cpp:3:5: runtime error: signed integer overflow",
                  "==123==ERROR: LeakSanitizer: detected memory leaks"}));
    // A log that does not exist gives an empty list, the same result as a log without reports.
    EXPECT_TRUE(sanitizer_findings(root.path("/missing.log")).empty());
    EXPECT_EQ(
        last_lines(root.path("/ata.log"), 2),
        (std::vector<std::string>{"==123==ERROR: LeakSanitizer: detected memory leaks",
                                  "a log line that mentions a runtime error without the colon"}));
}

}  // namespace
