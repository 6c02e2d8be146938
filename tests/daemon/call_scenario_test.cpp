// A connected call: keys relayed both ways, what the VoIP side asks the GSM caller to hear,
// and every way the call ends, each returning both sides to idle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "channel/call_states.h"
#include "channel/gsm_to_voip_states.h"
#include "daemon_scenario.h"
#include "gsm/gsm.h"
#include "platform/config_store.h"

namespace {

using Values = std::vector<uint32_t>;

// Plays calls on a simulated board and checks what the VoIP agent, the GSM module, the DSP and the
// audio line got. Three fixtures give the starting points: a connected call, a GSM call forwarded
// to a fixed number while it still rings, and an idle line. A test injects events through sim,
// moves the clock with advance() and then compares texts and states. Reading agent_got() or
// module_got() also empties it, so a later read shows just what came since.
class CallScenario : public DaemonScenario {
  protected:
    void SetUp() override {
        start();
        bring_up_module();
        sim->agent.registered(0);
        advance(1);
        connect_gsm_call();
        // Forgets the DSP requests made while connecting, so that tones() and detection_modes()
        // list just what the test itself causes.
        sim->dsp.clear(0);
    }

    // Unlike agent_got(), reading does not empty this list: one test sees {2} and later {2, 0}.
    Values tones() { return sim->dsp.values(0, SIM_DSP_TONE_REQUEST); }
    Values detection_modes() { return sim->dsp.values(0, SIM_DSP_DETECT_MODE_REQUEST); }
};

TEST_F(CallScenario, KeysOfTheGsmPartyGoToTheAgentOneByOne) {
    // The DSP reports keys as numbers: 5 is the digit itself, 10 reaches the agent as "*" and 11
    // as "#".
    sim->dsp.key(0, 5);
    sim->dsp.key(0, 10);
    sim->dsp.key(0, 11);
    advance(10);
    EXPECT_EQ(agent_got(), (Texts{"5", "*", "#"}));
}

TEST_F(CallScenario, KeysOfTheGsmPartyTravelInTheAudioWhenInBand) {
    // Both settings are made after the call is connected, so they have to take effect at the next
    // key and not just at the start of a call.
    setsyscfg("ENDPOINT_TYPE", "SIP");
    setsyscfg("INBAND_DTMF", "1");
    sim->dsp.key(0, 5);
    advance(1);
    EXPECT_EQ(agent_got(), Texts{});
}

TEST_F(CallScenario, KeysOfTheVoipPartyGoToTheModuleAsTones) {
    sim->agent.key(0, '7');
    sim->agent.key(0, '#');
    advance(3000);
    EXPECT_EQ(module_got(), (Texts{"AT+VTS=7", "AT+VTS=#"}));
    // The agent's own keys must not be echoed back to it.
    EXPECT_EQ(agent_got(), Texts{});
}

TEST_F(CallScenario, KeyTonesStillQueuedWhenTheCallEndsAreNotSent) {
    for (const char key : std::string("12345")) sim->agent.key(0, key);
    advance(1500);
    // Takes the tones sent in the first 1.5 s out of the list. The later check then covers what
    // follows the hang-up, where a tone still queued would show up beside the ATH.
    const Texts before = module_got();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front(), "AT+VTS=1");
    sim->modem.remote_hangs_up();
    advance(8000);
    EXPECT_EQ(module_got(), (Texts{"ATH"})) << "nothing of the call after its end";
    expect_both_sides_idle();
}

// A flood of keys from the agent: at most a bound of them wait as tones, the rest are dropped
// with one log line, and the next call is answered at once.
TEST_F(CallScenario, FloodOfKeysIsBoundedAndLeavesNothingForTheNextCall) {
    // 20 batches of 50 make 1000 keys within 20 ms, far more than the 32 tones that may wait.
    for (int batch = 0; batch < 20; ++batch) {
        for (int key = 0; key < 50; ++key) sim->agent.key(0, '5');
        advance(1);
    }
    advance(1000);  // every key the agent's socket took has been read
    // The 3 on top of the bound leaves room for queued commands that are not key tones.
    EXPECT_LE(gsm_queue_length(), AT_KEY_TONES_MAX + 3);
    // The text spells out 32 while the check above uses AT_KEY_TONES_MAX, so a changed bound has
    // to be changed here as well.
    EXPECT_EQ(log.count(2, "FAILED: 32 key tones wait for the module, further keys dropped"), 1);
    sim->modem.remote_hangs_up();
    advance(1);
    EXPECT_LE(gsm_queue_length(), 3) << "only the hang-up and the module's polls";
    expect_both_sides_idle();
    // Read just to empty both lists of the first call's texts before the next call.
    module_got();
    agent_got();
    connect_gsm_call();
}

