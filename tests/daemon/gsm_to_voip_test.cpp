// Calls that arrive over GSM, through the whole daemon on virtual time: the admission, the
// fixed forward while the caller rings, the password, dialling a VoIP number by keys, the
// star commands, and every way each of those states ends.
#include <gtest/gtest.h>

#include <string>

#include "call_flow.h"
#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "channel/gsm_to_voip_states.h"
#include "gsm/gsm.h"
#include "media/audio_dev.h"
#include "platform/config_store.h"
#include "sms/sms_receive.h"

namespace {

constexpr const char *TRUSTED_CALLER = "5550001";

// Brings the daemon up with one trusted number and leaves the ringing of a call to the tests.
// Derived fixtures make their own settings first and then run this SetUp, so these are in place
// when the daemon starts. A test typically lets a caller ring, checks the state the admission
// chose, acts for one of the two parties and compares what the agent and the module received.
// Limits are checked one millisecond before and at their end, counted from a moment the test has
// kept.
class GsmToVoip : public CallFlow {
  protected:
    void SetUp() override {
        // The number is stored under the third trust entry and this fixture fills no other, so a
        // match has to be found there.
        setsyscfg("L1_PSTN_TRUST_NUM_3", TRUSTED_CALLER);
        bring_up();
    }

    // The GSM party hangs up and both sides end the call.
    void gsm_hangs_up() {
        sim->modem.remote_hangs_up();
        expect_both_sides_idle();
        // Drops the "hu" and the module commands of the ending, so the next call starts with empty
        // lists.
        forget();
    }
};

// One combination of settings and caller with its outcome. A null mode, password or fixed number
// removes the setting, so nothing of the previous case remains. The agent and module lists hold
// all that both received in the first 2.5 s.
struct AdmissionCase {
    const char *what;
    const char *mode;      // L1_FW2VOIP_AUTH_MODE
    const char *password;  // L1_FW_TO_VOIP_PASSWD
    const char *fixed;     // L1_FW_NUM_TO_VOIP
    const char *caller;    // null: the module reports no number
    const char *state;     // after the admission
    Texts agent;
    Texts module;
};

// A password is asked for only if one is set and the mode is spelled in capitals. In "TRUSTLIST"
// mode a stranger is refused even when a password exists; in "PASSWD_TRUSTLIST" mode the password
// is the second chance. The fixed forward comes after these checks: without a password the caller
// rings on and the module gets no "ATA", while with one the call has to be answered before the
// keys can be heard.
TEST_F(GsmToVoip, AdmissionDecidesHowTheCallGoesOn) {
    const Texts answered{"hd"};
    const Texts forwarded{"hd", "RPID 5551234", "8001"};
    const AdmissionCase cases[] = {
        {"no check: the caller dials",
         nullptr,
         nullptr,
         nullptr,
         GSM_CALLER,
         FXO_DIAL_STATE_NAME,
         answered,
         {"ATA"}},
        {"password",
         "PASSWD",
         "1234",
         nullptr,
         GSM_CALLER,
         PSTN_AUTH_STATE_NAME,
         answered,
         {"ATA"}},
        {"password mode without a password",
         "PASSWD",
         nullptr,
         nullptr,
         GSM_CALLER,
         FXO_DIAL_STATE_NAME,
         answered,
         {"ATA"}},
        {"password mode in lower case is no check",
         "passwd",
         "1234",
         nullptr,
         GSM_CALLER,
         FXO_DIAL_STATE_NAME,
         answered,
         {"ATA"}},
        {"trusted caller",
         "TRUSTLIST",
         nullptr,
         nullptr,
         TRUSTED_CALLER,
         FXO_DIAL_STATE_NAME,
         answered,
         {"ATA"}},
        {"untrusted caller",
         "TRUSTLIST",
         "1234",
         nullptr,
         GSM_CALLER,
         FXO_IDLE_STATE_NAME,
         {"hu"},
         {"ATH"}},
        {"caller without a number",
         "TRUSTLIST",
         nullptr,
         nullptr,
         nullptr,
         FXO_IDLE_STATE_NAME,
         {"hu"},
         {"ATH"}},
        {"either: trusted",
         "PASSWD_TRUSTLIST",
         "1234",
         nullptr,
         TRUSTED_CALLER,
         FXO_DIAL_STATE_NAME,
         answered,
         {"ATA"}},
        {"either: untrusted asked for the password",
         "PASSWD_TRUSTLIST",
         "1234",
         nullptr,
         GSM_CALLER,
         PSTN_AUTH_STATE_NAME,
         answered,
         {"ATA"}},
        {"either: untrusted without a password",
         "PASSWD_TRUSTLIST",
         nullptr,
         nullptr,
         GSM_CALLER,
         FXO_IDLE_STATE_NAME,
         {"hu"},
         {"ATH"}},
        {"fixed forward: the caller rings on",
         nullptr,
         nullptr,
         "8001",
         GSM_CALLER,
         FXO_WAITING_ANSWER_STATE_NAME,
         forwarded,
         {}},
        {"trusted caller forwarded",
         "TRUSTLIST",
         nullptr,
         "8001",
         TRUSTED_CALLER,
         FXO_WAITING_ANSWER_STATE_NAME,
         {"hd", "RPID 5550001", "8001"},
         {}},
        {"password before the fixed forward",
         "PASSWD",
         "1234",
         "8001",
         GSM_CALLER,
         PSTN_AUTH_STATE_NAME,
         answered,
         {"ATA"}},
    };
    for (const AdmissionCase &c : cases) {
        SCOPED_TRACE(c.what);
        set_or_unset("L1_FW2VOIP_AUTH_MODE", c.mode);
        set_or_unset("L1_FW_TO_VOIP_PASSWD", c.password);
        set_or_unset("L1_FW_NUM_TO_VOIP", c.fixed);
        // Without this flag the module does not report the caller's number; the empty string
        // passed below goes with it.
        sim->modem.state.clip = c.caller != nullptr;
        gsm_call_rings(c.caller != nullptr ? c.caller : "");
        // The state is checked as soon as the ringing is reported; the commands to the module take
        // longer and are read after 2.5 s.
        EXPECT_STREQ(state(), c.state);
        advance(2500);
        EXPECT_EQ(agent_got(), c.agent);
        EXPECT_EQ(module_got(), c.module);
        // A refused call has already ended, so there is no caller left to hang up.
        if (std::string(c.state) != FXO_IDLE_STATE_NAME) gsm_hangs_up();
        EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
        forget();
    }
}

// A line not registered with the VoIP server answers the caller without telling the agent,
// plays the login failure prompt 3 s after the call was reported and ends it 31.5 s after.
TEST_F(GsmToVoip, LineNotRegisteredAnswersWithTheLoginFailurePromptThenEnds) {
    sim->agent.registration_lost(0);
    advance(1);
    // Losing the registration may itself leave texts; they are dropped so that the later check can
    // show the agent hears nothing of the call.
    forget();
    const uint64_t reported = gsm_call_rings();
    EXPECT_STREQ(state(), FXO_DIAL_STATE_NAME);
    const int opens = audio_opens();
    advance(2999);
    EXPECT_EQ(audio_opens(), opens);
    advance(1);
    EXPECT_EQ(audio_opens(), opens + 1) << "the prompt 3 s after the call was reported";
    EXPECT_EQ(agent_got(), Texts{}) << "the agent is not told";
    EXPECT_EQ(module_got(), (Texts{"ATA"}));
    // 2999 + 1 ms have passed since the report; these 28499 bring the clock to 31499, one
    // millisecond before the end.
    advance(31500 - 3000 - 1);
    EXPECT_STREQ(state(), FXO_DIAL_STATE_NAME);
    advance(1);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(now() - reported, 31500u);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    advance(1500);
    EXPECT_EQ(module_got(), (Texts{"ATH"}));
    EXPECT_EQ(prompts(), (Texts{"login_fail"}));
}

// The refusals come first: an unregistered line does not let an untrusted caller dial.
TEST_F(GsmToVoip, LineNotRegisteredStillRefusesAnUntrustedCaller) {
    setsyscfg("L1_FW2VOIP_AUTH_MODE", "TRUSTLIST");
    sim->agent.registration_lost(0);
    advance(1);
    forget();
    gsm_call_rings();
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    // Goes past the 3 s after which an unregistered line would play its prompt, so the empty list
    // of prompts below means something.
    advance(4000);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    EXPECT_EQ(module_got(), (Texts{"ATH"}));
    EXPECT_EQ(prompts(), Texts{});
}

// ---- The fixed forward ----------------------------------------------------------------

class FixedForward : public GsmToVoip {
  protected:
    void SetUp() override {
        setsyscfg("L1_FW_NUM_TO_VOIP", "8001");
        GsmToVoip::SetUp();
    }

