// Test programs run with the log quiet on standard error (threshold 1) unless ATA_TEST_LOG
// names another level; LogCapture sees every line whatever the threshold.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "support/log_capture.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    log_set_threshold(test_log_threshold());
    return RUN_ALL_TESTS();
}
