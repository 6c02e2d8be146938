// ata-tool dialplan, run in-process against a temporary root.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "dialplan/digit_map.h"
#include "platform/config_store.h"
#include "platform/paths.h"
#include "support/temp_root.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun run_dialplan(std::vector<std::string> args) {
    args.insert(args.begin(), "dialplan");
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    char *out_text = nullptr;
    size_t out_size = 0;
    char *err_text = nullptr;
    size_t err_size = 0;
    FILE *out = open_memstream(&out_text, &out_size);
    FILE *err = open_memstream(&err_text, &err_size);
    const int status = dialplan_command(static_cast<int>(args.size()), argv.data(), out, err);
    fclose(out);
    fclose(err);
    ToolRun run{status, out_text, err_text};
    free(out_text);
    free(err_text);
    return run;
}

std::string key_lines(const std::string &digits, const std::string &results) {
    std::string lines;
    for (size_t i = 0; i < results.size(); ++i)
        lines += "{\"digits\": \"" + digits.substr(0, i + 1) + "\", \"match\": " + results[i] + "}\n";
    return lines;
}

std::string dial_line(const std::string &number, int rewrite) {
    return "{\"dial\": \"" + number + "\", \"rewrite\": " + std::to_string(rewrite) + "}\n";
}

class DialplanTool : public ::testing::Test {
protected:
    void TearDown() override { reset_digit_map(); }
    TempRoot root;
};

struct JsonCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> settings;
    const char *digit_map;  // null: no map file
    std::vector<std::string> options;
    const char *digits;
    const char *results;  // the match of each key fed
    const char *dial;
    int rewrite;
};

