// ata-tool dialplan, run in-process against a temporary root.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "dialplan/digit_map.h"
#include "platform/config_store.h"
#include "platform/paths.h"
#include "support/temp_root.h"
#include "tool_run.h"

namespace {

// Runs the command inside the test process, so root, store and digit map are shared with the test:
// it can prepare them before the run and look at them after it.
ToolRun run_dialplan(std::vector<std::string> args) {
    return run_tool(dialplan_command, "dialplan", std::move(args));
}

// Goes by the length of `results`, not of `digits`, so keys that were never fed give no line.
// "*123" with "001" gives three lines, for "*" (0), "*1" (0) and "*12" (1).
std::string key_lines(const std::string &digits, const std::string &results) {
    std::string lines;
    for (size_t i = 0; i < results.size(); ++i)
        lines +=
            "{\"digits\": \"" + digits.substr(0, i + 1) + "\", \"match\": " + results[i] + "}\n";
    return lines;
}

// `number` goes in as it is, without escaping: a case whose number holds quotes or backslashes
// must give it already escaped.
std::string dial_line(const std::string &number, int rewrite) {
    return "{\"dial\": \"" + number + "\", \"rewrite\": " + std::to_string(rewrite) + "}\n";
}

std::string repeat(const std::string &text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// The tool takes ATA_ROOT as the daemon does: the tests run without it unless they set it.
class DialplanTool : public ::testing::Test {
  protected:
    // The value is copied before unsetenv, because the pointer from getenv need not stay valid
    // after the environment changes.
    void SetUp() override {
        const char *env_root = std::getenv("ATA_ROOT");
        if (env_root != nullptr) saved_env_root_ = env_root;
        had_env_root_ = env_root != nullptr;
        unsetenv("ATA_ROOT");
    }
    // Runs while `root` still exists. Some tests move the root or set ATA_ROOT, so both are put
    // back here, and the store is closed so that the next test does not read through this one's
    // connection. The digit map is process-wide and would otherwise reach the next test.
    void TearDown() override {
        if (had_env_root_)
            setenv("ATA_ROOT", saved_env_root_.c_str(), 1);
        else
            unsetenv("ATA_ROOT");
        set_root_dir(root.dir());
        syscfg_close();
        reset_digit_map();
    }
    TempRoot root;

  private:
    // Tells a variable that was set but empty from one that was not set; the saved string alone is
    // empty in both cases.
    bool had_env_root_ = false;
    std::string saved_env_root_;
};

// One run with --json: what is put in the store and the map file, what is given to the tool, and
// the exact output expected.
struct JsonCase {
    const char *name;
    // Written to the store of the temporary root before the run; what is not listed there stays
    // unset.
    std::vector<std::pair<const char *, const char *>> settings;
    const char *digit_map;  // null: no map file
    std::vector<std::string> options;
    const char *digits;
    // One character for each key: 0 keeps collecting, 1 is a complete match, 2 is a match by a
    // rule ending in a dot. Shorter than `digits` when the dialling ends early.
    const char *results;  // the match of each key fed
    // The number after the rewrite, as it appears inside the JSON string.
    const char *dial;
    // 0 when a rule applied, 2 for a star command, -1 when no rule applied and the number stays as
    // it was.
    int rewrite;
};

// Found by GoogleTest through the argument's type; a failing case then shows its options and
// digits instead of raw bytes.
void PrintTo(const JsonCase &c, std::ostream *os) {
    for (const std::string &option : c.options) *os << option << " ";
    *os << ::testing::PrintToString(std::string(c.digits));
}

class DialplanToolJson : public DialplanTool, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(DialplanToolJson, PrintsEachKeyAndTheNumberDialled) {
    const JsonCase &c = GetParam();
    // Settings and map file must be in place before the run, since the tool reads them when it
    // starts on the number.
    for (const auto &[key, value] : c.settings) setsyscfg(key, value);
    if (c.digit_map != nullptr) root.write_file("/tmp/digit_map", c.digit_map);
    std::vector<std::string> args = c.options;
    args.push_back("--json");
    args.push_back(c.digits);
    const ToolRun run = run_dialplan(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Compares the whole output, so an extra key line or a missing one fails as well as a wrong
    // value.
    EXPECT_EQ(run.out, key_lines(c.digits, c.results) + dial_line(c.dial, c.rewrite));
}

// Worked examples. The map line "13, 9" stands for 0, then 13, then nine more digits, so
// "013123456789" is complete at its twelfth key. "0x.:|" completes "01" at the second key with 2.
// With "86:-86+0|" the number 86123456 loses 86 and gains 0, giving 0123456. The plan "+5|0x:-0|"
// shows the difference between the directions: to voip the matched rule "0x" strips the 0 and
// leaves "1", to pstn the first rule of the whole plan applies and gives "501".
INSTANTIATE_TEST_SUITE_P(
    Examples, DialplanToolJson,
    ::testing::Values(
        JsonCase{"StarCommand", {}, nullptr, {"--to", "voip"}, "*12", "001", "*12", 2},
        // The first complete result ends the dialling: the fourth key is never fed.
        JsonCase{"StopsWhenComplete", {}, nullptr, {"--to", "voip"}, "*123", "001", "*12", 2},
        JsonCase{"DigitMapRule",
                 {{"USE_LOADED_DIGIT_MAP", "1"}},
                 "13, 9\n",
                 {"--to", "voip"},
                 "013123456789",
                 "000000000001",
                 "013123456789",
                 0},
        JsonCase{"DigitMapNotInUse",
                 {},
                 "13, 9\n",
                 {"--to", "voip"},
                 "013123456789",
                 "000000000000",
                 "013123456789",
                 0},
        JsonCase{
            "Dot", {{"L1_V_DIGIT_MAP", "0x.:|"}}, nullptr, {"--to", "voip"}, "01", "02", "01", 0},
        JsonCase{"PlainRule",
                 {{"L1_V_DIGIT_MAP", "110:|"}},
                 nullptr,
                 {"--to", "voip"},
                 "110",
                 "000",
                 "110",
                 0},
        JsonCase{"NoRuleApplies",
                 {{"L1_V_DIGIT_MAP", "9x:+1"}},
                 nullptr,
                 {"--to", "voip"},
                 "12",
                 "00",
                 "12",
                 -1},
        JsonCase{"VoipRewriteUsesTheMatchedRule",
                 {{"L1_V_DIGIT_MAP", "+5|0x:-0|"}},
                 nullptr,
                 {"--to", "voip"},
                 "01",
                 "01",
                 "1",
                 0},
        JsonCase{"StripOnPstn",
                 {{"L1_P_DIGIT_MAP", "86:-86|"}},
                 nullptr,
                 {"--to", "pstn"},
                 "86123456",
                 "00000000",
                 "123456",
                 0},
        JsonCase{"ReplaceOnPstn",
                 {{"L1_P_DIGIT_MAP", "86:-86+0|"}},
                 nullptr,
                 {"--to", "pstn"},
                 "86123456",
                 "00000000",
                 "0123456",
                 0},
        // Towards GSM the rewrite is that of a number from the VoIP agent: the whole plan.
        JsonCase{"PstnRewriteIgnoresTheMatchedRule",
                 {{"L1_P_DIGIT_MAP", "+5|0x:-0|"}},
                 nullptr,
                 {"--to", "pstn"},
                 "01",
                 "01",
                 "501",
                 0},
        // The map takes part in the matching, not in the rewrite of a number to GSM.
        JsonCase{"PstnRewriteIgnoresTheMap",
                 {{"USE_LOADED_DIGIT_MAP", "1"}},
                 "13, 2\n0:+7|",
                 {"--to", "pstn"},
                 "013",
                 "000",
                 "013",
                 -1},
        JsonCase{"VoipRewriteUsesTheMap",
                 {{"USE_LOADED_DIGIT_MAP", "1"}},
                 "0:+7|",
                 {"--to", "voip"},
                 "013",
                 "000",
                 "7013",
                 0},
        JsonCase{"H323GatewayNumber",
                 {{"ENDPOINT_TYPE", "H323"},
                  {"H323_CONFIG_MODE", "SINGLE_MODE"},
                  {"H323_PHONE_NUM", "8001"}},
                 nullptr,
                 {"--to", "pstn"},
                 "80011",
                 "00000",
                 "1",
                 0},
        JsonCase{"SecondLine",
                 {{"L2_P_DIGIT_MAP", "0x.:|"}, {"L1_P_DIGIT_MAP", "9x.:|"}},
                 nullptr,
                 {"--line", "1", "--to", "pstn"},
                 "01",
                 "02",
                 "01",
                 0},
        JsonCase{"PlusOnPstn",
                 {{"L1_P_DIGIT_MAP", "+9|"}},
                 nullptr,
                 {"--to", "pstn"},
                 "123",
                 "000",
                 "9123",
                 0},
        JsonCase{"EraseOnPstn",
                 {{"L1_P_DIGIT_MAP", "86:x|"}},
                 nullptr,
                 {"--to", "pstn"},
                 "86123",
                 "00000",
                 "",
                 0},
        // A plan ending with "|" ends with an empty rule that keeps any number.
        JsonCase{"NoRuleMatchesBeforeTheLastBar",
                 {{"L1_P_DIGIT_MAP", "86:-86|"}},
                 nullptr,
                 {"--to", "pstn"},
                 "12345",
                 "00000",
                 "12345",
                 0},
        JsonCase{"NoConfigurationPstn", {}, nullptr, {"--to", "pstn"}, "123", "000", "123", -1},
        JsonCase{"MapAskedForButNotLoaded",
                 {{"USE_LOADED_DIGIT_MAP", "1"}},
                 nullptr,
                 {"--to", "voip"},
                 "013123456789",
                 "000000000000",
                 "013123456789",
                 0},
        JsonCase{"H323GroupNumber",
                 {{"ENDPOINT_TYPE", "H323"},
                  {"H323_L1_IN_G2", "1"},
                  {"H323_GROUP2_NUMBER", "200"},
                  {"H323_GROUP5_NUMBER", "500"}},
                 nullptr,
                 {"--to", "pstn"},
                 "200555",
                 "000000",
                 "555",
                 0},
        JsonCase{"QuotesAreEscaped",
                 {{"L1_V_DIGIT_MAP", "1:+\"\\|"}},
                 nullptr,
                 {"--to", "voip"},
                 "1",
                 "0",
                 "\\\"\\\\1",
                 0}),
    [](const ::testing::TestParamInfo<JsonCase> &param) { return param.param.name; });

// No setting is made, so the plan holds just the star rule. The text is compared word for word: a
// change of wording in the tool has to be made here too.
TEST_F(DialplanTool, ExplainsEachStepInWords) {
    const ToolRun run = run_dialplan({"--to", "voip", "*12"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "line 0, to voip, matching plan \"*xx:star_cmd|\"\n"
              "key 1 '*': \"*\" keep collecting, fixed part of rule \"*xx\" dialled\n"
              "key 2 '1': \"*1\" keep collecting, fixed part of rule \"*xx\" dialled\n"
              "key 3 '2': \"*12\" is complete (1), matched rule \"*xx:star_cmd\": dialled at once\n"
              "rewrite with \"*xx:star_cmd\": star command (2), \"*12\" goes to the star command "
              "handler\n");
}

TEST_F(DialplanTool, ExplainsAPlainRuleAndTheTimeOut) {
    // "86" has no wildcard, so equalling it at the second key does not end the dialling, and all
    // four keys are fed. The rewrite then takes 86 off 8612 and puts 0 in front of 12: "012".
    setsyscfg("L1_P_DIGIT_MAP", "86:-86+0|");
    const ToolRun run = run_dialplan({"--to", "pstn", "8612"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "line 0, to pstn, matching plan \"86:-86+0|\"\n"
              "key 1 '8': \"8\" keep collecting\n"
              "key 2 '6': \"86\" keep collecting, equals the plain rule \"86\" (dialled when the "
              "caller's time-out expires)\n"
              "key 3 '1': \"861\" keep collecting\n"
              "key 4 '2': \"8612\" keep collecting\n"
              "digits ran out: the number is dialled when the caller's time-out expires\n"
              "rewrite as for a number from the VoIP agent with \"86:-86+0|\": a rule applied (0), "
              "dial \"012\"\n");
}

TEST_F(DialplanTool, ExplainsWhyAWholeMatchKeepsCollecting) {
    // "0x." alone would complete at "01", but by then the fixed part of "01xx" has been dialled,
    // so that longer rule holds the dialling open until "0123" fills it. The last key, 4, is never
    // fed, and the number dialled is "0123". The star rule stands in front of the configured ones.
    setsyscfg("L1_V_DIGIT_MAP", "0x.:|01xx:|");
    const ToolRun run = run_dialplan({"--to", "voip", "01234"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.out,
        "line 0, to voip, matching plan \"*xx:star_cmd|0x.:|01xx:|\"\n"
        "key 1 '0': \"0\" keep collecting, fixed part of rule \"0x.\" dialled\n"
        "key 2 '1': \"01\" keep collecting, fixed part of rule \"01xx\" dialled, rule \"0x.\" "
        "matched the whole number before that\n"
        "key 3 '2': \"012\" keep collecting, fixed part of rule \"01xx\" dialled, rule \"0x.\" "
        "matched the whole number before that\n"
        "key 4 '3': \"0123\" is complete (1), matched rule \"01xx:\": dialled at once\n"
        "rewrite with \"01xx:\": a rule applied (0), dial \"0123\"\n");
}

TEST_F(DialplanTool, SaysWhenTheMapIsLoadedButNotInUse) {
    root.write_file("/tmp/digit_map", "13, 9\n");
    const ToolRun run = run_dialplan({"--to", "voip", "0"});
    // Only the beginning of the output is compared; the lines for the key and the rewrite may
    // follow.
    EXPECT_EQ(run.out.find("line 0, to voip, matching plan \"*xx:star_cmd|\"\n"
                           "digit map loaded but not in use (USE_LOADED_DIGIT_MAP is not \"1\")\n"),
              0u)
        << run.out;
}

TEST_F(DialplanTool, TheRootOptionIsAppliedBeforeTheStoreIsRead) {
    // The second root lies inside the first, so it is removed together with it.
    const std::filesystem::path other = root.path("/other");
    std::filesystem::create_directories(other / "tmp");
    set_root_dir(other.string());
    // An open store keeps answering from the root it was opened under. Closing it after each move
    // of the root makes the next access open the right one.
    syscfg_close();
    setsyscfg("L1_V_DIGIT_MAP", "0x.:|");
    setsyscfg("USE_LOADED_DIGIT_MAP", "1");
    // Back to the first root, which has neither the settings nor the map: the output expected
    // below can only come about if the tool itself goes over to the other root.
    set_root_dir(root.dir());
    syscfg_close();
    root.write_file("/other/tmp/digit_map", "7, 1\n");

    const ToolRun run = run_dialplan({"--root", other.string(), "--to", "voip", "--json", "05"});
    EXPECT_EQ(run.status, 0) << run.err;
    // "0x.:" of the other root completes at the second key, and its map was loaded.
    EXPECT_EQ(run.out, key_lines("05", "02") + dial_line("05", 0));
    // "7, 1" becomes 0, then 7, then one wildcard. The state can be read here because the tool ran
    // in this process.
    EXPECT_STREQ(digit_map_state().d_plan_b, "07x:|");
    set_root_dir(root.dir());
    syscfg_close();
}

TEST_F(DialplanTool, TheRootMayComeFromTheEnvironment) {
    const std::filesystem::path other = root.path("/other");
    std::filesystem::create_directories(other / "tmp");
    set_root_dir(other.string());
    syscfg_close();
    // Set in the other root only, so the result tells which of the two stores was read.
    setsyscfg("L1_P_DIGIT_MAP", "0x.:|");
    set_root_dir(root.dir());
    syscfg_close();

    // TearDown puts the variable back, also when an expectation below fails.
    setenv("ATA_ROOT", other.string().c_str(), 1);
    ToolRun run = run_dialplan({"--to", "pstn", "--json", "05"});
    EXPECT_EQ(run.out, key_lines("05", "02") + dial_line("05", 0));
    // The option wins over the environment.
    set_root_dir(root.dir());
    syscfg_close();
    // ATA_ROOT still names the other root. This root has no plan for the line, so "05" never
    // completes (00) and no rule rewrites it (-1); had the environment won, the result would again
    // be 02 and 0.
    run = run_dialplan({"--root", root.dir(), "--to", "pstn", "--json", "05"});
    EXPECT_EQ(run.out, key_lines("05", "00") + dial_line("05", -1));
}

// Configured rules longer than the plan, a rule longer than the matching fields and a 100 KB
// map of 10 KB lines: cut or refused, the rest still works.
TEST_F(DialplanTool, OverLongConfigurationAndMapAreCutOrRefused) {
    // The first rule is 203 characters long with its colon and bar. Forty rules of five characters
    // follow, which makes 403 in all.
    std::string rules = "1" + std::string(200, 'x') + ":|";
    while (rules.size() < 400) rules += "0x.:|";
    setsyscfg("L1_V_DIGIT_MAP", rules.c_str());
    setsyscfg("USE_LOADED_DIGIT_MAP", "1");
    // One good line, then ten lines of 10240 sevens each.
    root.write_file("/tmp/digit_map", "13, 9\n" + repeat(std::string(10 * 1024, '7') + "\n", 10));
    ToolRun run = run_dialplan({"--to", "voip", "--json", "01"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A short rule behind the over-long one still works: "0x.:" completes at the second key. The
    // map's rule does not hold the dialling open, because its fixed part 013 has not been dialled
    // yet.
    EXPECT_EQ(run.out, key_lines("01", "02") + dial_line("01", 0));
    // Only the good first line became a rule; the lines of sevens left nothing in the plan.
    EXPECT_STREQ(digit_map_state().d_plan_b, "013xxxxxxxxx:|");

    // The long rule takes no part: 127 ones are not complete by it.  The plan was cut after a
    // whole rule, so it ends with an empty rule that keeps the number.
    run = run_dialplan({"--to", "voip", "--json", std::string(127, '1')});
    // All 127 keys are fed and each one keeps collecting; the rewrite is 0 and not -1 because of
    // the empty last rule.
    EXPECT_EQ(run.out, key_lines(std::string(127, '1'), std::string(127, '0')) +
                           dial_line(std::string(127, '1'), 0));
}

struct UsageCase {
    const char *name;
    // The arguments after the command's name, in the order given.
    std::vector<std::string> args;
};

void PrintTo(const UsageCase &c, std::ostream *os) {
    *os << "args";
    // Each argument is printed in quotes, so that an empty one, a blank or a tab can be seen in
    // the failure message.
    for (const std::string &arg : c.args) *os << " " << ::testing::PrintToString(arg);
}

class DialplanToolUsage : public DialplanTool, public ::testing::WithParamInterface<UsageCase> {};

// Bad arguments end with status 2, a message on the error stream and nothing on the output, so a
// caller that reads the JSON never gets half a result. The wording of the message is left open.
TEST_P(DialplanToolUsage, RefusesBadArguments) {
    const ToolRun run = run_dialplan(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialplanToolUsage,
    ::testing::Values(UsageCase{"NoArguments", {}}, UsageCase{"NoDirection", {"123"}},
                      UsageCase{"NoDigits", {"--to", "voip"}},
                      UsageCase{"UnknownDirection", {"--to", "gsm", "123"}},
                      UsageCase{"DirectionWithoutValue", {"--to"}},
                      UsageCase{"LineTooHigh", {"--line", "8", "--to", "voip", "1"}},
                      UsageCase{"NegativeLine", {"--line", "-1", "--to", "voip", "1"}},
                      UsageCase{"LineNotANumber", {"--line", "1x", "--to", "voip", "1"}},
                      UsageCase{"TwoNumbers", {"--to", "voip", "12", "34"}},
                      UsageCase{"UnknownOption", {"--to", "voip", "--verbose", "12"}},
                      UsageCase{"BlankInDigits", {"--to", "voip", "1 2"}},
                      UsageCase{"EmptyDigits", {"--to", "voip", ""}},
                      UsageCase{"ControlCharacterInDigits", {"--to", "voip", "1\t2"}},
                      UsageCase{"MoreDigitsThanTheChannelCollects",
                                {"--to", "voip", std::string(128, '1')}}),
    [](const ::testing::TestParamInfo<UsageCase> &usage) { return usage.param.name; });

// Help that was asked for is a success, with status 0 and the text on the output, unlike the
// refusals above.
TEST_F(DialplanTool, HelpGoesToTheOutput) {
    const ToolRun run = run_dialplan({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: ata-tool dialplan", 0), 0u);
}

TEST_F(DialplanTool, TheLongestNumberIsFed) {
    // 127 digits is the upper limit; one more is refused as a usage error. No plan is configured
    // towards pstn, so no key completes the number and the rewrite is -1.
    const std::string digits(127, '5');
    const ToolRun run = run_dialplan({"--to", "pstn", "--json", digits});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, key_lines(digits, std::string(127, '0')) + dial_line(digits, -1));
}

}  // namespace