TEST_F(CallScenario, TheVoipSideChoosesWhatTheGsmCallerHears) {
    sim->agent.send(0, "wt");
    advance(1);
    EXPECT_EQ(tones(), (Values{2})) << "ring-back";
    sim->agent.send(0, "music");
    // Tests the edge of the delay: at 499 ms the audio line is still closed, and one more
    // millisecond opens it.
    advance(499);
    EXPECT_EQ(sim->audio.line(0).opens, 0);
    advance(1);
    EXPECT_EQ(sim->audio.line(0).opens, 1) << "music on hold after 500 ms";
    sim->agent.send(0, "ss");
    advance(1);
    EXPECT_EQ(tones(), (Values{2, 0}));
    EXPECT_EQ(sim->audio.line(0).closes, 1) << "silence stops the music";
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
}

TEST_F(CallScenario, AnswerReportsOfEitherSideKeepTheCallUp) {
    sim->agent.answered(0);
    advance(5000);
    // The agent's answer report is acknowledged with "hd", although the GSM call was already up.
    EXPECT_EQ(agent_got(), (Texts{"hd"}));
    EXPECT_EQ(module_got(), Texts{}) << "the answered call is not answered again";
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
    EXPECT_EQ(sim->modem.state.call, SimCall::ACTIVE);
}

struct Ending {
    const char *what;
    // Gets the fixture as well as the board; the endings listed below need just the board.
    std::function<void(DaemonScenario &, SimBoard &)> act;
};

TEST_F(CallScenario, EveryEndingReturnsBothSidesToIdle) {
    const Ending endings[] = {
        {"the VoIP side hangs up", [](DaemonScenario &, SimBoard &b) { b.agent.hung_up(0); }},
        {"the VoIP side is busy", [](DaemonScenario &, SimBoard &b) { b.agent.busy(0); }},
        {"the line loses its registration",
         [](DaemonScenario &, SimBoard &b) { b.agent.registration_lost(0); }},
        {"the GSM side hangs up", [](DaemonScenario &, SimBoard &b) { b.modem.remote_hangs_up(); }},
        {"the module finds the call gone",
         [](DaemonScenario &, SimBoard &b) { b.modem.state.call = SimCall::NONE; }},
    };
    // SetUp() has already connected the call for the first ending. Later rounds must register the
    // line again, since one of the endings takes the registration away, and then connect a new
    // call.
    bool first = true;
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.what);
        if (!first) {
            sim->agent.registered(0);
            advance(1);
            connect_gsm_call();
        }
        first = false;
        ending.act(*this, *sim);
        expect_both_sides_idle();
        // Exactly one "hu" whichever side ended the call, even when the agent itself hung up.
        EXPECT_EQ(agent_got(), (Texts{"hu"}));
    }
}

TEST_F(CallScenario, CallNotAnsweredWithinItsTimeoutEnds) {
    // Enters the state again with a limit of 60 s, counted from here: 59999 ms keep the call up
    // and the next millisecond ends it.
    enter_calling_state(channel(), 60);
    advance(59999);
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
    EXPECT_EQ(agent_got(), Texts{});
    advance(1);
    EXPECT_EQ(agent_got(), (Texts{"hu"})) << "60 s after the state was entered";
    expect_both_sides_idle();
}

