// The plans of a line built from the configuration.
#include "dialplan/dial_plan_config.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialplan/dial_rewrite.h"
#include "platform/config_store.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

std::string voip(int line) {
    char plan[DIAL_PLAN_SIZE];
    get_voip_dial_plan(line, plan);
    return plan;
}

std::string pstn(int line) {
    char plan[DIAL_PLAN_SIZE];
    get_pstn_dial_plan(line, plan);
    return plan;
}

// Default rules have a smaller limit of their own, 127 characters against 255 for a plan, and
// therefore their own buffer size.
std::string defaults(int line) {
    char rules[DIAL_DEFAULT_RULES_SIZE];
    get_default_dial_plan(line, rules);
    return rules;
}

// Counts the level 2 failures whatever their wording. Next to a count of one exact message it
// shows that no other failure was logged.
int failed_lines(const LogCapture &log) {
    int n = 0;
    for (const LoggedLine &line : log.lines())
        if (line.level == 2 && line.message.find("FAILED") != std::string::npos) ++n;
    return n;
}

// A null mode leaves H323_CONFIG_MODE out altogether, which is how the absent mode is tested.
Settings h323(const char *mode, Settings more) {
    Settings all{{"ENDPOINT_TYPE", "H323"}};
    if (mode != nullptr) all.emplace_back("H323_CONFIG_MODE", mode);
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Groups 1 to 8 with the number "g00" and the prefix "gg"; line 1 (L1) in groups 2 and 5,
// line 2 in group 3, and a "0" that is not membership.
Settings h323_groups(const char *mode) {
    // Group 5 is set before group 2 on purpose of order: the expected plan still lists 2 first, so
    // the result follows the group numbers and not the order of the settings.
    Settings all = h323(mode, {{"H323_L1_IN_G5", "1"},
                               {"H323_L1_IN_G2", "1"},
                               {"H323_L1_IN_G3", "0"},
                               {"H323_L2_IN_G3", "1"}});
    // All eight groups get a number and a prefix, so membership alone decides which appear. Group
    // 2 has "200" and "22" and yields "200:-200|22:-22|".
    for (int group = 1; group <= 8; ++group) {
        const std::string g = std::to_string(group);
        all.emplace_back("H323_GROUP" + g + "_NUMBER", g + "00");
        all.emplace_back("H323_GROUP" + g + "_GW_PREFIX", g + g);
    }
    return all;
}

struct ConfigCase {
    // Becomes part of the gtest test name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    Settings settings;
    int line;
    const char *voip;
    // The configured rules followed by the default rules; `defaults` is that second part alone.
    const char *pstn;
    const char *defaults;
};

// Replaces the byte dump that gtest would otherwise print for a parameter of this type.
void PrintTo(const ConfigCase &c, std::ostream *os) {
    *os << "line " << c.line << ", " << c.settings.size() << " settings";
}

// gtest builds a new fixture, and with it a new TempRoot, for each case. The cases only set keys
// and never remove them, so each one relies on starting without the settings of the others.
class DialPlanConfig : public ::testing::TestWithParam<ConfigCase> {
  protected:
    TempRoot root;
};

TEST_P(DialPlanConfig, BuildsThePlansOfTheLine) {
    const ConfigCase &c = GetParam();
    for (const auto &[key, value] : c.settings) setsyscfg(key.c_str(), value.c_str());
    EXPECT_EQ(voip(c.line), c.voip);
    EXPECT_EQ(pstn(c.line), c.pstn);
    EXPECT_EQ(defaults(c.line), c.defaults);
}

// A rule is a pattern, ":" and an action, and "|" separates rules. The default rule "8001:-8001|"
// takes 8001 off the front of a number that begins with it. An empty or absent number or prefix
// adds no rule. Where configured rules come first, exactly one "|" stands between them and the
// defaults: "0x." and "0x.|" both give "0x.|8001:-8001|99:-99|".
INSTANTIATE_TEST_SUITE_P(
    Table, DialPlanConfig,
    ::testing::Values(
        ConfigCase{"NoConfiguration", {}, 0, "*xx:star_cmd|", "", ""},
        // The line's VoIP rules follow the star command rule directly.
        ConfigCase{"VoipRules",
                   {{"L1_V_DIGIT_MAP", "13xxxxxxxxx:|"}},
                   0,
                   "*xx:star_cmd|13xxxxxxxxx:|",
                   "",
                   ""},
        ConfigCase{"VoipRulesOfLine1", {{"L2_V_DIGIT_MAP", "0x."}}, 1, "*xx:star_cmd|0x.", "", ""},
        ConfigCase{
            "VoipRulesOfAnotherLine", {{"L2_V_DIGIT_MAP", "0x."}}, 0, "*xx:star_cmd|", "", ""},
        ConfigCase{"EmptyVoipRules", {{"L1_V_DIGIT_MAP", ""}}, 0, "*xx:star_cmd|", "", ""},
        // Only H.323 adds default rules: a SIP line's PSTN plan is its rules exactly.
        ConfigCase{"SipPstnRules",
                   {{"ENDPOINT_TYPE", "SIP"},
                    {"H323_PHONE_NUM", "8001"},
                    {"L1_P_DIGIT_MAP", "0x.:|86:-86"}},
                   0,
                   "*xx:star_cmd|",
                   "0x.:|86:-86",
                   ""},
        ConfigCase{"EndpointTypeIsCaseSensitive",
                   {{"ENDPOINT_TYPE", "h323"},
                    {"H323_CONFIG_MODE", "SINGLE_MODE"},
                    {"H323_PHONE_NUM", "8001"}},
                   0,
                   "*xx:star_cmd|",
                   "",
                   ""},
        // Single mode: the gateway's number, then its prefix.
        ConfigCase{"SingleMode",
                   h323("SINGLE_MODE", {{"H323_PHONE_NUM", "8001"}, {"H323_GW_PREFIX", "99"}}), 0,
                   "*xx:star_cmd|", "8001:-8001|99:-99|", "8001:-8001|99:-99|"},
        ConfigCase{
            "SingleModeAfterRulesWithoutBar",
            h323("SINGLE_MODE",
                 {{"H323_PHONE_NUM", "8001"}, {"H323_GW_PREFIX", "99"}, {"L1_P_DIGIT_MAP", "0x."}}),
            0, "*xx:star_cmd|", "0x.|8001:-8001|99:-99|", "8001:-8001|99:-99|"},
        ConfigCase{"SingleModeAfterRulesWithBar",
                   h323("SINGLE_MODE", {{"H323_PHONE_NUM", "8001"},
                                        {"H323_GW_PREFIX", "99"},
                                        {"L1_P_DIGIT_MAP", "0x.|"}}),
                   0, "*xx:star_cmd|", "0x.|8001:-8001|99:-99|", "8001:-8001|99:-99|"},
        ConfigCase{"SingleModeEmptyNumber",
                   h323("SINGLE_MODE", {{"H323_PHONE_NUM", ""}, {"H323_GW_PREFIX", "99"}}), 0,
                   "*xx:star_cmd|", "99:-99|", "99:-99|"},
        ConfigCase{"SingleModeNothingSet", h323("SINGLE_MODE", {}), 0, "*xx:star_cmd|", "", ""},
        // Line mode: the line's own number and prefix, keys counted from 1.
        ConfigCase{"LineMode",
                   h323("LINE_MODE", {{"H323_PHONE_NUM", "8001"},
                                      {"H323_LINE1_NUMBER", "501"},
                                      {"H323_LINE1_GW_PREFIX", "51"},
                                      {"H323_LINE2_NUMBER", "502"}}),
                   0, "*xx:star_cmd|", "501:-501|51:-51|", "501:-501|51:-51|"},
        ConfigCase{"LineModeLine1",
                   h323("LINE_MODE", {{"H323_LINE1_NUMBER", "501"}, {"H323_LINE2_NUMBER", "502"}}),
                   1, "*xx:star_cmd|", "502:-502|", "502:-502|"},
        // Group mode (absent or any other mode): the line's groups in order 1 to 8.
        ConfigCase{"GroupMode", h323_groups(nullptr), 0, "*xx:star_cmd|",
                   "200:-200|22:-22|500:-500|55:-55|", "200:-200|22:-22|500:-500|55:-55|"},
        ConfigCase{"GroupModeLine1", h323_groups(nullptr), 1, "*xx:star_cmd|", "300:-300|33:-33|",
                   "300:-300|33:-33|"},
        ConfigCase{"OtherModeIsGroupMode", h323_groups("OTHER"), 0, "*xx:star_cmd|",
                   "200:-200|22:-22|500:-500|55:-55|", "200:-200|22:-22|500:-500|55:-55|"}),
    [](const ::testing::TestParamInfo<ConfigCase> &param) { return param.param.name; });

class DialPlanConfigLog : public ::testing::Test {
  protected:
    TempRoot root;
    LogCapture log;
};

TEST_F(DialPlanConfigLog, TracesThePstnPlanAndTheDefaultRules) {
    EXPECT_EQ(voip(0), "*xx:star_cmd|");
    EXPECT_TRUE(log.lines().empty());  // the VoIP plan logs nothing
    // An empty plan is still traced, with one line for the default rules and one for the whole
    // plan.
    EXPECT_EQ(pstn(0), "");
    EXPECT_EQ(log.count(4, "prefix="), 1);
    EXPECT_EQ(log.count(4, "dial_plan="), 1);

    // Without this the two trace lines of the empty plan would still be in the log for the counts
    // that follow.
    log.clear();
    for (const auto &[key, value] :
         h323("SINGLE_MODE", {{"H323_PHONE_NUM", "8001"}, {"L1_P_DIGIT_MAP", "0x."}}))
        setsyscfg(key.c_str(), value.c_str());
    EXPECT_EQ(pstn(0), "0x.|8001:-8001|");
    EXPECT_EQ(log.count(4, "prefix=8001:-8001|"), 1);
    EXPECT_EQ(log.count(4, "dial_plan=0x.|8001:-8001|"), 1);
}

// Joins the builder to the rewriting code: the plan made from the settings is applied to a number.
// "8001:-8001|" matches "800112345" and leaves "12345". The empty last argument means that no rule
// was matched beforehand, so the plan is searched.
TEST_F(DialPlanConfigLog, TheDefaultRulesStripTheGatewayNumber) {
    for (const auto &[key, value] : h323("SINGLE_MODE", {{"H323_PHONE_NUM", "8001"}}))
        setsyscfg(key.c_str(), value.c_str());
    char plan[DIAL_PLAN_SIZE];
    get_pstn_dial_plan(0, plan);
    char number[DIAL_NUMBER_SIZE] = "800112345";
    EXPECT_EQ(dial_plan_matching(number, sizeof number, plan, ""), 0);
    EXPECT_STREQ(number, "12345");
}

// Over-long configured texts are cut after their last whole rule, with one "FAILED" line for
// each plan built.
TEST_F(DialPlanConfigLog, LongConfiguredRulesAreCutAfterTheLastWholeRule) {
    std::string rules;
    while (rules.size() < 300) rules += "12345678:|";  // 10 characters a rule
    setsyscfg("L1_V_DIGIT_MAP", rules.c_str());
    setsyscfg("L1_P_DIGIT_MAP", rules.c_str());
    // 13 characters of the star command rule leave room for 24 whole rules.
    EXPECT_EQ(voip(0), "*xx:star_cmd|" + rules.substr(0, 240));
    EXPECT_EQ(log.count(2,
                        "FAILED: L1_V_DIGIT_MAP does not fit the 255-character plan, cut after its "
                        "last whole rule"),
              1);
    // No star command rule stands in front here, so 25 rules of 10 characters fit into 255 and the
    // 26th is dropped whole.
    EXPECT_EQ(pstn(0), rules.substr(0, 250));
    EXPECT_EQ(log.count(2,
                        "FAILED: L1_P_DIGIT_MAP does not fit the 255-character plan, cut after its "
                        "last whole rule"),
              1);
    EXPECT_EQ(failed_lines(log), 2);

    // Without a "|" there is no point to cut after, so the configured text is left out entirely
    // and only the star command rule remains.
    setsyscfg("L1_V_DIGIT_MAP", std::string(300, '5').c_str());  // no whole rule at all
    EXPECT_EQ(voip(0), "*xx:star_cmd|");
    // A text of 100 KB, far larger than the plan buffer, has to end the same way.
    setsyscfg("L1_V_DIGIT_MAP", std::string(100 * 1024, '5').c_str());
    EXPECT_EQ(voip(0), "*xx:star_cmd|");
}

TEST_F(DialPlanConfigLog, ThePlanCutInsideTheConfiguredRulesLeavesOutTheDefaults) {
    std::string rules;
    while (rules.size() < 300) rules += "12345678:|";
    // "8:-8|" has five characters and the cut rules take 250 of 255, so it would fit exactly. It
    // must still be left out, because rules missing in between would change which rule is the
    // first to apply.
    for (const auto &[key, value] : h323("SINGLE_MODE", {{"H323_PHONE_NUM", "8"}}))
        setsyscfg(key.c_str(), value.c_str());
    setsyscfg("L1_P_DIGIT_MAP", rules.c_str());
    EXPECT_EQ(pstn(0), rules.substr(0, 250));  // "8:-8|" would fit the room left, but no gap
    EXPECT_EQ(failed_lines(log), 1);
}

TEST_F(DialPlanConfigLog, DefaultRulesThatDoNotFitAreCut) {
    // The rule of a 70-digit number takes 143 characters: the rules are cut before it.
    for (const auto &[key, value] :
         h323("SINGLE_MODE", {{"H323_PHONE_NUM", std::string(70, '7')}, {"H323_GW_PREFIX", "99"}}))
        setsyscfg(key.c_str(), value.c_str());
    // 70 digits, ":-", 70 digits and "|" make 143 characters against a limit of 127. The prefix
    // rule "99:-99|" would fit, but it comes after the rule that does not, so nothing is left.
    EXPECT_EQ(defaults(0), "");
    EXPECT_EQ(
        log.count(
            2, "FAILED: default rules longer than 127 characters, cut after the last whole rule"),
        1);
    EXPECT_EQ(failed_lines(log), 1);

    // Group mode: the rules that fit come first, the first that does not fit ends them.
    log.clear();
    // The number and prefix of the single mode are still stored from above; group mode does not
    // use them, so they must not turn up in the result.
    Settings groups = h323("GROUP_MODE", {});
    for (int group = 1; group <= 8; ++group) {
        const std::string g = std::to_string(group);
        groups.emplace_back("H323_L1_IN_G" + g, "1");
        // Ten equal digits, such as "1111111111" for group 1, so every rule has the same length:
        // 10 + 2 + 10 + 1 = 23 characters.
        groups.emplace_back("H323_GROUP" + g + "_NUMBER",
                            std::string(10, static_cast<char>('0' + group)));
    }
    for (const auto &[key, value] : groups) setsyscfg(key.c_str(), value.c_str());
    std::string expected;
    // Five rules take 115 characters and a sixth would need 138.
    for (int group = 1; group <= 5; ++group) {  // 23 characters a rule: five fit 127
        const std::string n(10, static_cast<char>('0' + group));
        expected += n + ":-" + n + "|";
    }
    EXPECT_EQ(defaults(0), expected);
    // Groups 6, 7 and 8 are all left out, yet the cut is reported once.
    EXPECT_EQ(failed_lines(log), 1);

    // Default rules that fit their 127 characters but not behind the configured rules.
    log.clear();
    // The prefix "99" is still set, so the defaults are "8001:-8001|99:-99|", 18 characters and
    // well within their own limit.
    setsyscfg("H323_CONFIG_MODE", "SINGLE_MODE");
    setsyscfg("H323_PHONE_NUM", "8001");
    std::string rules;
    while (rules.size() < 250) rules += "1234:|";
    // 42 rules of 6 characters leave room for 3 more in the plan, too few for either default rule.
    // The text already ends in "|", so the plan equals it exactly.
    setsyscfg("L1_P_DIGIT_MAP", rules.c_str());  // 252 characters
    EXPECT_EQ(pstn(0), rules);
    EXPECT_EQ(log.count(2,
                        "FAILED: default rules do not fit the 255-character plan, cut after the "
                        "last whole rule"),
              1);
    EXPECT_EQ(failed_lines(log), 1);
}

}  // namespace
