// What a call leaves behind in the channel does not reach the next call: each field that a
// teardown could leave set, and a next call that would go wrong if it had been.
#include <gtest/gtest.h>

#include <string>

#include "call_flow.h"
#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "channel/gsm_to_voip_states.h"
#include "channel/voip_to_gsm_states.h"
#include "gsm/gsm.h"
#include "platform/config_store.h"

namespace {

class Leftovers : public CallFlow {
  protected:
    void SetUp() override {
        setsyscfg("L1_V_DIGIT_MAP", "8xxx|");
        setsyscfg("L1_VOIP_TRUST_NUM_1", "100");
        bring_up();
    }

    // A VoIP caller is asked for the password, one key comes as the agent's digit message
    // (the DSP's keys count no more), and the VoIP side hangs up.
    void hang_up_during_the_voip_password() {
        setsyscfg("L1_FW2PSTN_AUTH_MODE", "PASSWD");
        setsyscfg("L1_FW_TO_PSTN_PASSWD", "4321");
        voip_call_rings();
        advance(600);
        voip_keys("4");
        ASSERT_EQ(channel()->voip_auth, 1);
        ASSERT_EQ(channel()->ignore_dsp_keys, 1);
        voip_hangs_up();
        unsetsyscfg("L1_FW2PSTN_AUTH_MODE");
    }

    // A GSM caller dials 8001 with the DSP's keys and the VoIP side answers.
    void gsm_caller_dials() {
        gsm_call_rings();
        advance(2500);
        forget();
        gsm_keys("8001");
        EXPECT_EQ(agent_got(), (Texts{"RPID 5551234", "8001"}));
        EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
    }
};

TEST_F(Leftovers, DspKeysCountAgainAfterAHangUpDuringTheVoipPassword) {
    hang_up_during_the_voip_password();
    gsm_caller_dials();
}

TEST_F(Leftovers, AgentsKeysGoToTheGsmCallAgainAfterAHangUpDuringTheVoipPassword) {
    hang_up_during_the_voip_password();
    connect_gsm_call();
    sim->agent.key(0, '5');
    advance(2500);
    EXPECT_EQ(module_got(), (Texts{"AT+VTS=5"}));
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
}

// The password tone switched the DSP to the VoIP side's audio; the next caller's keys are
// the line's again.
TEST_F(Leftovers, DspListensToTheLineAgainAfterAHangUpDuringTheVoipPassword) {
    setsyscfg("L1_FW2PSTN_AUTH_MODE", "PASSWD");
    setsyscfg("L1_FW_TO_PSTN_PASSWD", "4321");
    voip_call_rings();
    advance(600);
    EXPECT_EQ(detection_modes(), (Values{2, 0, 1}));
    sim->agent.hung_up(0);
    advance(10);
    EXPECT_EQ(detection_modes(), (Values{2, 0, 1, 2, 0, 7}));
    unsetsyscfg("L1_FW2PSTN_AUTH_MODE");
    advance(3000);
    forget();
    gsm_caller_dials();
}

TEST_F(Leftovers, AgentsKeysGoToTheGsmCallAgainAfterABusyEndWhileDialling) {
    voip_call_rings();
    ASSERT_STREQ(state(), FXO_USER_DIALING_STATE_NAME);
    voip_keys("12");
    sim->agent.busy(0);
    expect_both_sides_idle();
    forget();
    connect_gsm_call();
    sim->agent.key(0, '5');
    advance(2500);
    EXPECT_EQ(module_got(), (Texts{"AT+VTS=5"}));
}

TEST_F(Leftovers, VacantNumberReportConcernsOnlyItsOwnCall) {
    setsyscfg("L1_FW_NUM_TO_VOIP", "8001");
    setsyscfg("PSTN_FW_FAIL", "1");
    gsm_call_rings();
    sim->agent.send(0, "display VACANT NUMBER");
    advance(1);
    ASSERT_EQ(channel()->vacant_number, 1);
    sim->agent.hung_up(0);
    sim->modem.remote_hangs_up();
    advance(3000);
    forget();
    gsm_call_rings();
    sim->agent.busy(0);
    advance(5000);
    EXPECT_EQ(prompts(), (Texts{"busy"})) << "not the not-found prompt of the last call";
}

TEST_F(Leftovers, NumberOfARefusedOfferIsNeverDialledLater) {
    struct Offer {
        const char *what;
        const char *datagram;
    };
    const Offer offers[] = {
        {"PDIAL", "PDIAL 5559999\nrg\n"},
        {"group forward", "fw5559999\n"},
    };
    for (const Offer &offer : offers) {
        SCOPED_TRACE(offer.what);
        setsyscfg("L1_DISABLE_OUT", "1");
        const uint64_t refused = now();
        sim->agent.send_datagram(0, offer.datagram);
        advance(1);
        until([&] { return std::string(state()) != PREPARE_OUTGOING_CALL_STATE_NAME; });
        EXPECT_EQ(agent_got(), (Texts{"hu"}));
        unsetsyscfg("L1_DISABLE_OUT");
        voip_call_rings();
        EXPECT_STREQ(state(), FXO_USER_DIALING_STATE_NAME) << "no number: the caller dials";
        advance(2500);
        EXPECT_FALSE(module_written("ATD", refused));
        voip_hangs_up();
        advance(3000);
        forget();
    }
}

TEST_F(Leftovers, CallerNumberOfTheLastCallAdmitsNobody) {
    setsyscfg("L1_FW2PSTN_AUTH_MODE", "TRUSTLIST");
    voip_call_rings("100");
    EXPECT_STREQ(state(), FXO_USER_DIALING_STATE_NAME) << "a trusted caller";
    voip_hangs_up();
    voip_call_rings();
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME) << "the next one, with no number, is refused";
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
}

// A number left unfinished (its rule's fixed part matched) does not hold up the next one,
// whose rule is all wildcards.
TEST_F(Leftovers, UnfinishedNumberLeavesNoRuleBehind) {
    setsyscfg("L1_P_DIGIT_MAP", "xxx|");
    gsm_call_rings();
    advance(2500);
    gsm_keys("80");
    sim->modem.remote_hangs_up();
    expect_both_sides_idle();
    forget();
    voip_call_rings();
    ASSERT_STREQ(state(), FXO_USER_DIALING_STATE_NAME);
    voip_keys("123");
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME) << "complete at the third key";
}

// The module is restarting when the VoIP caller is let through: nothing is dialled and the
// call ends instead of waiting for ever.
TEST_F(Leftovers, ModuleThatCannotDialNowEndsTheCall) {
    setsyscfg("L1_FW_NUM_TO_PSTN", "5550100");
    sim->modem.set_auto_answer(false);
    sim->agent.ringing(0);
    advance(1);
    emit_event_to_gsm("GSMDiscnt", nullptr);
    ata_emit_event(channel(), "GSMIdle", nullptr);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(), (Texts{"HWF", "hu"})) << "the module's restart, then the end";
    EXPECT_TRUE(logged(2, "the GSM module cannot dial now, call ended"));
}

}  // namespace
