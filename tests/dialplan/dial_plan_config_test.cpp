// The plans of a line built from the configuration.
#include <gtest/gtest.h>

#include <string>

#include "dialplan/dial_plan_config.h"
#include "dialplan/dial_rewrite.h"
#include "support/log_capture.h"
#include "platform/config_store.h"
#include "support/temp_root.h"

namespace {

class DialPlanConfig : public ::testing::Test {
protected:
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
    std::string defaults(int line) {
        char rules[DIAL_DEFAULT_RULES_SIZE];
        get_default_dial_plan(line, rules);
        return rules;
    }
    void single_mode(const char *number, const char *prefix) {
        setsyscfg("ENDPOINT_TYPE", "H323");
        setsyscfg("H323_CONFIG_MODE", "SINGLE_MODE");
        setsyscfg("H323_PHONE_NUM", number);
        setsyscfg("H323_GW_PREFIX", prefix);
    }
    TempRoot root;
    LogCapture log;
};

TEST_F(DialPlanConfig, WithoutConfiguration) {
    EXPECT_EQ(voip(0), "*xx:star_cmd|");
    EXPECT_EQ(pstn(0), "");
    EXPECT_EQ(defaults(0), "");
    EXPECT_EQ(log.count(4, "dial_plan="), 1);
    EXPECT_EQ(log.count(4, "prefix="), 2);
}

TEST_F(DialPlanConfig, TheVoipRulesFollowTheStarCommandRule) {
    setsyscfg("L1_V_DIGIT_MAP", "13xxxxxxxxx:|");
    setsyscfg("L2_V_DIGIT_MAP", "0x.");
    EXPECT_EQ(voip(0), "*xx:star_cmd|13xxxxxxxxx:|");
    EXPECT_EQ(voip(1), "*xx:star_cmd|0x.");
    setsyscfg("L1_V_DIGIT_MAP", "");
    EXPECT_EQ(voip(0), "*xx:star_cmd|");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DialPlanConfig, ThePstnPlanOfASipLineIsItsRules) {
    setsyscfg("ENDPOINT_TYPE", "SIP");
    setsyscfg("H323_PHONE_NUM", "8001");
    setsyscfg("L1_P_DIGIT_MAP", "0x.:|86:-86");
    EXPECT_EQ(pstn(0), "0x.:|86:-86");
    EXPECT_EQ(log.count(4, "dial_plan=0x.:|86:-86"), 1);
}

TEST_F(DialPlanConfig, SingleModeStripsTheGatewayNumberAndPrefix) {
    single_mode("8001", "99");
    EXPECT_EQ(defaults(0), "8001:-8001|99:-99|");
    EXPECT_EQ(log.count(4, "prefix=8001:-8001|99:-99|"), 1);
    EXPECT_EQ(pstn(0), "8001:-8001|99:-99|");
    setsyscfg("L1_P_DIGIT_MAP", "0x.");
    EXPECT_EQ(pstn(0), "0x.|8001:-8001|99:-99|");
    setsyscfg("L1_P_DIGIT_MAP", "0x.|");
    EXPECT_EQ(pstn(0), "0x.|8001:-8001|99:-99|");

    // The rules at work: the gateway's own number is stripped from the front.
    char plan[DIAL_PLAN_SIZE];
    get_pstn_dial_plan(0, plan);
    char number[DIAL_NUMBER_SIZE] = "800112345";
    EXPECT_EQ(dial_plan_matching(number, sizeof number, plan, ""), 0);
    EXPECT_STREQ(number, "12345");
}

TEST_F(DialPlanConfig, AnEmptyNumberOrPrefixAddsNothing) {
    single_mode("", "99");
    EXPECT_EQ(defaults(0), "99:-99|");
    unsetsyscfg("H323_GW_PREFIX");
    EXPECT_EQ(defaults(0), "");
}

TEST_F(DialPlanConfig, LineModeUsesTheLinesOwnKeys) {
    setsyscfg("ENDPOINT_TYPE", "H323");
    setsyscfg("H323_CONFIG_MODE", "LINE_MODE");
    setsyscfg("H323_PHONE_NUM", "8001");
    setsyscfg("H323_LINE1_NUMBER", "501");
    setsyscfg("H323_LINE1_GW_PREFIX", "51");
    setsyscfg("H323_LINE2_NUMBER", "502");
    EXPECT_EQ(defaults(0), "501:-501|51:-51|");
    EXPECT_EQ(defaults(1), "502:-502|");
}

TEST_F(DialPlanConfig, GroupModeTakesTheLinesGroupsInOrder) {
    setsyscfg("ENDPOINT_TYPE", "H323");
    setsyscfg("H323_L1_IN_G5", "1");
    setsyscfg("H323_L1_IN_G2", "1");
    setsyscfg("H323_L1_IN_G3", "0");
    setsyscfg("H323_L2_IN_G3", "1");
    for (int group = 1; group <= 8; ++group) {
        const std::string n = std::to_string(group);
        setsyscfg(("H323_GROUP" + n + "_NUMBER").c_str(), (n + "00").c_str());
        setsyscfg(("H323_GROUP" + n + "_GW_PREFIX").c_str(), (n + n).c_str());
    }
    EXPECT_EQ(defaults(0), "200:-200|22:-22|500:-500|55:-55|");
    EXPECT_EQ(defaults(1), "300:-300|33:-33|");
    // Any mode other than the two named ones is group mode.
    setsyscfg("H323_CONFIG_MODE", "OTHER");
    EXPECT_EQ(defaults(0), "200:-200|22:-22|500:-500|55:-55|");
    setsyscfg("ENDPOINT_TYPE", "h323");
    EXPECT_EQ(defaults(0), "");
}

TEST_F(DialPlanConfig, LongConfiguredRulesAreCutAfterTheLastWholeRule) {
    std::string rules;
    while (rules.size() < 300) rules += "12345678:|";  // 10 characters a rule
    setsyscfg("L1_V_DIGIT_MAP", rules.c_str());
    setsyscfg("L1_P_DIGIT_MAP", rules.c_str());
    const std::string voip_plan = voip(0);
    // 13 characters of the star command rule leave room for 24 whole rules.
    EXPECT_EQ(voip_plan, "*xx:star_cmd|" + rules.substr(0, 240));
    EXPECT_EQ(pstn(0), rules.substr(0, 250));
    EXPECT_EQ(log.count(2, "FAILED: L1_V_DIGIT_MAP does not fit the 255-character plan, cut after its last whole rule"), 1);
    EXPECT_EQ(log.count(2, "FAILED: L1_P_DIGIT_MAP does not fit the 255-character plan, cut after its last whole rule"), 1);

    setsyscfg("L1_V_DIGIT_MAP", std::string(300, '5').c_str());  // no whole rule at all
    EXPECT_EQ(voip(0), "*xx:star_cmd|");
}

TEST_F(DialPlanConfig, DefaultRulesThatDoNotFitAreLeftOut) {
    const std::string long_number(70, '7');  // its rule takes 143 characters
    single_mode(long_number.c_str(), "99");
    EXPECT_EQ(defaults(0), "99:-99|");
    EXPECT_TRUE(log.contains(2, "FAILED: default rule for H323_PHONE_NUM"));

    std::string rules;
    while (rules.size() < 250) rules += "1234:|";
    setsyscfg("L1_P_DIGIT_MAP", rules.c_str());  // 252 characters: the defaults do not fit
    log.clear();
    EXPECT_EQ(pstn(0), rules);
    EXPECT_TRUE(log.contains(2, "FAILED: default rules do not fit"));
}

}  // namespace
