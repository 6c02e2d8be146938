// Call admission: modes, passwords, trusted numbers, disabled directions; and the line
// utilities: mute requests, the board's programs, caller-number texts.
#include "channel/admission.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "sim/sim_programs.h"

namespace {

using Texts = std::vector<std::string>;

class AdmissionTest : public ChannelFixture {
  protected:
    AdmissionTest() : channel(create(0)) {}

    // Turns the loop once without moving the time on, so that pending messages reach the agent.
    // The texts are taken away, so each call returns only what is new since the last.
    Texts sent(int line = 0) {
        loop_advance(0);
        return agent_texts(line);
    }

    FxoChannel *channel;
};

// Lower case and a trailing space both fall back to AUTH_NONE, which shows that nothing is folded
// or trimmed.
TEST_F(AdmissionTest, ModesAreExactWordsOfTheLinesKey) {
    const std::pair<const char *, int> cases[] = {
        {"PASSWD", AUTH_PASSWORD},
        {"TRUSTLIST", AUTH_TRUST_LIST},
        {"PASSWD_TRUSTLIST", AUTH_PASSWORD_OR_TRUST_LIST},
        {"passwd", AUTH_NONE},
        {"PASSWD ", AUTH_NONE},
        {"", AUTH_NONE},
    };
    // Must come before the loop, which sets the key for the first time.
    EXPECT_EQ(fw2voip_auth_mode(channel), AUTH_NONE) << "absent";
    for (const auto &[value, mode] : cases) {
        setsyscfg("L1_FW2VOIP_AUTH_MODE", value);
        setsyscfg("L1_FW2PSTN_AUTH_MODE", value);
        EXPECT_EQ(fw2voip_auth_mode(channel), mode) << value;
        EXPECT_EQ(fw2pstn_auth_mode(channel), mode) << value;
    }
    // The keys count lines from 1 while fxo_create counts from 0.
    setsyscfg("L2_FW2VOIP_AUTH_MODE", "PASSWD");
    EXPECT_EQ(fw2voip_auth_mode(create(1)), AUTH_PASSWORD) << "line 1 reads the key of line 2";
}

TEST_F(AdmissionTest, PasswordsAreReadAtEveryCallAndCutTo31Characters) {
    // An absent password and an empty one both read as null, so callers have one case to test for.
    EXPECT_EQ(pstn_auth_passwd(), nullptr);
    setsyscfg("L1_FW_TO_VOIP_PASSWD", "");
    EXPECT_EQ(pstn_auth_passwd(), nullptr);
    setsyscfg("L1_FW_TO_VOIP_PASSWD", "1234");
    EXPECT_STREQ(pstn_auth_passwd(), "1234");
    // Of the 40 sevens 31 are kept. Reading this direction must also leave the other direction's
    // text intact, as the last check shows.
    setsyscfg("L1_FW_TO_PSTN_PASSWD", std::string(40, '7').c_str());
    EXPECT_STREQ(voip_auth_passwd(), std::string(31, '7').c_str());
    EXPECT_STREQ(pstn_auth_passwd(), "1234") << "one buffer per direction";
}

TEST_F(AdmissionTest, TrustedCallersAreExactNumbersOfTheLine) {
    FxoChannel *other = nullptr;
    // The list is loaded when the channel is created, so both keys have to be set before
    // create(1).
    setsyscfg("L2_PSTN_TRUST_NUM_15", "5551234");
    setsyscfg("L2_VOIP_TRUST_NUM_3", "100");
    other = create(1);
    EXPECT_EQ(pstn_trust_list_cmp(other), 0) << "no caller number: never trusted";
    // One digit short of the trusted 5551234: a comparison by prefix would wrongly accept it.
    other->caller_id = strdup("555123");
    EXPECT_EQ(pstn_trust_list_cmp(other), 0);
    // The caller number is a heap string held by the channel, so the old one is freed before it is
    // replaced.
    std::free(other->caller_id);
    other->caller_id = strdup("5551234");
    EXPECT_EQ(pstn_trust_list_cmp(other), 1);
    EXPECT_EQ(pstn_trust_list_cmp(channel), 0) << "another line's list";

    EXPECT_EQ(voip_trust_list_cmp(other), 0) << "a VoIP caller never reported";
    std::strcpy(other->voip_caller_id, "100");
    EXPECT_EQ(voip_trust_list_cmp(other), 1);
}

TEST_F(AdmissionTest, DisabledDirectionsAreDecimalNumbers) {
    EXPECT_EQ(disable_in(), 0);
    EXPECT_EQ(disable_out(), 0);
    setsyscfg("L1_DISABLE_IN", "1");
    // Decimal parsing stops at the "x", leaving the value 0, so this direction stays enabled.
    setsyscfg("L1_DISABLE_OUT", "0x1");
    EXPECT_EQ(disable_in(), 1);
    EXPECT_EQ(disable_out(), 0) << "decimal: 0x1 is 0";
}

TEST_F(AdmissionTest, MuteRequestsAreSentWhenTheyChangeForEachLineOnItsOwn) {
    FxoChannel *other = create(1);
    mg_mute(channel, 1);
    mg_mute(channel, 1);
    mg_mute(other, 1);
    EXPECT_EQ(sent(0), (Texts{"dtmfmute"}));
    mg_mute(channel, 0);
    EXPECT_EQ(sent(0), (Texts{"dtmfunmute"})) << "another line's request does not hold it back";
    EXPECT_EQ(sent(1), (Texts{"dtmfmute"}));
}

// The request is recorded even while in-band DTMF holds it back. When the setting is removed, the
// same request equals the recorded one, so still nothing is sent.
TEST_F(AdmissionTest, MuteRequestsWithInBandDtmfAreKeptButNotSent) {
    setsyscfg("ENDPOINT_TYPE", "SIP");
    setsyscfg("INBAND_DTMF", "1");
    mg_mute(channel, 1);
    EXPECT_EQ(channel->mute_request, 1);
    unsetsyscfg("INBAND_DTMF");
    mg_mute(channel, 1);
    EXPECT_EQ(sent(), Texts{}) << "the request had not changed";
}

TEST_F(AdmissionTest, BoardProgramsAreStartedWithTheirArguments) {
    ASSERT_TRUE(install_sim_programs());
    // The argument is cut to its first 17 characters, ending at "TOO".
    set_gain("SIMCOM_SIM800_TOO_LONG_A_NAME");
    EXPECT_EQ(wait_for_program_runs(1),
              (Texts{root.path("/usr/bin/set_gain") + " SIMCOM_SIM800_TOO"}));
    // The count waited for below includes the set_gain run, so the reboot is the second entry.
    dev_reboot();
    const Texts runs = wait_for_program_runs(2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], root.path("/sbin/reboot"));
}

