// Start-up: one channel per configured line, each on hook towards its agent; the fatal
// checks.
#include "daemon/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "channel/call_states.h"
#include "core/coordinator.h"
#include "daemon_scenario.h"
#include "device/gpio.h"
#include "platform/config_store.h"
#include "platform/paths.h"

namespace {

class StartupTest : public DaemonScenario {};

struct LinesCase {
    const char *telport;  // null: absent
    int lines;
};

TEST_F(StartupTest, OneChannelPerConfiguredLineEachOnHookTowardsItsAgent) {
    // TELPORT is read with its base prefix, so "0x2" means two lines. Without the setting four
    // lines are made.
    const LinesCase cases[] = {{"1", 1}, {nullptr, 4}, {"4", 4}, {"8", 8}, {"0x2", 2}, {"0", 0}};
    for (const LinesCase &c : cases) {
        reset_process_state();
        // The root directory and TELPORT go in after the reset and before ata_start(), so each
        // case starts with its own setting.
        set_root_dir(root.dir());
        if (c.telport != nullptr) setsyscfg("TELPORT", c.telport);
        board(SIM_BOARD_LINES);
        ASSERT_EQ(ata_start(), 0) << (c.telport ? c.telport : "absent");
        advance(1);
        // The loop covers the whole board, not just the configured lines, so a channel too many
        // fails as well as one too few.
        for (int line = 0; line < SIM_BOARD_LINES; ++line) {
            const bool made = line < c.lines;
            EXPECT_EQ(get_channel_by_id(line) != nullptr, made) << "line " << line;
            // The first line also carries the GSM module's report that it is not available yet.
            const Texts expected = !made ? Texts{} : line == 0 ? Texts{"hu", "HWF"} : Texts{"hu"};
            EXPECT_EQ(agent_got(line), expected) << "line " << line;
            if (made) {
                EXPECT_STREQ(state(line), FXO_IDLE_STATE_NAME);
            }
        }
        sim.reset();
        unsetsyscfg("TELPORT");
    }
}

TEST_F(StartupTest, NoLineStillStartsWithoutTheInputPoll) {
    setsyscfg("TELPORT", "0");
    start(SIM_BOARD_LINES);
    EXPECT_TRUE(log.contains(4, "no line 0"));
    EXPECT_EQ(gpio_poll_timer(), nullptr);
}

TEST_F(StartupTest, MoreThanEightLinesMakesTheFirstEightWithOneLine) {
    setsyscfg("TELPORT", "12");
    start(SIM_BOARD_LINES);
    for (int line = 0; line < SIM_BOARD_LINES; ++line) EXPECT_NE(channel(line), nullptr);
    int lines_about_it = 0;
    for (const LoggedLine &line : log.lines())
        if (line.message.find("TELPORT") != std::string::npos) ++lines_about_it;
    EXPECT_EQ(lines_about_it, 1);
    EXPECT_TRUE(log.contains(2, "FAILED: setting TELPORT \"12\": above 8; lines 0 to 7 are made"));
}

TEST_F(StartupTest, LineWhoseDspIsMissingIsLeftOutTheOthersAreMade) {
    setsyscfg("TELPORT", "3");
    board(SIM_BOARD_LINES);
    std::filesystem::remove(root.path("/dev/vpdspctl1"));
    ASSERT_EQ(ata_start(), 0);
    advance(1);
    EXPECT_NE(channel(0), nullptr);
    EXPECT_EQ(channel(1), nullptr);
    EXPECT_NE(channel(2), nullptr);
    EXPECT_FALSE(std::filesystem::exists(root.path("/tmp/.ippui1")));
    EXPECT_EQ(agent_got(1), Texts{});
}

TEST_F(StartupTest, WithoutTheGpioDeviceStartUpFails) {
    board(1);
    std::filesystem::remove(root.path("/dev/gpio"));
    EXPECT_EQ(ata_start(), -1);
    EXPECT_TRUE(log.contains(4, "gpio init failed!"));
    // Also seen at the usual levels, with the path it is about.
    EXPECT_TRUE(log.contains(1, "FAILED: the GPIO device " + root.path("/dev/gpio") +
                                    " cannot be opened: the daemon ends"));
    EXPECT_TRUE(log.contains(
        2, "FAILED: device " + root.path("/dev/gpio") + ": No such file or directory"));
    EXPECT_EQ(channel(0), nullptr);
}

TEST_F(StartupTest, AMissingSerialPortIsLoggedWithItsPath) {
    board(1);
    std::filesystem::remove(root.path("/dev/ttyS0"));
    EXPECT_EQ(ata_start(), 0);
    EXPECT_TRUE(log.contains(
        2, "FAILED: device " + root.path("/dev/ttyS0") + ": No such file or directory"));
}

// A setting the daemon would take otherwise than meant is logged when it starts.
TEST_F(StartupTest, BadSettingsAreLoggedAtLevel2) {
    board(1);
    setsyscfg("L1_FW2VOIP_AUTH_MODE", "1");
    setsyscfg("SMS_SERVER", "not.an.ip");
    EXPECT_EQ(ata_start(), 0);
    EXPECT_TRUE(log.contains(2,
                             "FAILED: setting L1_FW2VOIP_AUTH_MODE \"1\": no mode (PASSWD, "
                             "TRUSTLIST or PASSWD_TRUSTLIST); every caller is admitted without a "
                             "check"));
    EXPECT_TRUE(log.contains(2,
                             "FAILED: setting SMS_SERVER \"not.an.ip\": not an IPv4 address; "
                             "the SMS server client does not start"));
}

TEST_F(StartupTest, ControlPipeThatIsNoPipeIsLoggedAndStartUpGoesOn) {
    board(1);
    std::filesystem::remove(root.path("/etc/ipin"));
    // A plain file now takes the pipe's path. The failure is logged at the same level as the GPIO
    // one, but ata_start() still returns 0.
    root.write_file("/etc/ipin", "");
    EXPECT_EQ(ata_start(), 0);
    EXPECT_TRUE(log.contains(4, "create ipin callback fail!"));
    EXPECT_NE(channel(0), nullptr);
}

TEST_F(StartupTest, TheModuleIsPoweredAndRegisteredAndItsLineIsTold) {
    start();
    bring_up_module();
    EXPECT_STREQ(getsyscfg("GSM_STATUS"), "LOGIN");
    sim->agent.registered(0);
    advance(1);
    EXPECT_EQ(channel(0)->login, 1);
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGIN");
}

}  // namespace
