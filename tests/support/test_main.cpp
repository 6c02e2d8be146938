// Test programs run with the log quiet on standard error (threshold 1) unless ATA_TEST_LOG
// names another level; LogCapture sees every line whatever the threshold.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/log.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char *level = std::getenv("ATA_TEST_LOG");
    log_set_threshold(level != nullptr ? std::atoi(level) : 1);
    return RUN_ALL_TESTS();
}
