// A GSM caller dials a VoIP number with keys: the number complete by the line's VoIP plan,
// at the pound key or 5 s after the last key; the star commands that read the gateway's
// addresses out instead; dialling again after a busy fixed forward.
#include <gtest/gtest.h>

#include <string>

#include "call_flow.h"
#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "channel/gsm_to_voip_states.h"
#include "gsm/gsm.h"
#include "media/audio_dev.h"
#include "platform/config_store.h"

namespace {

// Puts a GSM caller in the dial state before each test, with the texts of the admission already
// dropped. Tests press keys with gsm_keys and read what the agent gets: first the caller's number
// as "RPID", then the collected keys. How long the daemon waits depends on the digit map, the
// pound key and the time since the last key, so the checks stand one millisecond on either side of
// a limit.
class Dialling : public CallFlow {
  protected:
    void SetUp() override {
        // With this map an 8 and three more digits make a complete number: "800" is still being
        // collected, "8001" goes out with its last key.
        setsyscfg("L1_V_DIGIT_MAP", "8xxx|");
        bring_up();
        admit_caller();
        ASSERT_STREQ(state(), FXO_DIAL_STATE_NAME);
    }

    // A GSM call rings and is answered for dialling.
    void admit_caller() {
        // The moment the call was reported is kept because the 30 s for the first key count from
        // it, not from the end of this helper.
        admitted = gsm_call_rings();
        // Long enough for the module to be sent "ATA", which is then forgotten together with the
        // agent's texts.
        advance(2500);
        forget();
    }

    void expect_ended() {
        // The channel is idle at once while the module's "ATH" follows within 2.5 s, so state and
        // agent are checked before time moves on. The agent's earlier texts must have been read by
        // then, or they would appear next to "hu".
        EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
        EXPECT_EQ(agent_got(), (Texts{"hu"}));
        advance(2500);
        EXPECT_EQ(module_got(), (Texts{"ATH"}));
    }

    uint64_t admitted = 0;
};

TEST_F(Dialling, CompleteNumberGoesToTheAgentAndTheCallIsConnected) {
    gsm_keys("800");
    EXPECT_EQ(agent_got(), Texts{});
    gsm_keys("1");
    EXPECT_EQ(agent_got(), (Texts{"RPID 5551234", "8001"}));
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
    sim->agent.send(0, "wt");
    advance(1);
    EXPECT_EQ(tones(), (Values{TONE_OFF, TONE_OFF, TONE_OFF, TONE_OFF, TONE_RINGBACK}));
    sim->agent.answered(0);
    advance(1500);
    EXPECT_EQ(agent_got(), (Texts{"hd"}));
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
    gsm_keys("5");
    sim->agent.key(0, '7');
    advance(2000);
    EXPECT_EQ(agent_got(), (Texts{"5"}));
    EXPECT_EQ(module_got(), (Texts{"AT+VTS=7"})) << "the call answered at the ring is not again";
    advance(20000);
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME) << "the connected call stays up";
    EXPECT_EQ(sim->modem.state.call, SimCall::ACTIVE);
    sim->agent.hung_up(0);
    advance(1);
    expect_ended();
}

// A sent_after_ms of 0 means the number leaves with the last key itself, so the test does not wait
// before it looks.
struct NumberEnd {
    const char *what;
    const char *keys;
    uint64_t sent_after_ms;  // from the last key
    const char *sent;        // null: nothing is sent, the call ends
    int32_t answer_limit_s;  // of the VoIP side, in the connected state; 0: none
};

// The way a number ends also decides how long the VoIP side may take to answer. After the pound
// key, which is sent along as part of "12#", the limit is 60 s; after the 5 s pause there is none.
TEST_F(Dialling, WhatWasCollectedIsSentAtThePoundKeyOr5sAfterTheLastKey) {
    const NumberEnd cases[] = {
        {"incomplete, then nothing", "12", 5000, "12", 0},
        {"the pound key ends it", "12#", 0, "12#", 60},
        {"a star in the number", "1*", 5000, "1*", 0},
    };
    for (const NumberEnd &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp has already admitted the caller of the first case, recognised here by its address
        // in the array; later cases admit their own.
        if (&c != cases) admit_caller();
        gsm_keys(c.keys);
        if (c.sent_after_ms > 0) {
            advance(c.sent_after_ms - 1);
            EXPECT_EQ(agent_got(), Texts{});
            advance(1);
        }
        EXPECT_EQ(agent_got(), (Texts{"RPID 5551234", c.sent}));
        EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
        if (c.answer_limit_s > 0) {
            // For 60 s this is 59999 ms: still connected, and ended one millisecond later.
            advance(static_cast<uint64_t>(c.answer_limit_s) * 1000 - 1);
            EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
            advance(1);
            expect_ended();
        } else {
            // Twice the limit of the pound key case, so a limit applied here by mistake would have
            // ended the call.
            advance(120000);
            EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME) << "no limit once the number is out";
            sim->modem.remote_hangs_up();
            advance(1);
            expect_ended();
        }
        // Gives the finished call time to clear on both sides before the next caller rings.
        advance(3000);
        forget();
    }
}