TEST_F(CallScenario, NothingOfTheCallSurvivesItsEnd) {
    FxoChannel *call = channel();
    // The fields are set by hand so that a single hang-up has to clear them all; a new field that
    // belongs to one call should be added here and to the checks below.
    call->voip_auth = 1;
    call->ignore_dsp_keys = 1;
    call->dial_tone_count = 3;
    call->vacant_number = 1;
    // The channel takes over this heap copy: the test does not free it and expects the pointer to
    // be null after the call.
    call->pending_dial = strdup("5559999");
    std::strcpy(call->forward_number, "5558888");
    std::strcpy(call->voip_caller_id, "100");
    sim->agent.send(0, "music");
    // Longer than the 500 ms before the music starts, so there is an open audio line for the
    // hang-up to close.
    advance(600);
    sim->agent.hung_up(0);
    expect_both_sides_idle();
    EXPECT_EQ(call->voip_auth, 0);
    EXPECT_EQ(call->ignore_dsp_keys, 0);
    EXPECT_EQ(call->dial_tone_count, 0);
    EXPECT_EQ(call->vacant_number, 0);
    EXPECT_EQ(call->pending_dial, nullptr) << "a refused caller's number is never dialled later";
    EXPECT_STREQ(call->forward_number, "");
    EXPECT_STREQ(call->voip_caller_id, "") << "a stale caller never admits the next one";
    EXPECT_EQ(detection_modes(), (Values{2, 0, 7})) << "the DSP detects the line's keys again";
    EXPECT_EQ(sim->audio.line(0).closes, 1) << "the music is stopped";
}

// Starts with a registered line and no call. The fixed VoIP number is set before start(), and each
// test calls ring_forwarded() to get a GSM call that waits for the VoIP side.
class FixedForwardScenario : public DaemonScenario {
  protected:
    void SetUp() override {
        setsyscfg("L1_FW_NUM_TO_VOIP", "8001");
        start();
        bring_up_module();
        sim->agent.registered(0);
        advance(1);
    }

    // A GSM call still ringing while it is forwarded to the fixed VoIP number: the channel has
    // sent "hd", the caller's number and the number, and waits for the VoIP side.
    void ring_forwarded() {
        sim->modem.incoming_call("5551234");
        // Steps 10 ms at a time until the line leaves idle, so the test goes on soon after the
        // forward. The 5 s limit makes a call that is not taken fail at the assertion below
        // instead of looping for ever.
        for (int waited = 0; waited < 5000 && std::string(state()) == FXO_IDLE_STATE_NAME;
             waited += 10)
            advance(10);
        ASSERT_STREQ(state(), FXO_WAITING_ANSWER_STATE_NAME);
        ASSERT_EQ(gsm_state(), "GSM PRE IN CALL STATE");
        EXPECT_EQ(agent_got(), (Texts{"hd", "RPID 5551234", "8001"}));
        // Drops the commands sent while the call came in, so that tests see what the module gets
        // afterwards.
        module_got();
    }

    // Turns a null state name into an empty string, since a std::string must not be built from
    // null.
    static std::string gsm_state() { return gsm_state_name() != nullptr ? gsm_state_name() : ""; }
};

TEST_F(FixedForwardScenario, BusyAnswerRejectsTheRingingGsmCaller) {
    ring_forwarded();
    sim->agent.busy(0);
    advance(2000);
    EXPECT_EQ(agent_got(), (Texts{"hu", "hu"}));
    // ATH with no ATA before it: the caller is rejected while ringing and not answered first.
    EXPECT_EQ(module_got(), (Texts{"ATH"}));
    expect_both_sides_idle();
}

// The VoIP side gives up before it answers: the GSM caller, whom the module goes on ringing,
// is hung up rather than forwarded to the VoIP side again at the next ring.
TEST_F(FixedForwardScenario, VoipSideEndingBeforeTheAnswerRejectsTheRingingGsmCaller) {
    ring_forwarded();
    sim->agent.hung_up(0);
    advance(2000);
    EXPECT_EQ(module_got(), (Texts{"ATH"}));
    advance(10000);  // three more rings of a caller not hung up
    EXPECT_EQ(agent_got(), (Texts{"hu"})) << "no second forward";
    expect_both_sides_idle();
}