    // The moment the module last reported the ringing call.
    uint64_t last_ringing_report() {
        uint64_t last = 0;
        for (const SimTranscript::Entry &entry : sim->modem.transcript().entries())
            if (entry.direction == SimTranscript::Direction::FROM_SIMULATOR &&
                (entry.bytes.find("+CPAS: 3") != std::string::npos ||
                 entry.bytes.find("RING") != std::string::npos))
                last = entry.ms;
        return last;
    }
};

TEST_F(FixedForward, CalledPartyAnswersAndTheCallIsConnected) {
    gsm_call_rings();
    EXPECT_EQ(agent_got(), (Texts{"hd", "RPID 5551234", "8001"}));
    // The hook state is 2 while the forward waits and becomes 1 once the called party has
    // answered.
    EXPECT_EQ(channel()->hook_state, 2);
    sim->agent.answered(0);
    advance(1500);
    EXPECT_EQ(agent_got(), (Texts{"hd"}));
    // The "ATA" appears only now: the GSM caller is answered after the VoIP side has picked up,
    // and rang on until then.
    EXPECT_EQ(module_got(), (Texts{"ATA"}));
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
    EXPECT_EQ(channel()->hook_state, 1);
    gsm_hangs_up();
}

TEST_F(FixedForward, RingingReportsKeepTheForwardAliveTheLastOneEndsIt6sLater) {
    gsm_call_rings();
    sim->modem.ring();  // the module rings on, and reports it at every status poll
    advance(20000);
    EXPECT_STREQ(state(), FXO_WAITING_ANSWER_STATE_NAME);
    forget();
    sim->modem.set_answer("AT+CPAS", {});  // the reports stop, and the rings
    sim->modem.ring_interval_ms = 0;
    advance(3000);
    const uint64_t last = last_ringing_report();
    advance(last + 5999 - now());
    EXPECT_STREQ(state(), FXO_WAITING_ANSWER_STATE_NAME);
    EXPECT_EQ(agent_got(), Texts{});
    advance(1);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
}

// The module is left idle in every case; only a caller who hung up or gave up is gone from the
// network (a VoIP side that hangs up first leaves the caller ringing: the module is not told
// to reject the call).
TEST_F(FixedForward, EveryEndingWhileTheCallerRingsReturnsToIdle) {
    struct Ending {
        const char *what;
        void (*act)(SimBoard &);
    };
    const Ending endings[] = {
        {"the VoIP side hangs up", [](SimBoard &b) { b.agent.hung_up(0); }},
        {"the GSM caller hangs up", [](SimBoard &b) { b.modem.remote_hangs_up(); }},
        {"the module finds the caller gone",
         [](SimBoard &b) { b.modem.state.call = SimCall::NONE; }},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.what);
        gsm_call_rings();
        forget();
        ending.act(*sim);
        // expect_both_sides_idle would not do here, because it also requires the call to be gone
        // from the network, and that is not so after the VoIP side hangs up first.
        advance(3000);
        EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
        EXPECT_EQ(channel()->hook_state, 0);
        EXPECT_EQ(agent_got(), (Texts{"hu"}));
        EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
        // Ends the call for the network in the case where the caller was left ringing. The next
        // pass needs a module without a call, and the 3 s that follow let the daemon notice.
        sim->modem.state.call = SimCall::NONE;
        advance(3000);
        forget();
    }
}

