// ata-tool config check: each bad or contradictory value gives its line, a sound store none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands.h"
#include "platform/config_store.h"
#include "support/temp_root.h"
#include "tool_run.h"

namespace {

using Keys = std::vector<std::pair<const char *, const char *>>;

struct BadValue {
    Keys keys;
    const char *line;  // the line printed
};

class ConfigCheckTest : public ::testing::Test {
  protected:
    ToolRun check(const Keys &keys) {
        for (const auto &[key, value] : keys) EXPECT_EQ(setsyscfg(key, value), 0) << key;
        syscfg_close();
        return run_tool(config_command, "config", {"check", "--root", root.dir()});
    }
    void clear(const Keys &keys) {
        for (const auto &[key, value] : keys) unsetsyscfg(key);
    }

    TempRoot root;
};

TEST_F(ConfigCheckTest, EachBadValueGivesItsLine) {
    const BadValue cases[] = {
        {{{"TELPORT", "abc"}}, "TELPORT \"abc\": not a number; no line is made"},
        {{{"TELPORT", "3x"}}, "TELPORT \"3x\": not a number; taken as 3"},
        {{{"TELPORT", "12"}}, "TELPORT \"12\": above 8; lines 0 to 7 are made"},
        {{{"L1_FW2VOIP_AUTH_MODE", "1"}},
         "L1_FW2VOIP_AUTH_MODE \"1\": no mode (PASSWD, TRUSTLIST or PASSWD_TRUSTLIST); every "
         "caller is admitted without a check"},
        {{{"L2_FW2PSTN_AUTH_MODE", "PASSWD"}},
         "L2_FW2PSTN_AUTH_MODE \"PASSWD\": L2_FW_TO_PSTN_PASSWD is not set; every caller is "
         "admitted without a check"},
        {{{"L1_FW2VOIP_AUTH_MODE", "PASSWD_TRUSTLIST"}},
         "L1_FW2VOIP_AUTH_MODE \"PASSWD_TRUSTLIST\": L1_FW_TO_VOIP_PASSWD is not set; callers "
         "not on the trusted list are refused"},
        {{{"L1_PSTN_TRUST_NUM_3", "+49 30 123"}},
         "L1_PSTN_TRUST_NUM_3 \"+49 30 123\": not a number; no caller's number equals it"},
        {{{"L8_VOIP_TRUST_NUM_15", "ann"}},
         "L8_VOIP_TRUST_NUM_15 \"ann\": not a number; no caller's number equals it"},
        {{{"L1_FW_NUM_TO_PSTN", "555-0100"}},
         "L1_FW_NUM_TO_PSTN \"555-0100\": a number the module cannot dial; a VoIP call that "
         "would dial it is ended"},
        {{{"L1_V_DIGIT_MAP", "8xxx|9[12xx|"}},
         "L1_V_DIGIT_MAP \"8xxx|9[12xx|\": a class holds a character that no key dials at "
         "character 10; the plan is matched as it stands"},
        {{{"L1_P_DIGIT_MAP", "0049:-0049+0||1"}},
         "L1_P_DIGIT_MAP \"0049:-0049+0||1\": an empty rule at character 14; the plan is "
         "matched as it stands"},
        {{{"SMS_PORT", "70000"}},
         "SMS_PORT \"70000\": not a port (1 to 65535); the SMS server client does not start"},
        {{{"SMS_SERVER", "not.an.ip"}},
         "SMS_SERVER \"not.an.ip\": not an IPv4 address; the SMS server client does not start"},
        {{{"SMS_SENDER", "1"},
          {"SMS_SERVER", "192.0.2.7"},
          {"SMS_PORT", "9000"},
          {"SMS_CLI_PASSWD", "secret"}},
         "SMS_SENDER \"1\": SMS_CLI_ID is not set; the SMS server client does not start"},
        {{{"GROUP_MODE", "server"}},
         "GROUP_MODE \"server\": no group mode (SVR or CLI); group mode is off"},
        {{{"GROUP_MODE", "CLI"}, {"GSM_NUMBER", "5550100"}, {"GROUP_SVR", "192.0.2"}},
         "GROUP_SVR \"192.0.2\": not an address (A.B.C.D or A.B.C.D:PORT); the group client "
         "has no server"},
        {{{"GROUP_MODE", "CLI"}},
         "GROUP_MODE \"CLI\": GSM_NUMBER is not set; no group client is made"},
        {{{"AUTO_REBOOT", "1"}, {"REBOOT_TIME", "25:00"}},
         "REBOOT_TIME \"25:00\": the hour is not 0 to 23; the restart comes at hour 4"},
        {{{"AUTO_REBOOT", "1"}, {"REBOOT_TIME", "30"}},
         "REBOOT_TIME \"30\": under 60 minutes; the restart comes every 60 minutes"},
        {{{"AUTO_REBOOT", "1"}, {"REBOOT_TIME", "daily"}},
         "REBOOT_TIME \"daily\": neither H:M nor a number of minutes; the restart comes every "
         "60 minutes"},
        {{{"TELPORT", "a\nb"}}, "TELPORT \"a\\x0ab\": not a number; no line is made"},
    };
    for (const BadValue &c : cases) {
        SCOPED_TRACE(c.line);
        const ToolRun run = check(c.keys);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, std::string(c.line) + "\n");
        clear(c.keys);
    }
}

TEST_F(ConfigCheckTest, SoundValuesGiveNoLine) {
    const ToolRun run = check({{"TELPORT", "0x4"},
                               {"L1_FW2VOIP_AUTH_MODE", "PASSWD"},
                               {"L1_FW_TO_VOIP_PASSWD", "1234"},
                               {"L1_PSTN_TRUST_NUM_1", "+4930123"},
                               {"L1_FW_NUM_TO_PSTN", "*100#"},
                               {"L1_V_DIGIT_MAP", "8xxx|[1-5]xx.T|0049:-0049+0|"},
                               {"SMS_SENDER", "0"},
                               {"SMS_PORT", "9000"},
                               {"GROUP_MODE", "SVR"},
                               {"AUTO_REBOOT", "1"},
                               {"REBOOT_TIME", "03:30"}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "");
}

TEST_F(ConfigCheckTest, TheDigitMapFileInUseIsCheckedLineByLine) {
    root.write_file("/tmp/digit_map", "0049, 7\n8xxx|\n01, -2\n");
    const ToolRun run = check({{"USE_LOADED_DIGIT_MAP", "1"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "/tmp/digit_map line 3 \"01, -2\": a count that is no number from 0 to 2147483647 "
              "ends the map; the map ends before this line\n");
    EXPECT_EQ(check({{"USE_LOADED_DIGIT_MAP", "0"}}).status, 0) << "a map not in use";
}

TEST_F(ConfigCheckTest, Usage) {
    EXPECT_EQ(run_tool(config_command, "config", {}).status, 2);
    EXPECT_EQ(run_tool(config_command, "config", {"lint"}).status, 2);
    EXPECT_EQ(run_tool(config_command, "config", {"check", "--root"}).status, 2);
    EXPECT_EQ(run_tool(config_command, "config", {"check", "--help"}).status, 0);
}

}  // namespace