TEST_F(Dialling, EachDigitGivesThe5sAgain) {
    gsm_keys("1");
    // The second key comes 4 s after the first. 4999 ms later, about 9 s after the first key,
    // still nothing is sent, which shows that the wait started again.
    advance(4000);
    gsm_keys("2");
    advance(4999);
    EXPECT_EQ(agent_got(), Texts{});
    advance(1);
    EXPECT_EQ(agent_got(), (Texts{"RPID 5551234", "12"}));
}

TEST_F(Dialling, NoKeyWithin30sEndsTheCall) {
    // SetUp has used at least 2500 ms of the 30 s, so only the rest is waited. The values are
    // unsigned: the sum must not lie before now().
    advance(admitted + 29999 - now());
    EXPECT_STREQ(state(), FXO_DIAL_STATE_NAME);
    advance(1);
    expect_ended();
}

TEST_F(Dialling, OnlyTheFirst127KeysAreKept) {
    // A number of ones never completes the map, so it is collected until the 5 s run out. The last
    // three of the 130 keys are dropped, and the call goes on with the first 127.
    gsm_keys(std::string(130, '1'));
    advance(5000);
    EXPECT_EQ(agent_got(), (Texts{"RPID 5551234", std::string(127, '1')}));
}

// The agent cannot be sent the number (its socket is gone): the caller is not left in
// silence, the call ends.
TEST_F(Dialling, NumberThatCannotBeSentEndsTheCall) {
    // The socket goes while the caller is still dialling, so the failure shows only when "8001" is
    // complete and has to be sent.
    sim->agent.unbind(0);
    gsm_keys("8001");
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_TRUE(logged(4, "the number could not be sent, call ended"));
    advance(1500);
    EXPECT_EQ(module_got(), (Texts{"ATH"}));
    EXPECT_EQ(channel()->login, 0) << "the line counts as logged out";
}

TEST_F(Dialling, TheVoipSideChoosesWhatTheCallerHearsWhileDialling) {
    // The three messages are sent before time moves, so their order in the list below is the order
    // in which the daemon handled them. None of them disturbs the dialling.
    for (const char *message : {"dl", "wt", "ss"}) sim->agent.send(0, message);
    advance(10);
    EXPECT_EQ(tones(), (Values{TONE_DIAL, TONE_RINGBACK, TONE_OFF}));
    EXPECT_STREQ(state(), FXO_DIAL_STATE_NAME);
}

TEST_F(Dialling, EveryEndingWhileDiallingReturnsToIdle) {
    struct Ending {
        const char *what;
        void (*act)(SimBoard &);
    };
    const Ending endings[] = {
        {"the VoIP side hangs up", [](SimBoard &b) { b.agent.hung_up(0); }},
        {"the VoIP side is busy", [](SimBoard &b) { b.agent.busy(0); }},
        {"the GSM caller hangs up", [](SimBoard &b) { b.modem.remote_hangs_up(); }},
        {"the module finds the call gone", [](SimBoard &b) { b.modem.state.call = SimCall::NONE; }},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.what);
        if (&ending != endings) admit_caller();
        // Two digits leave a number half collected. The single "hu" below shows that it was not
        // sent to the agent when the call ended.
        gsm_keys("12");
        ending.act(*sim);
        expect_both_sides_idle();
        EXPECT_EQ(agent_got(), (Texts{"hu"}));
        forget();
    }
}

// ---- Star commands ----------------------------------------------------------------------

std::string value_or(const char *key, const char *otherwise) {
    // An absent key gives a null pointer, which must not reach the std::string constructor.
    const char *value = getsyscfg(key);
    return value != nullptr ? value : otherwise;
}

// The address is a std::string because it is looked up on the host when the test runs; the other
// fields are literals.
struct StarCase {
    const char *keys;
    const char *lan_port;  // LAN_PORT_DEV; null: absent
    std::string address;   // what is read out
    const char *language;
};

