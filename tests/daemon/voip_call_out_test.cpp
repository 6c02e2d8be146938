// A VoIP call placed over GSM: which number is dialled, when the VoIP call is answered, the
// VoIP caller dialling after a dial tone, numbers the module cannot dial, who hangs up first,
// and calls that meet: a GSM call while a VoIP call is set up, a second offer during a call,
// two lines and one module.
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

// Calls from the VoIP side to GSM, checked at both ends: agent_got() shows what the VoIP agent was
// told and module_got() what the module was sent. Both give only what is new since they were last
// read, so the order of the checks matters. tones() and detection_modes() keep growing until
// forget().
class CallOut : public CallFlow {
  protected:
    void SetUp() override { bring_up(); }

    // The module dialled `number` ("ATD%s;") and the call waits in the connected state.
    void expect_dialled(const std::string &number) {
        advance(2500);
        // The whole list is compared, so any further command to the module in these 2.5 seconds
        // fails the test too.
        EXPECT_EQ(module_got(), (Texts{"ATD" + number + ";"}));
        // The line is in its connected state while the module is still dialling. The state's name
        // therefore does not tell whether the callee has answered; voip_offhook does.
        EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
        EXPECT_STREQ(gsm_state_name(), "GSM DIALING STATE");
    }

    // The GSM callee answers: the VoIP call is answered ("hd") when the module reports it.
    void callee_answers() {
        sim->modem.remote_answers();
        EXPECT_TRUE(until([&] { return channel()->voip_offhook == 1; }, 5000));
        EXPECT_EQ(agent_got(), (Texts{"hd"}));
    }
};

// One way of choosing the number. The cases give several numbers at once, and the one expected in
// dialled shows which source goes first.
struct NumberChoice {
    const char *what;
    const char *pdial;       // "PDIAL" before the offer; null: none
    const char *forward;     // a group forward's number ("fw"); null: an ordinary "rg"
    const char *one_shot;    // L1_T_FW_NUM_TO_PSTN; null: absent, "=": as the last call left it
    const char *configured;  // L1_FW_NUM_TO_PSTN
    const char *dialled;
    const char *one_shot_after;  // null: absent
};

TEST_F(CallOut, NumberGivenWithTheCallComesFirstThenTheLinesNumbers) {
    // The cases run in order and the fourth needs the third. The third dials the one-shot number
    // and leaves it empty, and the fourth keeps that empty value ("=") and so falls through to the
    // configured number. In the first two, another source wins and the one-shot number stays for a
    // later call.
    const NumberChoice cases[] = {
        {"PDIAL first", "5550001", "5550002", "5550003", "5550004", "5550001", "5550003"},
        {"then the group forward", nullptr, "5550002", "5550003", "5550004", "5550002", "5550003"},
        {"then the one-shot number", nullptr, nullptr, "5550003", "5550004", "5550003", ""},
        {"which is gone after use", nullptr, nullptr, "=", "5550004", "5550004", ""},
        {"then the configured number", nullptr, nullptr, nullptr, "5550004", "5550004", nullptr},
        {"PDIAL rewritten by the PSTN plan", "0049301234", nullptr, nullptr, nullptr, "0301234",
         nullptr},
        {"the group forward too", nullptr, "0049301234", nullptr, nullptr, "0301234", nullptr},
        {"blanks before a forward's number", nullptr, "  5550002", nullptr, nullptr, "5550002",
         nullptr},
    };
    // The plan takes 0049 off the front and puts 0 there instead: 0049301234 becomes 301234 and
    // then 0301234. Numbers starting with 555 do not match and are dialled as given.
    setsyscfg("L1_P_DIGIT_MAP", "0049:-0049+0|");
    for (const NumberChoice &c : cases) {
        SCOPED_TRACE(c.what);
        set_or_unset("L1_FW_NUM_TO_PSTN", c.configured);
        if (c.one_shot == nullptr || std::string(c.one_shot) != "=")
            set_or_unset("L1_T_FW_NUM_TO_PSTN", c.one_shot);
        // PDIAL has to be there before the offer, because the call takes its number as it is set
        // up.
        if (c.pdial != nullptr) sim->agent.dial_on_gsm(0, c.pdial);
        if (c.forward != nullptr)
            sim->agent.send(0, std::string("fw") + c.forward);
        else
            sim->agent.ringing(0);
        advance(1);
        // The result is not checked here. If the line never leaves the state, expect_dialled()
        // fails on the state's name.
        until([&] { return std::string(state()) != PREPARE_OUTGOING_CALL_STATE_NAME; });
        expect_dialled(c.dialled);
        EXPECT_EQ(agent_got(), Texts{}) << "the VoIP call is answered when the callee answers";
        const char *one_shot = getsyscfg("L1_T_FW_NUM_TO_PSTN");
        // Absent and empty are different results: a number that was used up stays behind as an
        // empty setting, while one never set stays absent.
        EXPECT_EQ(one_shot != nullptr, c.one_shot_after != nullptr);
        if (one_shot != nullptr && c.one_shot_after != nullptr) {
            EXPECT_STREQ(one_shot, c.one_shot_after);
        }
        EXPECT_EQ(channel()->pending_dial, nullptr) << "taken by the call";
        callee_answers();
        EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
        sim->agent.hung_up(0);
        advance(2500);
        EXPECT_EQ(module_got(), (Texts{"ATH"}));
        expect_both_sides_idle();
        // Clears what was recorded, so that the next case compares only its own messages and
        // tones.
        forget();
    }
}