TEST_F(FixedForwardScenario, BusyAnswerAnnouncedThenTheCallEnds) {
    // Both rounds run on the same board, so the second relies on the first leaving both sides
    // idle.
    for (const bool vacant : {false, true}) {
        SCOPED_TRACE(vacant ? "vacant number" : "busy");
        setsyscfg("PSTN_FW_FAIL", "1");
        ring_forwarded();
        if (vacant) sim->agent.send(0, "display VACANT NUMBER");
        // Lets the vacant-number report be handled before the busy answer, which then picks
        // "not_found" instead of "busy" as the prompt.
        advance(1);
        sim->audio.clear(0);
        // Opens are counted over the whole test, so the second round has to compare with this
        // value and not with zero.
        const int opens = sim->audio.line(0).opens;
        const uint64_t busy_at = now();
        sim->agent.busy(0);
        advance(1499);
        EXPECT_EQ(sim->audio.line(0).opens, opens);
        advance(1);
        EXPECT_EQ(sim->audio.line(0).opens, opens + 1) << "the prompt 1.5 s later";
        EXPECT_EQ(agent_got(), (Texts{"hu"}));
        // 1999 ms bring the clock to 3499 ms after the busy answer, the last moment at which the
        // second "hu" must not have come.
        advance(3500 - 1500 - 1);
        EXPECT_EQ(agent_got(), Texts{});
        advance(1);
        EXPECT_EQ(now() - busy_at, 3500u);
        EXPECT_EQ(agent_got(), (Texts{"hu"})) << "3.5 s after the busy answer";
        expect_both_sides_idle();
        EXPECT_EQ(module_got(), (Texts{"ATA", "ATH"}))
            << "the GSM call is answered for the prompt, then ended";
        const std::vector<uint8_t> expected = read_prompt(vacant ? "not_found" : "busy");
        const std::vector<uint8_t> heard = sim->audio.line(0).samples;
        // std::equal reads 80 bytes from both buffers without checking the end of the second, so
        // both sizes are asserted first.
        ASSERT_GE(heard.size(), 80u);
        ASSERT_GE(expected.size(), 80u);
        EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + 80, expected.begin()))
            << "the prompt of the answer";
    }
}