// *00 and *01 read the same address out in different languages, and *02 reads that of "eth1". The
// expected addresses come from the configuration store's own "@" keys, so the test does not depend
// on the host's network. An interface without an address is expected to be read as "0".
TEST_F(Dialling, StarCommandsReadTheGatewaysAddressesOut) {
    // The uplink is the PPP link when the host has one, else the LAN port ("lo" here).
    const std::string uplink = value_or("@ppp0_ip", value_or("@lo_ip", "0").c_str());
    const StarCase cases[] = {
        {"*00", "lo", uplink, "zh_CN"},
        {"*01", "lo", uplink, "en_US"},
        {"*02", "lo", value_or("@eth1_ip", "0"), "zh_CN"},
        {"*00", nullptr, value_or("@ppp0_ip", "0"), "zh_CN"},
    };
    for (const StarCase &c : cases) {
        SCOPED_TRACE(c.keys + std::string(" ") + (c.lan_port != nullptr ? c.lan_port : "-"));
        // The port is changed while the daemon runs, so it has to be looked up when the command is
        // dialled.
        if (c.lan_port != nullptr)
            setsyscfg("LAN_PORT_DEV", c.lan_port);
        else
            unsetsyscfg("LAN_PORT_DEV");
        if (&c != cases) admit_caller();
        // The whole recording is compared below, so sound left from an earlier pass has to go
        // first.
        sim->audio.clear(0);
        gsm_keys(c.keys);
        EXPECT_STREQ(state(), STAR_CMD_STATE_NAME);
        EXPECT_EQ(agent_got(), (Texts{"RPID 5551234"})) << "no number goes to the agent";
        EXPECT_STREQ(channel()->audio.lang, c.language);
        // Far longer than the readout takes, which also shows that its end does not end the call.
        advance(60000);
        EXPECT_EQ(sim->audio.line(0).samples, readout(c.address, c.language));
        EXPECT_STREQ(state(), STAR_CMD_STATE_NAME) << "until the call ends";
        sim->modem.remote_hangs_up();
        expect_both_sides_idle();
        EXPECT_STREQ(channel()->audio.lang, c.language) << "the language stays";
        forget();
    }
}

TEST_F(Dialling, StarTextThatIsNoCommandIsDialledAsANumber) {
    // The text goes out right after its third key, without the 5 s that "1*" has to wait.
    gsm_keys("*03");
    EXPECT_EQ(agent_got(), (Texts{"RPID 5551234", "*03"}));
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
}

TEST_F(Dialling, BusyOrHangUpEndsAStarCommand) {
    for (const char *ending : {"bz", "idle"}) {
        SCOPED_TRACE(ending);
        gsm_keys("*01");
        EXPECT_STREQ(state(), STAR_CMD_STATE_NAME);
        // Takes the "RPID" text that the star command left, so that expect_ended finds just the
        // "hu".
        agent_got();
        sim->agent.send(0, ending);
        advance(1);
        expect_ended();
        // The ending closed the call, and the next pass needs a new one.
        admit_caller();
    }
}

// ---- Dialling again after a busy fixed forward -------------------------------------------

class DialAgain : public CallFlow {
  protected:
    void SetUp() override {
        setsyscfg("L1_FW_NUM_TO_VOIP", "8001");
        setsyscfg("L1_V_DIGIT_MAP", "8xxx|");
        // With the value 2 a busy forward does not end the GSM call: the caller is answered and
        // may dial another number.
        setsyscfg("PSTN_FW_FAIL", "2");
        bring_up();
        gsm_call_rings();
        ASSERT_STREQ(state(), FXO_WAITING_ANSWER_STATE_NAME);
        // Dropped before the busy answer and not after it, so the tests still see the "hu" and
        // "hd" that it causes.
        forget();
        busy = now();
        sim->agent.busy(0);
        // Lets the daemon handle the busy answer without moving the clock, so the 15 s start
        // exactly at the time kept in busy.
        advance(0);
    }
    uint64_t busy = 0;
};

TEST_F(DialAgain, BusyForwardAnswersTheCallerWhoDialsAnotherNumber) {
    // "hu" ends the failed forward, then "hd" takes the line off hook again for the caller's own
    // dialling.
    EXPECT_EQ(agent_got(), (Texts{"hu", "hd"}));
    EXPECT_STREQ(state(), FXO_DIAL_STATE_NAME);
    advance(1500);
    EXPECT_EQ(module_got(), (Texts{"ATA"}));
    sim->agent.hung_up(0);  // the failed forward's VoIP call
    advance(1);
    EXPECT_STREQ(state(), FXO_DIAL_STATE_NAME) << "its end is not this call's";
    gsm_keys("8002");
    EXPECT_EQ(agent_got(), (Texts{"8002"})) << "the caller's number was forwarded already";
    EXPECT_STREQ(state(), FXO_CALLING_STATE_NAME);
}

TEST_F(DialAgain, NoKeyWithin15sEndsTheCall) {
    // The limit after a failed forward is 15 s from the busy answer, half of what a newly admitted
    // caller has.
    advance(busy + 14999 - now());
    EXPECT_STREQ(state(), FXO_DIAL_STATE_NAME);
    // Takes the "hu" and "hd" of the busy answer, so the "hu" below can only be the one from the
    // timeout.
    agent_got();
    advance(1);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
}

}  // namespace