// An SMS dial sends the number itself and waits for the answer in the same state.
TEST_F(FixedForward, SmsDialWaitsForTheAnswerAsAForwardDoes) {
    // The function is reached through a pointer that start-up has to fill in; calling it while
    // null would crash the test run.
    ASSERT_NE(sms_peers().wait_answer, nullptr);
    const uint64_t sent = now();
    sms_peers().wait_answer(channel(), SMS_DIAL_ANSWER_TIMEOUT_S);
    EXPECT_STREQ(state(), FXO_WAITING_ANSWER_STATE_NAME);
    // Nothing rings here, so no report renews the wait and the 6 s count from the call of
    // wait_answer.
    advance(sent + 5999 - now());
    EXPECT_EQ(agent_got(), Texts{});
    advance(1);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(), (Texts{"hu"})) << "no answer within 6 s";
}

// ---- The password ---------------------------------------------------------------------

class Password : public GsmToVoip {
  protected:
    void SetUp() override {
        setsyscfg("L1_FW2VOIP_AUTH_MODE", "PASSWD");
        // The star is part of the password, so the right entry "12*4#" also shows that only the
        // pound key ends the entry.
        setsyscfg("L1_FW_TO_VOIP_PASSWD", "12*4");
        GsmToVoip::SetUp();
    }