struct CidCase {
    const char *text;
    const char *number;
    const char *name;
};

TEST(ParseCid, SplitsAtCommasUpToTheClosingParenthesis) {
    // A missing parenthesis is accepted, and text after it is ignored. In "1,,2)" the second comma
    // becomes part of the name.
    const CidCase cases[] = {
        {"12345,Name)", "12345", "Name"},
        {"12345)", "12345", ""},
        {"12345", "12345", ""},
        {"", "", ""},
        {")", "", ""},
        {"1,,2)", "1", ",2"},
        {"1,A) tail", "1", "A"},
    };
    for (const CidCase &c : cases) {
        char number[CID_FIELD_SIZE];
        char name[CID_FIELD_SIZE];
        EXPECT_EQ(parse_cid(c.text, number, name), 0);
        EXPECT_STREQ(number, c.number) << c.text;
        EXPECT_STREQ(name, c.name) << c.text;
    }
}

TEST(ParseCid, LaterFieldsWriteOverEarlierOnesAndEveryFieldIsBounded) {
    char number[CID_FIELD_SIZE];
    char name[CID_FIELD_SIZE];
    // "Long Name" is stored first, then "Bo" replaces only its first two characters, leaving "Bo"
    // + "ng Name".
    parse_cid("1,Long Name,Bo)", number, name);
    EXPECT_STREQ(name, "Bong Name") << "each later field starts at the name's first character";
    // Of 300 digits 127 are kept, and the fields after the cut are still parsed without harm to
    // the number.
    const std::string long_number(300, '9');
    parse_cid((long_number + ",x)").c_str(), number, name);
    EXPECT_EQ(std::string(number), std::string(127, '9'));
}

}  // namespace