class DialplanToolJson : public DialplanTool, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(DialplanToolJson, PrintsEachKeyAndTheNumberDialled) {
    const JsonCase &c = GetParam();
    for (const auto &[key, value] : c.settings) setsyscfg(key, value);
    if (c.digit_map != nullptr) root.write_file("/tmp/digit_map", c.digit_map);
    std::vector<std::string> args = c.options;
    args.push_back("--json");
    args.push_back(c.digits);
    const ToolRun run = run_dialplan(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, key_lines(c.digits, c.results) + dial_line(c.dial, c.rewrite));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, DialplanToolJson,
    ::testing::Values(
        JsonCase{"StarCommand", {}, nullptr, {"--to", "voip"}, "*12", "001", "*12", 2},
        // The first complete result ends the dialling: the fourth key is never fed.
        JsonCase{"StopsWhenComplete", {}, nullptr, {"--to", "voip"}, "*123", "001", "*12", 2},
        JsonCase{"DigitMapRule", {{"USE_LOADED_DIGIT_MAP", "1"}}, "13, 9\n", {"--to", "voip"},
                 "013123456789", "000000000001", "013123456789", 0},
        JsonCase{"DigitMapNotInUse", {}, "13, 9\n", {"--to", "voip"}, "013123456789",
                 "000000000000", "013123456789", 0},
        JsonCase{"Dot", {{"L1_V_DIGIT_MAP", "0x.:|"}}, nullptr, {"--to", "voip"}, "01", "02",
                 "01", 0},
        JsonCase{"PlainRule", {{"L1_V_DIGIT_MAP", "110:|"}}, nullptr, {"--to", "voip"}, "110",
                 "000", "110", 0},
        JsonCase{"NoRuleApplies", {{"L1_V_DIGIT_MAP", "9x:+1"}}, nullptr, {"--to", "voip"}, "12",
                 "00", "12", -1},
        JsonCase{"VoipRewriteUsesTheMatchedRule", {{"L1_V_DIGIT_MAP", "+5|0x:-0|"}}, nullptr,
                 {"--to", "voip"}, "01", "01", "1", 0},
        JsonCase{"StripOnPstn", {{"L1_P_DIGIT_MAP", "86:-86|"}}, nullptr, {"--to", "pstn"},
                 "86123456", "00000000", "123456", 0},
        JsonCase{"ReplaceOnPstn", {{"L1_P_DIGIT_MAP", "86:-86+0|"}}, nullptr, {"--to", "pstn"},
                 "86123456", "00000000", "0123456", 0},
        // Towards GSM the rewrite is that of a number from the VoIP agent: the whole plan.
        JsonCase{"PstnRewriteIgnoresTheMatchedRule", {{"L1_P_DIGIT_MAP", "+5|0x:-0|"}}, nullptr,
                 {"--to", "pstn"}, "01", "01", "501", 0},
        // The map takes part in the matching, not in the rewrite of a number to GSM.
        JsonCase{"PstnRewriteIgnoresTheMap", {{"USE_LOADED_DIGIT_MAP", "1"}}, "13, 2\n0:+7|",
                 {"--to", "pstn"}, "013", "000", "013", -1},
        JsonCase{"VoipRewriteUsesTheMap", {{"USE_LOADED_DIGIT_MAP", "1"}}, "0:+7|",
                 {"--to", "voip"}, "013", "000", "7013", 0},
        JsonCase{"H323GatewayNumber",
                 {{"ENDPOINT_TYPE", "H323"}, {"H323_CONFIG_MODE", "SINGLE_MODE"},
                  {"H323_PHONE_NUM", "8001"}},
                 nullptr, {"--to", "pstn"}, "80011", "00000", "1", 0},
        JsonCase{"SecondLine", {{"L2_P_DIGIT_MAP", "0x.:|"}, {"L1_P_DIGIT_MAP", "9x.:|"}}, nullptr,
                 {"--line", "1", "--to", "pstn"}, "01", "02", "01", 0},
        JsonCase{"QuotesAreEscaped", {{"L1_V_DIGIT_MAP", "1:+\"\\|"}}, nullptr,
                 {"--to", "voip"}, "1", "0", "\\\"\\\\1", 0}),
    [](const ::testing::TestParamInfo<JsonCase> &param) { return param.param.name; });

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
    setsyscfg("L1_V_DIGIT_MAP", "110:|");
    const ToolRun run = run_dialplan({"--to", "voip", "110"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("key 3 '0': \"110\" keep collecting, equals a plain rule"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("digits ran out"), std::string::npos);
    EXPECT_NE(run.out.find("rewrite with \"*xx:star_cmd|110:|\": a rule applied (0), dial \"110\""),
              std::string::npos)
        << run.out;
}

TEST_F(DialplanTool, TheRootOptionIsAppliedBeforeTheStoreIsRead) {
    const std::filesystem::path other = root.path("/other");
    std::filesystem::create_directories(other / "tmp");
    set_root_dir(other.string());
    syscfg_close();
    setsyscfg("L1_V_DIGIT_MAP", "0x.:|");
    setsyscfg("USE_LOADED_DIGIT_MAP", "1");
    set_root_dir(root.dir());
    syscfg_close();
    root.write_file("/other/tmp/digit_map", "7, 1\n");

    const ToolRun run = run_dialplan({"--root", other.string(), "--to", "voip", "--json", "05"});
    EXPECT_EQ(run.status, 0) << run.err;
    // "0x.:" of the other root completes at the second key, and its map was loaded.
    EXPECT_EQ(run.out, key_lines("05", "02") + dial_line("05", 0));
    EXPECT_STREQ(digit_map_state().d_plan_b, "07x:|");
    set_root_dir(root.dir());
    syscfg_close();
}

struct UsageCase {
    std::vector<std::string> args;
    int status;
};

class DialplanToolUsage : public DialplanTool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(DialplanToolUsage, RefusesBadArguments) {
    const ToolRun run = run_dialplan(GetParam().args);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialplanToolUsage,
    ::testing::Values(UsageCase{{}, 2}, UsageCase{{"123"}, 2}, UsageCase{{"--to", "voip"}, 2},
                      UsageCase{{"--to", "gsm", "123"}, 2}, UsageCase{{"--to"}, 2},
                      UsageCase{{"--line", "8", "--to", "voip", "1"}, 2},
                      UsageCase{{"--line", "-1", "--to", "voip", "1"}, 2},
                      UsageCase{{"--line", "1x", "--to", "voip", "1"}, 2},
                      UsageCase{{"--to", "voip", "12", "34"}, 2},
                      UsageCase{{"--to", "voip", "--verbose", "12"}, 2},
                      UsageCase{{"--to", "voip", "1 2"}, 2}, UsageCase{{"--to", "voip", ""}, 2},
                      UsageCase{{"--to", "voip", std::string(128, '1')}, 2}));

TEST_F(DialplanTool, HelpGoesToTheOutput) {
    const ToolRun run = run_dialplan({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: ata-tool dialplan", 0), 0u);
}

TEST_F(DialplanTool, TheLongestNumberIsFed) {
    const std::string digits(127, '5');
    const ToolRun run = run_dialplan({"--to", "pstn", "--json", digits});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, key_lines(digits, std::string(127, '0')) + dial_line(digits, -1));
}

}  // namespace