// With an endpoint that answers at once, the VoIP call is answered before the number is
// dialled; otherwise when the callee answers.
TEST_F(CallOut, EndpointDecidesWhenTheVoipCallIsAnswered) {
    struct Case {
        const char *endpoint;
        const char *sip_183;
        Texts at_once;
    };
    // A SIP endpoint answers at once unless SIP_183 is "1"; absent and "0" act alike. H323 waits
    // for the callee.
    const Case cases[] = {
        {"SIP", nullptr, {"hd"}}, {"SIP", "0", {"hd"}}, {"SIP", "1", {}}, {"H323", nullptr, {}}};
    setsyscfg("L1_FW_NUM_TO_PSTN", "5550004");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + (c.sip_183 ? c.sip_183 : "-"));
        setsyscfg("ENDPOINT_TYPE", c.endpoint);
        set_or_unset("SIP_183", c.sip_183);
        voip_call_rings();
        EXPECT_EQ(agent_got(), c.at_once);
        expect_dialled("5550004");
        sim->modem.remote_answers();
        advance(5000);
        // The earlier "hd" was already read above, so this is a new one. Endpoints that answered
        // at once are therefore told twice.
        EXPECT_EQ(agent_got(), (Texts{"hd"})) << "and when the callee answers";
        voip_hangs_up();
        advance(3000);
        forget();
    }
}

// ---- The VoIP caller dials ------------------------------------------------------------

class UserDialing : public CallOut {
  protected:
    void SetUp() override {
        // Set before the base class brings the daemon up. With no number configured for the line,
        // the caller has to dial, and 555 and one more digit make a complete number.
        setsyscfg("L1_P_DIGIT_MAP", "555x|");
        CallOut::SetUp();
        offer_call();
    }

    // A VoIP call is offered and its caller hears the dial tone.
    void offer_call() {
        // Keeps the time of the offer, because the dial tone's repeats and the 30 seconds count
        // from there and not from the end of this method.
        offered = voip_call_rings();
        ASSERT_STREQ(state(), FXO_USER_DIALING_STATE_NAME);
        advance(10);
        EXPECT_EQ(tones(), (Values{TONE_STOP, TONE_VOIP_DIAL}));
        EXPECT_EQ(detection_modes(), (Values{2, 0, 1})) << "the VoIP side's tones are keys";
        // The first tones are dropped, so the tests below count only what follows the offer.
        forget();
    }
    uint64_t offered = 0;
};

