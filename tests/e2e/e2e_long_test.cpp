// The module vanishing for good and coming back, end to end: the daemon notices a whole
// minute of silence, restarts the module with its power key and registers again.  It takes
// about two minutes of real time, so it runs only when ATA_E2E_LONG=1 is set:
//
//     ATA_E2E_LONG=1 ctest --preset debug -L long
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim_process.h"
#include "support/emulation.h"

namespace {

TEST(EndToEndLong, TheModuleVanishesAndComesBack) {
    const char *wanted = std::getenv("ATA_E2E_LONG");
    if (wanted == nullptr || std::string(wanted) != "1")
        GTEST_SKIP() << "two minutes of real time: set ATA_E2E_LONG=1 to run it";
    if (running_emulated()) GTEST_SKIP() << "the daemon runs as a process of its own";
    SimProcess sim;
    const int status = sim.run(
        "expect registered within 20s\n"
        "gsm silent\n"
        // 60 s without a line, then the restart: "HWF" to the agent
        "expect voip HWF within 75s\n"
        "expect store GSM_STATUS=LOGOUT within 2s\n"
        // the power key pulsed: the module starts again
        "expect gpio \"pin 5 = 1\" within 5s\n"
        "expect gpio \"pin 5 = 0\" within 5s\n"
        // The operator list asked for while the module was away still holds the queue for
        // its 60 s; then the module is set up again.
        "expect voip HWS within 60s\n"
        "expect registered within 10s\n",
        {}, 240);
    EXPECT_EQ(status, 0) << sim.output() << "\n--- ata's log ---\n" << sim.daemon_log();
    EXPECT_NE(sim.output().find("power-key pulse: module restarts"), std::string::npos);
}

}  // namespace
