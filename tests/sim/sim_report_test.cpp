// The end of a run of ata-sim: the daemon's log looked through for sanitizer reports.
#include "sim/sim_report.h"

#include <gtest/gtest.h>

#include "support/temp_root.h"

namespace {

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