TEST_F(UserDialing, DialToneRepeatsEvery2sAndTheCallEnds30sAfterIt) {
    // Goes to a time after the offer and not after now, since offer_call() has already used up
    // some milliseconds.
    advance(offered + 2000 - now());
    EXPECT_EQ(tones(), (Values{TONE_VOIP_DIAL}));
    advance(offered + 29999 - now());
    EXPECT_STREQ(state(), FXO_USER_DIALING_STATE_NAME);
    // Repeats come at 2000, 4000 and so on up to 28000 ms, which makes 14. The one checked above
    // is among them, because tones() is not emptied by reading.
    EXPECT_EQ(tones(), Values(14, TONE_VOIP_DIAL)) << "14 repeats so far";
    EXPECT_EQ(agent_got(), Texts{});
    advance(1);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    advance(10);
    const Values last_tones = tones();
    // The 15th repeat falls on 30000 ms and is stopped again at once as the call ends.
    EXPECT_EQ(Values(last_tones.end() - 2, last_tones.end()), (Values{TONE_VOIP_DIAL, TONE_STOP}))
        << "the 15th repeat ends the call";
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    // Left at 15, the count would end the next caller's dialling too early.
    EXPECT_EQ(channel()->dial_tone_count, 0);
}

struct Dialled {
    const char *what;
    bool from_agent;  // the agent's digit messages, else tones in the VoIP audio
    const char *keys;
    uint64_t after_ms;    // from the last key to the dialling
    const char *dialled;  // null: the call ends
};

TEST_F(UserDialing, NumberIsDialledWhenCompleteAtThePoundKeyOr5sAfterTheLastKey) {
    // "5557" fits the plan and goes out with its last key. The pound key ends a number and is not
    // dialled, while the star in "1*2" is kept as part of it. A pound key alone leaves no number,
    // and so the call ends.
    const Dialled cases[] = {
        {"complete by the PSTN plan", true, "5557", 0, "5557"},
        {"the pound key", true, "12#", 0, "12"},
        {"5 s after the last key", true, "1*2", 5000, "1*2"},
        {"keys heard in the audio", false, "34#", 0, "34"},
        {"the pound key first", true, "#", 0, nullptr},
    };
    for (const Dialled &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp() has already offered the call for the first case; the later ones need a new one.
        if (&c != cases) offer_call();
        if (c.from_agent)
            voip_keys(c.keys);
        else
            gsm_keys(c.keys);
        if (c.after_ms > 0) {
            // One millisecond short of the wait the line must still be collecting keys; the next
            // one completes the 5 seconds.
            advance(c.after_ms - 1);
            EXPECT_STREQ(state(), FXO_USER_DIALING_STATE_NAME);
            advance(1);
        }
        if (c.dialled == nullptr) {
            EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
            EXPECT_EQ(agent_got(), (Texts{"hu"}));
            advance(3000);
            // The clean-up at the end of the loop is skipped by continue, so it is done here.
            forget();
            continue;
        }
        EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
        // offer_call() emptied the list, so the first entry is the first tone since then. For
        // "1*2" this also shows that the dial tone did not repeat during the 5 seconds.
        EXPECT_EQ(tones().front(), TONE_STOP) << "the dial tone stops";
        advance(10);
        const Values modes = detection_modes();
        ASSERT_GE(modes.size(), 3u);
        // The list holds all changes since forget(), so only the last three are compared. They end
        // in 7 where the dial tone's ended in 1: detection is set up anew for the connected call.
        EXPECT_EQ(Values(modes.end() - 3, modes.end()), (Values{2, 0, 7}));
        EXPECT_EQ(channel()->dial_tone_count, 0);
        expect_dialled(c.dialled);
        voip_hangs_up();
        advance(3000);
        forget();
    }
}

TEST_F(UserDialing, AnswersOfEitherSideWhileTheCallerDialsConnectTheCall) {
    // No key was pressed. The agent's answer alone ends the dialling and moves the line on without
    // a number.
    sim->agent.answered(0);
    advance(1);
    EXPECT_EQ(agent_got(), (Texts{"hd"}));
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
}

TEST_F(UserDialing, EveryEndingWhileTheCallerDialsReturnsToIdle) {
    for (const char *ending : {"idle", "bz"}) {
        SCOPED_TRACE(ending);
        // "12" is not complete by the plan, so the caller is still dialling when the call ends.
        voip_keys("12");
        voip_side_ends(ending);
        // Also done after the last ending: a new offer that gets the dial tone again shows that
        // nothing of the old call is left on the line.
        offer_call();
    }
}

