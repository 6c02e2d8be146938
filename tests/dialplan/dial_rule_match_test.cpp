// The completeness test, key by key, with the matching fields kept across the keys.
#include "dialplan/dial_rule_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dialplan/digit_map.h"
#include "platform/config_store.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

// Feeds the digits one key at a time; returns the result of each key as one character.
std::string feed_keys(DialMatchFields &fields, const std::string &plan, const std::string &digits) {
    std::string results;
    for (size_t i = 1; i <= digits.size(); ++i)
        results += static_cast<char>('0' + match_plan_rules(fields, plan, digits.substr(0, i)));
    return results;
}

struct KeyCase {
    const char *name;
    const char *plan;
    const char *digits;
    const char *results;  // the result after each key
    const char *prefix;   // dial_prefix_rule after the last key
    const char *matched;  // dial_matched_rule after the last key
    int exact;            // dial_exact after the last key
};

void PrintTo(const KeyCase &c, std::ostream *os) {
    *os << "plan \"" << c.plan << "\" digits \"" << c.digits << "\"";
}

class MatchPlanRules : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MatchPlanRules, DecidesAfterEachKey) {
    const KeyCase &c = GetParam();
    DialMatchFields fields;
    clear_dial_match_fields(fields);
    EXPECT_EQ(feed_keys(fields, c.plan, c.digits), c.results);
    EXPECT_STREQ(fields.dial_prefix_rule, c.prefix);
    EXPECT_STREQ(fields.dial_matched_rule, c.matched);
    EXPECT_EQ(fields.dial_exact, c.exact);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchPlanRules,
    ::testing::Values(
        // "*" and two characters: a star command is complete at the third key.
        KeyCase{"StarCommand", "*xx:star_cmd|", "*12", "001", "", "*xx:star_cmd", 0},
        KeyCase{"StarCommandFixedPart", "*xx:star_cmd|", "*1", "00", "*xx", "", 0},
        // The rule of the map line "13, 9": its fixed part at the third digit, complete at the
        // twelfth, which clears the rule fields.
        KeyCase{"MapRuleFixedPart", "013xxxxxxxxx:|", "013", "000", "013xxxxxxxxx", "", 0},
        KeyCase{"MapRule", "013xxxxxxxxx:|", "013123456789", "000000000001", "",
                "013xxxxxxxxx:", 0},
        KeyCase{"MapRuleBehindVoipPlan", "*xx:star_cmd||013xxxxxxxxx:|", "013123456789",
                "000000000001", "", "013xxxxxxxxx:", 0},
        // "." dials at once as soon as the characters before it have matched.
        KeyCase{"Dot", "0x.:|", "01", "02", "", "0x.:", 0},
        // A plain rule equal to the digits is not complete: dialled at the time-out.
        KeyCase{"PlainRule", "110:|", "110", "000", "", "", 1},
        KeyCase{"PlainRuleOutgrown", "110:|", "1101", "0000", "", "", 1},
        // The text after the last "|" is examined only as a wildcard rule...
        KeyCase{"PlainLastRuleNeverCompared", "110", "110", "000", "", "", 0},
        KeyCase{"WildcardLastRule", "0x.", "01", "02", "", "0x.", 0},
        // ... and not once the digits equalled a plain rule.
        KeyCase{"ExactStopsTheLastRule", "110|11x", "110", "000", "", "", 1},
        KeyCase{"LastRuleWithoutExact", "111|11x", "110", "001", "", "11x", 0},
        // A rule that matched the whole number is not the rule whose fixed part was completed
        // last: keep collecting until that rule is complete too.
        KeyCase{"LaterFixedPartWins", "1xx:|12xx:+9|", "1234", "0001", "", "12xx:+9", 0},
        // A rule without a fixed part never becomes the prefix rule, yet completes.
        KeyCase{"OnlyWildcards", "xx:|", "12", "01", "", "", 0},
        KeyCase{"FinalT", "0xT:|", "012", "020", "", "0xT:", 0},
        KeyCase{"EmptyPlan", "", "123", "000", "", "", 0},
        KeyCase{"NoRuleMatches", "*xx:star_cmd|", "123", "000", "", "", 0}),
    [](const ::testing::TestParamInfo<KeyCase> &param) { return param.param.name; });

