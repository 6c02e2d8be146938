// Calls that the VoIP agent offers, through the whole daemon on virtual time: the module's
// activity check, the admission, the password, the choice of the GSM number, the VoIP
// caller dialling after a dial tone, and every way each of those states ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "call_flow.h"
#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "channel/gsm_to_voip_states.h"
#include "channel/voip_to_gsm_states.h"
#include "gsm/gsm.h"
#include "media/audio_dev.h"
#include "platform/config_store.h"

namespace {

// Stored as a trusted number before each test here, so a case picks a trusted or an untrusted
// caller by the number alone; "200" is the untrusted one below.
constexpr const char *TRUSTED_VOIP_CALLER = "100";

// Key detection modes: back to normal (the line's own keys), and on the VoIP side's audio.
const Values DETECT_NORMAL{2, 0, 7};
// Each switch of the detection is recorded as three values, so n switches add 3n values to what
// detection_modes() returns.
const Values DETECT_VOIP_SIDE{2, 0, 1};

// The first list is taken by value and extended, so the constants passed in stay as they are for
// the next comparison.
Values joined(Values a, const Values &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class VoipToGsm : public CallFlow {
  protected:
    // The number goes into the store before the daemon comes up, so the daemon never runs without
    // it.
    void SetUp() override {
        setsyscfg("L1_VOIP_TRUST_NUM_2", TRUSTED_VOIP_CALLER);
        bring_up();
    }
};

TEST_F(VoipToGsm, ModuleNotRegisteredRefusesTheCallAtOnce) {
    sim->modem.state.creg = 0;
    // The lost registration has to reach gsm_login_state() before the first offer, otherwise the
    // call would be judged by the earlier state. The wait is at most 20 s of virtual time.
    ASSERT_TRUE(until([] { return gsm_login_state() == 0; }, 20000));
    forget();
    for (const char *offer : {"rg", "fw5550002"}) {
        SCOPED_TRACE(offer);
        const uint64_t offered = now();
        sim->agent.send(0, offer);
        // The clock does not move here, so the refusal must come with the offer itself and not
        // from a timer.
        advance(0);
        EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
        EXPECT_EQ(agent_got(), (Texts{"hu"}));
        advance(5000);
        EXPECT_FALSE(module_written("AT+CPAS", offered)) << "the module is not asked";
        // The number that came with "fw5550002" must not stay behind after the refusal.
        EXPECT_STREQ(channel()->forward_number, "");
    }
}

struct ModuleAnswer {
    const char *what;
    // An empty list makes the module stay silent, which the two tests after the table use.
    std::vector<std::string> answer;  // to "AT+CPAS"
    const char *state;
    Texts agent;
};

// Of the four activity values tried, only 0 lets the caller go on to dialling; 2, 3 and 4 each end
// in idle with "hu" sent to the agent.
TEST_F(VoipToGsm, ModulesActivityDecidesWhetherTheCallGoesOn) {
    const ModuleAnswer cases[] = {
        {"free", {"+CPAS: 0", "OK"}, FXO_USER_DIALING_STATE_NAME, {}},
        {"ringing with a call", {"+CPAS: 3", "OK"}, FXO_IDLE_STATE_NAME, {"hu"}},
        {"in a call", {"+CPAS: 4", "OK"}, FXO_IDLE_STATE_NAME, {"hu"}},
        {"busy otherwise", {"+CPAS: 2", "OK"}, FXO_IDLE_STATE_NAME, {"hu"}},
    };
    for (const ModuleAnswer &c : cases) {
        SCOPED_TRACE(c.what);
        sim->modem.set_answer("AT+CPAS", c.answer);
        voip_call_rings();
        EXPECT_STREQ(state(), c.state);
        EXPECT_EQ(agent_got(), c.agent);
        sim->modem.clear_answers();
        // A refused call is already idle, so only a call that went on is hung up before the next
        // case.
        if (std::string(c.state) != FXO_IDLE_STATE_NAME) voip_hangs_up();
        advance(3000);
        // Drops what this case recorded, so that the next comparison with agent_got() sees only
        // its own messages.
        forget();
    }
}

TEST_F(VoipToGsm, ModuleThatDoesNotAnswerWithin12sRefusesTheCall) {
    sim->modem.set_answer("AT+CPAS", {});
    const uint64_t offered = now();
    sim->agent.ringing(0);
    advance(0);
    sim->agent.caller(0, "0123", "Ann");  // the caller's number may still come
    // The 12 s count from the offer, so the step is computed from that moment: at 11999 ms the
    // call still waits, and 1 ms later it is refused.
    advance(offered + 11999 - now());
    EXPECT_STREQ(state(), PREPARE_OUTGOING_CALL_STATE_NAME);
    EXPECT_STREQ(channel()->voip_caller_id, "0123");
    EXPECT_EQ(agent_got(), Texts{});
    advance(1);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
}

// The agent gets "hu" even though its own side ended the call, and the silent module does not hold
// the channel until the 12 s are over.
TEST_F(VoipToGsm, VoipSideHangingUpWhileTheModuleIsAskedEndsTheCall) {
    sim->modem.set_answer("AT+CPAS", {});
    sim->agent.ringing(0);
    advance(1);
    sim->agent.hung_up(0);
    advance(1);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
}

// A null setting means that it is absent from the store, which is not the same case as "0" or an
// empty text.
struct VoipAdmission {
    const char *what;
    const char *disable_out;  // L1_DISABLE_OUT
    const char *mode;         // L1_FW2PSTN_AUTH_MODE
    const char *password;     // L1_FW_TO_PSTN_PASSWD
    const char *caller;       // "ci" before "rg"; empty: none
    const char *state;
    Texts agent;
};

TEST_F(VoipToGsm, AdmissionDecidesHowTheCallGoesOn) {
    const char *dialling = FXO_USER_DIALING_STATE_NAME;
    // Disabled outgoing calls win over everything else: even the trusted caller gets "hu". A
    // missing password has two outcomes: in PASSWD mode the caller goes straight on to dialling,
    // while in PASSWD_TRUSTLIST mode an untrusted caller is refused because nothing is left to ask
    // for.
    const VoipAdmission cases[] = {
        {"no check", nullptr, nullptr, nullptr, "", dialling, {}},
        {"outgoing calls disabled",
         "1",
         nullptr,
         nullptr,
         TRUSTED_VOIP_CALLER,
         FXO_IDLE_STATE_NAME,
         {"hu"}},
        {"outgoing calls enabled", "0", nullptr, nullptr, "", dialling, {}},
        {"password", nullptr, "PASSWD", "4321", "", VOIP_AUTH_STATE_NAME, {"hd"}},
        {"password mode without a password", nullptr, "PASSWD", nullptr, "", dialling, {}},
        {"trusted caller", nullptr, "TRUSTLIST", "4321", TRUSTED_VOIP_CALLER, dialling, {}},
        {"untrusted caller", nullptr, "TRUSTLIST", "4321", "200", FXO_IDLE_STATE_NAME, {"hu"}},
        {"caller without a number", nullptr, "TRUSTLIST", nullptr, "", FXO_IDLE_STATE_NAME, {"hu"}},
        {"either: trusted", nullptr, "PASSWD_TRUSTLIST", "4321", TRUSTED_VOIP_CALLER, dialling, {}},
        {"either: untrusted asked for the password",
         nullptr,
         "PASSWD_TRUSTLIST",
         "4321",
         "200",
         VOIP_AUTH_STATE_NAME,
         {"hd"}},
        {"either: untrusted without a password",
         nullptr,
         "PASSWD_TRUSTLIST",
         nullptr,
         "200",
         FXO_IDLE_STATE_NAME,
         {"hu"}},
    };
    for (const VoipAdmission &c : cases) {
        SCOPED_TRACE(c.what);
        // All three settings are written or removed for each case, so none carries over from the
        // case before.
        set_or_unset("L1_DISABLE_OUT", c.disable_out);
        set_or_unset("L1_FW2PSTN_AUTH_MODE", c.mode);
        set_or_unset("L1_FW_TO_PSTN_PASSWD", c.password);
        voip_call_rings(c.caller);
        EXPECT_STREQ(state(), c.state);
        EXPECT_EQ(agent_got(), c.agent);
        if (std::string(c.state) != FXO_IDLE_STATE_NAME) voip_hangs_up();
        advance(3000);
        forget();
    }
}

// ---- The password ---------------------------------------------------------------------

class VoipPassword : public VoipToGsm {
  protected:
    // The settings must be stored before the base class brings the daemon up. The password holds a
    // star to show that this key is an ordinary part of it; the "#" typed after it in the tests
    // ends the entry.
    void SetUp() override {
        setsyscfg("L1_FW2PSTN_AUTH_MODE", "PASSWD");
        setsyscfg("L1_FW_TO_PSTN_PASSWD", "4*21");
        VoipToGsm::SetUp();
    }

    // The call is answered and the password tone plays half a second later; the moment of
    // the tone.
    uint64_t asked() {
        const uint64_t answered = voip_call_rings();
        EXPECT_STREQ(state(), VOIP_AUTH_STATE_NAME);
        EXPECT_EQ(agent_got(), (Texts{"hd"}));
        // Stopping at 499 ms and then moving by 1 ms pins the tone to exactly half a second after
        // the answer.
        advance(499);
        EXPECT_EQ(tones(), Values{});
        advance(1);
        EXPECT_EQ(now() - answered, 500u);
        EXPECT_EQ(tones(), (Values{TONE_STOP, TONE_PASSWORD}));
        advance(10);
        EXPECT_EQ(detection_modes(), DETECT_VOIP_SIDE) << "the VoIP side's tones are keys now";
        forget();
        // The clock already stands 10 ms after the returned moment, so a test that measures from
        // the tone has to advance by the difference to now().
        return answered + 500;
    }
};

TEST_F(VoipPassword, RightPasswordFromEitherSourceLetsTheCallerDial) {
    struct Source {
        const char *what;
        bool from_agent;
    };
    const Source sources[] = {
        {"the agent's digit messages", true},
        {"tones in the VoIP audio", false},
    };
    for (const Source &source : sources) {
        SCOPED_TRACE(source.what);
        asked();
        if (source.from_agent)
            voip_keys("4*21#");
        else
            gsm_keys("4*21#");
        EXPECT_STREQ(state(), FXO_USER_DIALING_STATE_NAME);
        EXPECT_EQ(channel()->voip_auth, 0);
        advance(10);
        // The agent's digit messages each switch the detection back (five of them).
        const Values expected = joined(DETECT_NORMAL, DETECT_VOIP_SIDE);
        const Values modes = detection_modes();
        // Expected are two switches, 6 values. With the agent as source, the five keys of "4*21#"
        // add 5 x 3 = 15, which makes 21.
        EXPECT_EQ(modes.size(), expected.size() + (source.from_agent ? 15u : 0u));
        // Stops the test when there are fewer than 6 values, because modes.end() - 6 would then
        // point before the start of the list.
        ASSERT_GE(modes.size(), expected.size());
        EXPECT_EQ(Values(modes.end() - 6, modes.end()), expected)
            << "the check ends, the caller's number is listened for";
        voip_hangs_up();
    }
    EXPECT_FALSE(logged(4, "key=4")) << "the password's keys are not logged";
}

// The first digit from the agent sets ignore_dsp_keys, and the end of the check clears it. If the
// 9 from the audio counted, the entry would be 49*21 and the call would be refused.
TEST_F(VoipPassword, AgentsDigitsMakeTheDspsKeysCountNoMore) {
    asked();
    voip_keys("4");
    EXPECT_EQ(channel()->ignore_dsp_keys, 1);
    gsm_keys("9");  // the same key heard again in the audio
    voip_keys("*21#");
    EXPECT_STREQ(state(), FXO_USER_DIALING_STATE_NAME);
    EXPECT_EQ(channel()->ignore_dsp_keys, 0);
}

// Three calls in a row: a wrong password, a caller who stops after one key, and one who presses
// nothing. Each returns to idle with "hu".
TEST_F(VoipPassword, WrongPasswordOrNoKeyWithin15sEndsTheCall) {
    asked();
    voip_keys("4*2#");
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    EXPECT_EQ(channel()->voip_auth, 0);
    advance(3000);
    forget();

    const uint64_t tone = asked();
    voip_keys("4");
    const uint64_t key = now();
    // The 15 s start again with each key. The key came at least 10 ms after the tone, so this
    // point is at least 15009 ms after the tone and the call is still waiting.
    advance(key + 14999 - now());
    EXPECT_STREQ(state(), VOIP_AUTH_STATE_NAME);
    advance(1);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    advance(3000);
    forget();

    const uint64_t silent = asked();
    advance(silent + 14999 - now());
    EXPECT_STREQ(state(), VOIP_AUTH_STATE_NAME);
    advance(1);
    EXPECT_EQ(agent_got(), (Texts{"hu"})) << "15 s after the tone";
    EXPECT_GT(silent, tone);
}

// The password is removed while the caller is being asked. A single key is then enough: 7 does not
// begin the old password, and no "#" follows it.
TEST_F(VoipPassword, WithoutAPasswordAnyMoreAKeyLetsTheCallerThrough) {
    asked();
    unsetsyscfg("L1_FW_TO_PSTN_PASSWD");
    voip_keys("7");
    EXPECT_STREQ(state(), FXO_USER_DIALING_STATE_NAME);
    EXPECT_EQ(channel()->voip_auth, 0);
}

TEST_F(VoipPassword, EveryEndingDuringThePasswordReturnsToIdle) {
    for (const char *ending : {"idle", "bz"}) {
        SCOPED_TRACE(ending);
        asked();
        // One key is already in, so the ending meets a half-typed password. The second round also
        // shows that a new call is asked afresh afterwards.
        voip_keys("4");
        voip_side_ends(ending);
    }
}

}  // namespace