// Whatever reaches the line during the announcement, the GSM caller is never offered to the
// VoIP side again and is hung up 3.5 s after the busy answer; both sides are idle afterwards.
TEST_F(FixedForwardScenario, NothingDuringTheAnnouncementOffersTheCallAgainOrKeepsItUp) {
    setsyscfg("PSTN_FW_FAIL", "1");
    const struct {
        const char *what;
        std::function<void(SimBoard &)> arrives;
    } cases[] = {
        {"the module rings again and reports the ringing call",
         [](SimBoard &board) {
             board.modem.reply({"RING", "+CPAS: 3"});
         }},
        {"the agent offers a call", [](SimBoard &board) { board.agent.ringing(0); }},
        {"keys from both sides",
         [](SimBoard &board) {
             board.dsp.key(0, 5);
             board.agent.key(0, '7');
         }},
        {"the agent hangs up", [](SimBoard &board) { board.agent.hung_up(0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ring_forwarded();
        const uint64_t busy_at = now();
        sim->agent.busy(0);
        // The event arrives 1 s after the busy answer, ahead of the prompt that starts at 1.5 s,
        // and must not move the end at 3.5 s.
        advance(1000);
        c.arrives(*sim);
        advance(3500 - 1000 - 1);
        EXPECT_EQ(agent_got(), (Texts{"hu"})) << "no second forward, nothing else for the agent";
        EXPECT_STRNE(gsm_state().c_str(), "GSM IDLE STATE") << "the announcement goes on";
        advance(1);
        EXPECT_EQ(now() - busy_at, 3500u);
        EXPECT_EQ(agent_got(), (Texts{"hu"})) << "3.5 s after the busy answer";
        expect_both_sides_idle();
        // Just the first and last commands are fixed, which leaves room for others between them;
        // the assertion below guards front() and back() against an empty list.
        const Texts sent = module_got();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), "ATA");
        EXPECT_EQ(sent.back(), "ATH") << "the GSM caller is hung up";
        EXPECT_EQ(agent_got(), Texts{});
    }
}

// The queue is slow (a command's long pause): the announcement ends before its answer went
// out, and the caller still rings until the hang-up is written.  Those rings are the call
// being hung up, never a new call to forward.
TEST_F(FixedForwardScenario, CallerRingingOnUntilTheHangUpGoesOutIsNotForwardedAgain) {
    setsyscfg("PSTN_FW_FAIL", "1");
    ring_forwarded();
    // Holds the module's queue for 10 s. The announcement is over at 3.5 s, so its ATA is still
    // waiting then and has to be withdrawn, leaving ATH as the next command.
    gsm_push_cmd("AT+CLIR=0", 10000);
    sim->agent.busy(0);
    advance(3500);
    // Both "hu" come on time although the module's queue is blocked: the VoIP side does not wait
    // for it.
    EXPECT_EQ(agent_got(), (Texts{"hu", "hu"}));
    advance(12000);
    EXPECT_EQ(agent_got(), Texts{}) << "no second forward";
    EXPECT_EQ(module_got(), (Texts{"AT+CLIR=0", "ATH"})) << "the answer came too late: dropped";
    expect_both_sides_idle();
}

// The status polls wait behind a slow command (the module's settings after registration):
// the module's rings tell that the caller still waits, and the forward is kept.
TEST_F(FixedForwardScenario, RingsKeepTheForwardWhileTheStatusPollWaits) {
    ring_forwarded();
    gsm_push_cmd("AT+CLIR=0", 12000);
    // 11 s of the 12 s pause: no poll could go out yet, and the forward must still stand.
    advance(11000);
    EXPECT_STREQ(state(), FXO_WAITING_ANSWER_STATE_NAME);
    EXPECT_EQ(agent_got(), Texts{});
    sim->agent.answered(0);
    // Runs past the end of the pause, when the waiting ATA can reach the module and the call
    // becomes active.
    advance(4000);
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
    EXPECT_EQ(module_got(), (Texts{"AT+CLIR=0", "ATA"})) << "one status poll waited, not eight";
    EXPECT_EQ(sim->modem.state.call, SimCall::ACTIVE);
}

TEST_F(FixedForwardScenario, AnswerStillQueuedWhenTheCallerHangsUpIsNotSent) {
    ring_forwarded();
    sim->agent.answered(0);
    // Long enough for the agent to get its "hd" but not for ATA to be written, so the hang-up
    // finds the answer still queued.
    advance(1);
    sim->modem.remote_hangs_up();
    advance(5000);
    EXPECT_EQ(module_got(), (Texts{"ATH"}));
    EXPECT_EQ(agent_got(), (Texts{"hd", "hu"}));
    expect_both_sides_idle();
}

TEST_F(FixedForwardScenario, BusyAnswerWithAnUnknownFailureModeOnlyHangsUpTheVoipSide) {
    // A value other than the "1" of the announcement tests: the VoIP side is hung up, but no
    // prompt is played and no ATH is sent, so this test ends with the GSM call still ringing.
    setsyscfg("PSTN_FW_FAIL", "7");
    ring_forwarded();
    sim->agent.busy(0);
    advance(2000);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    EXPECT_EQ(module_got(), Texts{});
    EXPECT_EQ(gsm_state(), "GSM PRE IN CALL STATE") << "the GSM caller still rings";
}

TEST_F(FixedForwardScenario, BusyAnswerToAnOrdinaryCallBeforeTheAnswerRejectsIt) {
    ring_forwarded();
    // Clearing the flag by hand turns the same ringing call into an ordinary one. The agent then
    // gets one "hu", where the fixed forward gives two in BusyAnswerRejectsTheRingingGsmCaller.
    channel()->fixed_forward = 0;
    sim->agent.busy(0);
    advance(2000);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    EXPECT_EQ(module_got(), (Texts{"ATH"}));
    expect_both_sides_idle();
}

// The module is up, but no call is connected and the line is not reported as registered.
class IdleScenario : public DaemonScenario {
  protected:
    void SetUp() override {
        start();
        bring_up_module();
    }
};

TEST_F(IdleScenario, GsmHangUpWhileIdleStillHangsUpTheVoipSide) {
    sim->modem.remote_hangs_up();
    advance(2000);
    // The module's hang-up is passed on as "hu" even without a call, whereas the agent's busy and
    // hang-up in the next test cause no text to either side.
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
}

TEST_F(IdleScenario, BusyOrIdleFromTheAgentWhileIdleIsIgnored) {
    sim->agent.busy(0);
    sim->agent.hung_up(0);
    advance(2000);
    EXPECT_EQ(agent_got(), Texts{});
    EXPECT_EQ(module_got(), Texts{});
}

}  // namespace