TEST(MatchPlanRulesFields, TheMapRuleIsThePrefixRuleOnceItsFixedPartIsDialled) {
    DialMatchFields fields;
    clear_dial_match_fields(fields);
    const std::string plan = "013xxxxxxxxx:|";
    EXPECT_EQ(feed_keys(fields, plan, "013"), "000");
    EXPECT_STREQ(fields.dial_prefix_rule, "013xxxxxxxxx");
    EXPECT_STREQ(fields.dial_full_rule, "");
    EXPECT_EQ(match_plan_rules(fields, plan, "013123456789"), 1);
    EXPECT_STREQ(fields.dial_prefix_rule, "");
    EXPECT_STREQ(fields.dial_full_rule, "");
}

TEST(MatchPlanRulesFields, TheLastRuleThatMatchedWholeDecides) {
    LogCapture log;
    DialMatchFields fields;
    clear_dial_match_fields(fields);
    EXPECT_EQ(feed_keys(fields, "0x.:|01xx:|", "01"), "00");
    EXPECT_EQ(match_plan_rules(fields, "0x.:|01xx:|", "012"), 0);  // "01xx" is the prefix rule
    EXPECT_EQ(match_plan_rules(fields, "0x.:|01xx:|", "0123"), 1);
    EXPECT_STREQ(fields.dial_matched_rule, "01xx:");
    EXPECT_GE(log.count(4, "Matched success!"), 3);
}

TEST(MatchPlanRulesLimits, ARuleLongerThanTheFieldsTakesNoPart) {
    LogCapture log;
    DialMatchFields fields;
    clear_dial_match_fields(fields);
    const std::string long_rule = "1" + std::string(130, 'x') + ":";
    const std::string plan = long_rule + "|1x:+9|";
    EXPECT_EQ(feed_keys(fields, plan, "12"), "01");
    EXPECT_STREQ(fields.dial_matched_rule, "1x:+9");
    EXPECT_TRUE(log.contains(2, "FAILED"));

    // At 127 characters the rule still fits.
    const std::string fitting = "1" + std::string(125, 'x') + ":";
    clear_dial_match_fields(fields);
    EXPECT_EQ(match_plan_rules(fields, fitting + "|", "1"), 0);
    EXPECT_EQ(match_plan_rules(fields, fitting + "|", "1" + std::string(125, '5')), 1);
    EXPECT_EQ(std::string(fields.dial_matched_rule), fitting);

    // A plain rule too: digits equal to it do not make the number exact.
    log.clear();
    const std::string long_plain(130, '1');
    clear_dial_match_fields(fields);
    EXPECT_EQ(match_plan_rules(fields, long_plain + ":|", long_plain), 0);
    EXPECT_EQ(fields.dial_exact, 0);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains(2, "FAILED: dial rule of 131 characters is longer than 127, ignored"));
    // A long wildcard rule after the last "|" likewise.
    log.clear();
    EXPECT_EQ(match_plan_rules(fields, "9|1" + std::string(130, 'x'), "1"), 0);
    EXPECT_STREQ(fields.dial_prefix_rule, "");
    EXPECT_EQ(log.lines().size(), 1u);
    // Several long rules in one plan: one line for the key, naming the first.
    log.clear();
    EXPECT_EQ(match_plan_rules(fields, long_plain + "|" + long_rule + "|1x|" + long_rule, "12"), 1);
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const LoggedLine &line) { return line.level == 2; }),
              1);
    EXPECT_TRUE(log.contains(2, "FAILED: dial rule of 130 characters"));
}