    // The caller is answered, the agent's dial tone starts the prompt; the moment the
    // caller's 15 s for a key began.
    uint64_t prompted() {
        gsm_call_rings();
        EXPECT_STREQ(state(), PSTN_AUTH_STATE_NAME);
        sim->agent.send(0, "dl");
        // Lets the daemon take the dial tone message without moving the clock, so that the next
        // 1500 ms are counted from its arrival.
        advance(0);
        advance(1499);
        EXPECT_EQ(tones(), Values{}) << "the tone stops 1.5 s after the agent's dial tone";
        advance(1);
        EXPECT_EQ(tones(), (Values{TONE_STOP}));
        // The 15 s for a key begin here, when the tone stops, and not when the prompt starts 1.5 s
        // later.
        const uint64_t asked = now();
        const int opens = audio_opens();
        advance(1499);
        EXPECT_EQ(audio_opens(), opens);
        advance(1);
        EXPECT_EQ(audio_opens(), opens + 1) << "the prompt 1.5 s after the tone stopped";
        // Gives the prompt time to play to its end before it is recognised. The helper therefore
        // returns 5500 ms after the moment it reports, with 9500 ms of the 15 s left.
        advance(4000);
        EXPECT_EQ(prompts(), (Texts{"passwd"}));
        forget();
        return asked;
    }

    void expect_ended() {
        // The agent's texts are not checked here, because the number of "hu" differs between the
        // endings; each test compares them itself.
        EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
        advance(1500);
        EXPECT_EQ(module_got(), (Texts{"ATH"}));
    }
};

TEST_F(Password, RightPasswordLetsTheCallerDialWithin15s) {
    prompted();
    gsm_keys("12*4#");
    const uint64_t entered = now();
    EXPECT_STREQ(state(), FXO_DIAL_STATE_NAME);
    advance(5000);
    EXPECT_EQ(prompts(), (Texts{"enter"}));
    EXPECT_EQ(agent_got(), Texts{});
    // 5000 ms of the 15 s went to the "enter" prompt, so 9999 are left to the last millisecond
    // before the end.
    advance(entered + 14999 - now());
    EXPECT_STREQ(state(), FXO_DIAL_STATE_NAME);
    advance(1);
    EXPECT_EQ(agent_got(), (Texts{"hu"})) << "15 s without a first digit";
    expect_ended();
    EXPECT_FALSE(logged(4, "key=1")) << "the password's keys are not logged";
}

// Both a wrong entry and an abandoned one count as failures. The first fails at its pound key,
// hence 0; the second when 15 s have passed without another key.
struct FailedAttempt {
    const char *what;
    const char *keys;
    uint64_t fail_after_ms;  // from the last key to the wrong-password prompt's request
};

TEST_F(Password, FailedAttemptPlaysTheWrongPasswordPromptAndEnds2sLater) {
    const FailedAttempt cases[] = {
        {"wrong password", "1234#", 0},
        {"a part of the password, then nothing", "12", 15000},
    };
    for (const FailedAttempt &c : cases) {
        SCOPED_TRACE(c.what);
        prompted();
        gsm_keys(c.keys);
        if (c.fail_after_ms > 0) advance(c.fail_after_ms);
        // The prompt and the end of the call are both timed from the failure, not from the last
        // key.
        const uint64_t failed = now();
        const int opens = audio_opens();
        EXPECT_STREQ(state(), PSTN_AUTH_STATE_NAME);
        advance(PASSWORD_RESULT_DELAY_MS - 1);
        EXPECT_EQ(audio_opens(), opens);
        advance(1);
        EXPECT_EQ(audio_opens(), opens + 1) << "the prompt half a second after";
        // Together with the delay already waited this makes 1999 ms, so the next millisecond is
        // the end at 2000.
        advance(1999 - PASSWORD_RESULT_DELAY_MS);
        EXPECT_STREQ(state(), PSTN_AUTH_STATE_NAME);
        EXPECT_EQ(agent_got(), Texts{});
        advance(1);
        EXPECT_EQ(now() - failed, 2000u);
        EXPECT_EQ(agent_got(), (Texts{"hu"}));
        expect_ended();
        EXPECT_EQ(prompts(), (Texts{"wrong_pw"}));
        forget();
    }
}