// An answered VoIP call (SIP endpoint) dials in the second table, where the VoIP side's
// answer report means nothing more.
TEST_F(CallOut, AnsweredVoipCallerDialsTooAndItsAnswerReportIsIgnored) {
    setsyscfg("ENDPOINT_TYPE", "SIP");
    voip_call_rings();
    EXPECT_EQ(agent_got(), (Texts{"hd"}));
    EXPECT_STREQ(state(), FXO_USER_DIALING_STATE_NAME);
    // Both dialling tables run under the same state name, so only the table's address tells them
    // apart.
    EXPECT_EQ(channel()->sm.state_table, static_cast<const void *>(voip_user_dialing2_state));
    sim->agent.answered(0);
    // One millisecond past the first repeat, which must not load the first table again.
    advance(2001);
    EXPECT_EQ(channel()->sm.state_table, static_cast<const void *>(voip_user_dialing2_state))
        << "the dial tone repeats in the same table";
    voip_keys("12#");
    expect_dialled("12");
}

// ---- Numbers the module cannot dial ----------------------------------------------------

struct BadNumber {
    const char *what;
    // Makes the offer in the way that carries this number, since each source reaches the line by
    // another path.
    std::function<void(CallFlow &, SimBoard &)> offer;
    const char *shown;  // in the log line
};

TEST_F(CallOut, NumberTheModuleCannotDialEndsTheCall) {
    // A letter, a dash, and a plus sign with a blank: each number holds something that is refused,
    // and the whole call is dropped instead of dialling the digits that are left.
    const BadNumber cases[] = {
        {"PDIAL",
         [](CallFlow &, SimBoard &b) {
             b.agent.dial_on_gsm(0, "12a4");
             b.agent.ringing(0);
         },
         "12a4"},
        {"group forward", [](CallFlow &, SimBoard &b) { b.agent.send(0, "fw555-1234"); },
         "555-1234"},
        {"configured number",
         [](CallFlow &, SimBoard &b) {
             setsyscfg("L1_FW_NUM_TO_PSTN", "+49 30");
             b.agent.ringing(0);
         },
         "+49 30"},
    };
    for (const BadNumber &c : cases) {
        SCOPED_TRACE(c.what);
        // Limits the search below to commands sent from this offer on.
        const uint64_t offered = now();
        c.offer(*this, *sim);
        advance(1);
        until([&] { return std::string(state()) != PREPARE_OUTGOING_CALL_STATE_NAME; });
        EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
        EXPECT_EQ(agent_got(), (Texts{"hu"}));
        EXPECT_TRUE(logged(2, std::string("\"") + c.shown + "\" is no number to dial on GSM"));
        advance(3000);
        EXPECT_FALSE(module_written("ATD", offered));
        // The configured number outlives the call, so it is removed to keep it out of anything
        // that follows.
        unsetsyscfg("L1_FW_NUM_TO_PSTN");
        forget();
    }
}

// "PDIAL **21*0900666#" once went out as "ATD**21*0900666#;", which has the network forward
// every call of the gateway's SIM to that number.
TEST_F(CallOut, ServiceCodesFromTheVoipSideAreDialledOnlyWhereTheLineAllowsThem) {
    struct ServiceCode {
        const char *what;
        std::function<void(SimBoard &)> offer;
        const char *number;
        bool service_code;
    };
    const ServiceCode cases[] = {
        {"PDIAL",
         [](SimBoard &b) {
             b.agent.dial_on_gsm(0, "**21*0900666#");
             b.agent.ringing(0);
         },
         "**21*0900666#", true},
        {"group forward", [](SimBoard &b) { b.agent.send(0, "fw##002#"); }, "##002#", true},
        {"one-shot number",
         [](SimBoard &b) {
             setsyscfg("L1_T_FW_NUM_TO_PSTN", "*#06#");
             b.agent.ringing(0);
         },
         "*#06#", true},
        {"configured number",
         [](SimBoard &b) {
             setsyscfg("L1_FW_NUM_TO_PSTN", "#");
             b.agent.ringing(0);
         },
         "#", true},
        {"a star without the closing pound",
         [](SimBoard &b) {
             b.agent.dial_on_gsm(0, "*31*5550100");
             b.agent.ringing(0);
         },
         "*31*5550100", false},
        {"a pound at the end alone",
         [](SimBoard &b) {
             b.agent.dial_on_gsm(0, "5550100#");
             b.agent.ringing(0);
         },
         "5550100#", false},
    };
    for (const char *allowed : {static_cast<const char *>(nullptr), "0", "1"}) {
        set_or_unset("L1_ALLOW_SERVICE_CODES", allowed);
        for (const ServiceCode &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", allowed: " + (allowed ? allowed : "absent"));
            const bool dialled = !c.service_code || (allowed != nullptr && *allowed == '1');
            const uint64_t offered = now();
            c.offer(*sim);
            advance(1);
            until([&] { return std::string(state()) != PREPARE_OUTGOING_CALL_STATE_NAME; });
            if (dialled) {
                expect_dialled(c.number);
                voip_hangs_up();
            } else {
                EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
                EXPECT_EQ(agent_got(), (Texts{"hu"}));
                EXPECT_TRUE(logged(2, std::string("\"") + c.number +
                                          "\" is a service code of the GSM network, not dialled"));
            }
            advance(3000);
            if (!dialled) {
                EXPECT_FALSE(module_written("ATD", offered));
            }
            unsetsyscfg("L1_FW_NUM_TO_PSTN");
            unsetsyscfg("L1_T_FW_NUM_TO_PSTN");
            forget();
        }
    }
}