TEST(MatchPlanRulesLimits, LongDigitsAndPlansStayInsideTheirTexts) {
    DialMatchFields fields;
    clear_dial_match_fields(fields);
    const std::string digits(10000, '5');
    EXPECT_EQ(match_plan_rules(fields, "5x.:|", digits), 2);
    std::string plan;
    while (plan.size() < 8000) plan += "5xxxxxxx:|";
    EXPECT_EQ(match_plan_rules(fields, plan, digits), 0);
    EXPECT_EQ(match_plan_rules(fields, std::string(10000, '|'), "1"), 0);
}

class MatchDialRule : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_digit_map();
        clear_dial_match_fields(fields);
    }
    void TearDown() override { reset_digit_map(); }
    std::string feed(int line, const std::string &digits, int to_voip) {
        std::string results;
        for (size_t i = 1; i <= digits.size(); ++i)
            results += static_cast<char>(
                '0' + match_dial_rule(fields, line, digits.substr(0, i).c_str(), to_voip));
        return results;
    }
    TempRoot root;
    DialMatchFields fields;
};

TEST_F(MatchDialRule, TheVoipPlanHoldsTheStarCommandRule) {
    EXPECT_EQ(feed(0, "*12", 1), "001");
    EXPECT_STREQ(fields.dial_matched_rule, "*xx:star_cmd");
}

TEST_F(MatchDialRule, ThePstnPlanIsUsedTowardsGsm) {
    setsyscfg("L1_P_DIGIT_MAP", "0x.:|");
    EXPECT_EQ(feed(0, "01", 0), "02");
    clear_dial_match_fields(fields);
    EXPECT_EQ(feed(0, "01", 1), "00");
    clear_dial_match_fields(fields);
    EXPECT_EQ(feed(1, "01", 0), "00");  // line 1 reads L2_P_DIGIT_MAP
}

TEST_F(MatchDialRule, TheLoadedMapFollowsTheLinePlanWhenInUse) {
    root.write_file("/tmp/digit_map", "13, 9\n");
    load_digit_map();
    setsyscfg("USE_LOADED_DIGIT_MAP", "1");
    char plan[DIGIT_MAP_SIZE];
    build_matching_plan(0, 1, plan);
    EXPECT_STREQ(plan, "*xx:star_cmd||013xxxxxxxxx:|");
    EXPECT_EQ(feed(0, "013123456789", 1), "000000000001");

    setsyscfg("USE_LOADED_DIGIT_MAP", "0");
    build_matching_plan(0, 1, plan);
    EXPECT_STREQ(plan, "*xx:star_cmd|");
}

TEST_F(MatchDialRule, UsingTheMapWithoutALoadedMapIsAsIfNotAsked) {
    setsyscfg("USE_LOADED_DIGIT_MAP", "1");
    char plan[DIGIT_MAP_SIZE];
    build_matching_plan(0, 1, plan);
    EXPECT_STREQ(plan, "*xx:star_cmd|");
    build_matching_plan(0, 0, plan);
    EXPECT_STREQ(plan, "");
}

TEST_F(MatchDialRule, APlanAndMapTooLongTogetherAreCutAfterAWholeRule) {
    LogCapture log;
    root.write_file("/tmp/digit_map", "1, 8160\n2, 20\n");  // 8164 + 24 characters
    load_digit_map();
    setsyscfg("USE_LOADED_DIGIT_MAP", "1");
    setsyscfg("L1_V_DIGIT_MAP", "0x.:|");
    char plan[DIGIT_MAP_SIZE];
    build_matching_plan(0, 1, plan);
    // "*xx:star_cmd|0x.:|" and "|" take 19 characters: the map's last rule no longer fits.
    EXPECT_EQ(std::string(plan), "*xx:star_cmd|0x.:||01" + std::string(8160, 'x') + ":|");
    EXPECT_TRUE(log.contains(2, "FAILED"));
}

}  // namespace