// A key pressed before the 2 s are over cancels the end of the call. The earlier entry is not
// cleared: after "9#" and "1" the digits are "91", without the pound key. The 15 s then run from
// the new key, and the 2 s of a failed attempt follow, 17 s in all.
TEST_F(Password, KeyWithin2sOfAWrongPasswordGivesAnother15s) {
    prompted();
    gsm_keys("9#");
    advance(1000);
    gsm_keys("1");
    const uint64_t key = now();
    advance(14999);
    EXPECT_STREQ(state(), PSTN_AUTH_STATE_NAME);
    EXPECT_EQ(channel()->sm.digits, std::string("91")) << "appended to the wrong entry";
    // 14999 + 2000 ms make 16999: the entry has failed again, but the call is still up for one
    // more millisecond.
    advance(1 + 1999);
    EXPECT_STREQ(state(), PSTN_AUTH_STATE_NAME);
    advance(1);
    EXPECT_EQ(now() - key, 17000u);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    expect_ended();
}

TEST_F(Password, NoKeyWithin15sOfThePromptEndsTheCallOnBothSides) {
    const uint64_t asked = prompted();
    advance(asked + 14999 - now());
    EXPECT_STREQ(state(), PSTN_AUTH_STATE_NAME);
    advance(1);
    // Without any key the call ends at the limit itself, without the 2 s of a failed attempt, and
    // the agent gets "hu" twice where a failed attempt sends one.
    EXPECT_EQ(agent_got(), (Texts{"hu", "hu"}));
    expect_ended();
}

TEST_F(Password, WithoutAPasswordAnyMoreKeysAreDroppedAndTheCallEnds) {
    const uint64_t asked = prompted();
    // The password disappears while the caller is being asked for it, so there is nothing left to
    // compare the keys with.
    unsetsyscfg("L1_FW_TO_VOIP_PASSWD");
    gsm_keys("12*4#");
    EXPECT_STREQ(channel()->sm.digits, "");
    // The dropped keys do not renew the wait. They came at least 5.5 s after the tone stopped; had
    // they counted, the call would have lasted that much longer.
    advance(asked + 15000 - now());
    EXPECT_EQ(agent_got(), (Texts{"hu", "hu"})) << "15 s after the prompt, as without keys";
    expect_ended();
}

TEST_F(Password, EveryEndingDuringThePasswordReturnsToIdle) {
    struct Ending {
        const char *what;
        void (*act)(SimBoard &);
        Texts agent;
    };
    const Ending endings[] = {
        {"the VoIP side hangs up", [](SimBoard &b) { b.agent.hung_up(0); }, {"hu"}},
        {"the VoIP side is busy", [](SimBoard &b) { b.agent.busy(0); }, {"hu"}},
        {"the GSM caller hangs up", [](SimBoard &b) { b.modem.remote_hangs_up(); }, {"hu"}},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.what);
        prompted();
        // Leaves a part of the password entered, so the endings are tried in the middle of an
        // entry.
        gsm_keys("12");
        ending.act(*sim);
        expect_both_sides_idle();
        EXPECT_EQ(agent_got(), ending.agent);
        forget();
    }
}

// After the right password the fixed forward is dialled; its called party's answer connects
// the call, however long it rings.
TEST_F(Password, RightPasswordDialsTheFixedForwardWhoseAnswerConnects) {
    // Set after start-up and before the call rings; the forward is used once the password has been
    // accepted.
    setsyscfg("L1_FW_NUM_TO_VOIP", "8001");
    prompted();
    gsm_keys("12*4#");
    // This "hd" is sent for the forward. The one from answering the caller was dropped at the end
    // of prompted().
    EXPECT_EQ(agent_got(), (Texts{"hd", "RPID 5551234", "8001"}));
    forget();
    // Longer than both the 6 s of a ringing forward and the 15 s for a key, so neither limit
    // applies here.
    advance(30000);
    EXPECT_STREQ(state(), FXO_WAITING_ANSWER_STATE_NAME);
    EXPECT_EQ(agent_got(), Texts{});
    sim->agent.send(0, "wt");
    advance(1);
    // The GSM call is already answered, so the caller is played the ring-back as a tone.
    EXPECT_EQ(tones(), (Values{TONE_RINGBACK}));
    sim->agent.answered(0);
    advance(1500);
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
    EXPECT_EQ(channel()->hook_state, 1);
    EXPECT_EQ(module_got(), Texts{}) << "the GSM call was answered for the password";
    sim->agent.hung_up(0);
    expect_both_sides_idle();
    // No "hd" comes before the "hu": here the called party's answer sends the agent nothing,
    // unlike the forward of a caller who is still ringing.
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
}

}  // namespace