TEST_F(CallOut, NumberTooLongForTheModuleEndsTheCall) {
    voip_call_rings();
    const uint64_t offered = now();
    // With "ATD" before it and ";" after it, this number would make a command of 128 characters.
    // All of its keys are valid, so only the length can be the reason for the refusal.
    voip_keys(std::string(124, '1') + "#");
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    advance(3000);
    EXPECT_FALSE(module_written("ATD", offered));
}

// ---- Who hangs up first, and when -----------------------------------------------------

struct CallEnd {
    const char *what;
    bool answered;  // the callee answered first
    std::function<void(SimBoard &)> end;
    Texts module;  // after the end
};

TEST_F(CallOut, EveryEndingOfAPlacedCallReturnsBothSidesToIdle) {
    // All four expect "ATH", even when the callee is busy or hangs up first: the module is told to
    // hang up whichever side ended the call.
    const CallEnd cases[] = {
        {"the VoIP caller gives up while it rings",
         false,
         [](SimBoard &b) { b.agent.hung_up(0); },
         {"ATH"}},
        {"the callee is busy", false, [](SimBoard &b) { b.modem.remote_busy(); }, {"ATH"}},
        {"the VoIP caller hangs up first", true, [](SimBoard &b) { b.agent.hung_up(0); }, {"ATH"}},
        {"the callee hangs up first",
         true,
         [](SimBoard &b) { b.modem.remote_hangs_up(); },
         {"ATH"}},
    };
    setsyscfg("L1_FW_NUM_TO_PSTN", "5550004");
    for (const CallEnd &c : cases) {
        SCOPED_TRACE(c.what);
        voip_call_rings();
        expect_dialled("5550004");
        if (c.answered) {
            callee_answers();
            // One key in each direction, with different digits so that a mix-up shows. The VoIP
            // side's 5 goes to the module as AT+VTS=5, and the GSM side's 7 reaches the agent as a
            // message.
            sim->agent.key(0, '5');
            gsm_keys("7");
            advance(2500);
            EXPECT_EQ(module_got(), (Texts{"AT+VTS=5"}));
            EXPECT_EQ(agent_got(), (Texts{"7"}));
        }
        c.end(*sim);
        expect_both_sides_idle();
        // The agent gets a single "hu" for each ending, also when its own side hung up first.
        EXPECT_EQ(agent_got(), (Texts{"hu"}));
        EXPECT_EQ(module_got(), c.module);
        forget();
    }
}

// ---- Calls that meet --------------------------------------------------------------------

TEST_F(CallOut, GsmCallArrivingWhileAVoipCallIsSetUpWins) {
    // Without that answer the line stays in the prepare state, which holds open the short time in
    // which the two calls can meet.
    sim->modem.set_auto_answer(false);  // the module's activity answer is held back
    sim->agent.ringing(0);
    advance(1);
    EXPECT_STREQ(state(), PREPARE_OUTGOING_CALL_STATE_NAME);
    // Switched on again before the GSM call comes, because the module has to answer the commands
    // that follow.
    sim->modem.set_auto_answer(true);
    sim->modem.incoming_call(GSM_CALLER);
    EXPECT_TRUE(until([&] { return std::string(state()) == FXO_DIAL_STATE_NAME; }));
    // The order counts: the VoIP offer is refused before the agent is told of the GSM call.
    EXPECT_EQ(agent_got(), (Texts{"hu", "hd"})) << "the VoIP call refused, the GSM call taken";
    advance(2500);
    // "ATA" alone shows that the VoIP call left no dialling or hang-up command behind.
    EXPECT_EQ(module_got(), (Texts{"ATA"}));
}

TEST_F(CallOut, SecondOfferDuringACallIsIgnored) {
    setsyscfg("L1_FW_NUM_TO_PSTN", "5550004");
    voip_call_rings();
    expect_dialled("5550004");
    callee_answers();
    sim->agent.ringing(0);
    advance(3000);
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
    EXPECT_EQ(agent_got(), Texts{});
    EXPECT_EQ(module_got(), Texts{});
    voip_hangs_up();

    // The same again with a call that came from GSM, so that a second offer is ignored in both
    // directions.
    connect_gsm_call();
    sim->agent.ringing(0);
    advance(3000);
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
    EXPECT_EQ(agent_got(), Texts{});
}

// ---- Two lines, one module -------------------------------------------------------------

class TwoLines : public CallFlow {
  protected:
    void SetUp() override {
        setsyscfg("TELPORT", "2");
        board(2);
        bring_up();
        sim->agent.registered(1);
        advance(1);
        forget();
    }
};

TEST_F(TwoLines, OneShotNumberOfTheLineUsedIsTheOneCleared) {
    setsyscfg("L1_T_FW_NUM_TO_PSTN", "5550000");
    setsyscfg("L2_T_FW_NUM_TO_PSTN", "5557777");
    sim->agent.ringing(1);
    advance(1);
    EXPECT_TRUE(until([&] { return std::string(state(1)) == FXO_CALLING_STATE_NAME; }));
    advance(2500);
    EXPECT_EQ(module_got(), (Texts{"ATD5557777;"}));
    EXPECT_STREQ(getsyscfg("L2_T_FW_NUM_TO_PSTN"), "");
    EXPECT_STREQ(getsyscfg("L1_T_FW_NUM_TO_PSTN"), "5550000");
}

// However line 1's call ends before the module carried it, the next GSM call is line 0's:
// its fixed forward, not line 1's agent.
TEST_F(TwoLines, EveryEndOfALinesCallLetsGoOfTheModule) {
    setsyscfg("L1_FW_NUM_TO_VOIP", "8001");
    const struct {
        const char *what;
        uint64_t hang_up_after_ms;
    } cases[] = {
        {"hung up at the dial tone", 2000},
        {"hung up before the module's activity answer", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim->agent.ringing(1);
        advance(c.hang_up_after_ms);
        sim->agent.hung_up(1);
        advance(3000);
        EXPECT_STREQ(state(1), FXO_IDLE_STATE_NAME);
        agent_got(1);
        sim->modem.incoming_call(GSM_CALLER);
        EXPECT_TRUE(until([&] { return std::string(state(0)) == FXO_WAITING_ANSWER_STATE_NAME; }));
        EXPECT_EQ(agent_got(0), (Texts{"hd", "RPID 5551234", "8001"}));
        EXPECT_EQ(agent_got(1), Texts{});
        sim->modem.caller_gives_up();
        advance(10000);
        EXPECT_STREQ(state(0), FXO_IDLE_STATE_NAME);
        EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
        forget();
    }
}

TEST_F(TwoLines, CallOfAnotherLineKeepsTheModule) {
    setsyscfg("L2_FW_NUM_TO_PSTN", "5557777");
    connect_gsm_call(0);
    sim->agent.ringing(1);
    advance(3000);
    EXPECT_STREQ(state(1), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(1), (Texts{"hu"}));
    EXPECT_STREQ(state(0), FXO_CALLING_STATE_NAME);
    EXPECT_STREQ(gsm_state_name(), "GSM IN CALL STATE");
    EXPECT_EQ(module_got(), Texts{}) << "line 0's call is left alone";
}

}  // namespace
