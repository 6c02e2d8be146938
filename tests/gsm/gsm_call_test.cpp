// Calls through the module: incoming, outgoing, their ends, what a number may carry, and the
// channel that hears of a call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gsm/at_queue.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "gsm/gsm_module.h"
#include "gsm/gsm_supervision.h"
#include "gsm_scenario.h"
#include "platform/config_store.h"

namespace {

using Times = std::vector<uint64_t>;

class GsmCall : public GsmScenario {
  protected:
    void SetUp() override {
        GsmScenario::SetUp();
        start_switched_off();
        bring_up();
        advance(10000);  // the queue is quiet again
        commands_written();
        take_trace();
    }
    bool polling() const { return timer_is_running(gsm_globals().gsm_state_timer); }
    static int queued_of(AtKind kind) { return at_queue_count(gsm_current(), kind); }
};

// Follows one call through offer, answer and end. Each run_until_command also drops the commands
// before its match, so the AT+CPAS found after ATA was sent after the answer.
TEST_F(GsmCall, IncomingCallIsOfferedAnsweredAndEndedByTheCaller) {
    // Trace entries now carry the module's state at that moment, which pins the order: the channel
    // hears of the offer after the state change, but of the drop before it.
    channel(0).note_module_state = true;
    modem.incoming_call("+15550100");
    settle();
    EXPECT_STREQ(channel(0).caller_id, "+15550100");
    EXPECT_EQ(channel(0).gsm_ringing, 1);
    // The status poll finds the call ringing: the module hears of it before the channel.
    run_until_command("AT+CPAS", 2000);
    expect_trace({"line0 <- GSMIncoming [GSM PRE IN CALL STATE]"});
    emit_event_to_gsm("GSMAnswer", nullptr);
    EXPECT_STREQ(gsm_state_name(), "GSM IN CALL STATE");
    run_until_command("ATA", 2000);
    run_until_command("AT+CPAS", 2000);
    expect_trace({"line0 <- GSMInCalling [GSM IN CALL STATE]"});
    advance(5000);
    take_trace();  // the call goes on: "GSMInUsed" at each poll
    modem.remote_hangs_up();
    settle();
    expect_trace({"line0 <- GSMDropCall [GSM IN CALL STATE]"});
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    EXPECT_FALSE(polling());
    run_until_command("ATH", 5000);  // behind the polls queued before the end
}

// The module answers a call once; the next call is answered again.
TEST_F(GsmCall, CallIsAnsweredOnlyOnce) {
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        modem.incoming_call("+15550100");
        run_until_command("AT+CPAS", 2000);
        EXPECT_EQ(emit_event_to_gsm("GSMAnswer", nullptr), 0);
        run_until_command("ATA", 2000);
        emit_event_to_gsm("GSMAnswer", nullptr);
        EXPECT_EQ(sent_times("ATA", now() + 5000), Times{});
        EXPECT_EQ(modem.state.call, SimCall::ACTIVE);
        emit_event_to_gsm("GSMOutCall", nullptr);
        run_until_command("ATH", 5000);
        advance(3000);
        take_trace();
    }
}

// At a call's end its answer, status polls and key tones still queued are dropped, however it
// ends; the other commands keep their order.
TEST_F(GsmCall, EndOfACallDropsItsQueuedCommandsOnly) {
    const struct {
        const char *what;
        const char *event;  // to the module; null: the channel lets go of the module
    } ends[] = {{"hang-up", "GSMOutCall"}, {"refusal", "GSMReject"}, {"let go", nullptr}};
    for (const auto &end : ends) {
        SCOPED_TRACE(end.what);
        modem.incoming_call("+15550100");
        run_until_command("AT+CPAS", 2000);
        settle();
        gsm_set_call_channel(&channel(0));
        gsm_push_cmd("AT+CLIP=1", 1000);
        emit_event_to_gsm("GSMAnswer", nullptr);
        gsm_state_checking(nullptr);  // a status poll of the call
        gsm_push_cmd_kind(AtKind::KEY_TONE, "AT+VTS=1", -1);
        gsm_push_cmd("AT+CMGF=0", 3000);
        gsm_push_cmd_kind(AtKind::KEY_TONE, "AT+VTS=2", -1);
        if (end.event != nullptr)
            emit_event_to_gsm(end.event, nullptr);
        else
            gsm_set_call_channel(nullptr);
        std::vector<std::string> left = queued();
        std::erase_if(left, [](const std::string &c) {  // the status poll's
            return c == "AT+CREG? (1000)" || c == "AT+CSQ (1000)";
        });
        EXPECT_EQ(left, end.event != nullptr
                            ? (std::vector<std::string>{"AT+CLIP=1 (1000)", "AT+CMGF=0 (3000)",
                                                        "ATH (1000)"})
                            : (std::vector<std::string>{"AT+CLIP=1 (1000)", "AT+CMGF=0 (3000)"}));
        emit_event_to_gsm("GSMOutCall", nullptr);
        modem.state.call = SimCall::NONE;
        advance(15000);
        commands_written();
        take_trace();
    }
}

// Key tones wait in the queue up to a bound; the keys beyond it are dropped, one log line for
// each run of them.
TEST_F(GsmCall, KeyTonesAreBounded) {
    for (int run = 1; run <= 2; ++run) {
        for (int key = 0; key < 100; ++key) gsm_push_cmd_kind(AtKind::KEY_TONE, "AT+VTS=5", -1);
        std::vector<std::string> tones = queued();
        std::erase_if(tones, [](const std::string &c) { return c != "AT+VTS=5 (1000)"; });
        EXPECT_EQ(tones.size(), static_cast<size_t>(AT_KEY_TONES_MAX));
        EXPECT_EQ(log.count(2, "FAILED: 32 key tones wait for the module, further keys dropped"),
                  run);
        advance(1000);  // one goes out: the next key fits again, and ends the run
    }
    EXPECT_EQ(gsm_push_cmd_kind(AtKind::KEY_TONE, "AT+VTS=5", -1), 0);
    EXPECT_EQ(gsm_push_cmd_kind(AtKind::KEY_TONE, "AT+VTS=5", -1), -1);
}

// Every other kind is bounded as the key tones are (a flood from one source, the control pipe
// say, once filled the queue, and no call or SMS got the module for as long as it took to
// write it all).
struct KindCase {
    AtKind kind;
    const char *text;
    int bound;
    const char *line;
};

class EveryKind : public GsmCall, public ::testing::WithParamInterface<KindCase> {};

TEST_P(EveryKind, IsBoundedWithOneLinePerRunOfDropped) {
    const KindCase &c = GetParam();
    for (int i = 0; i < c.bound + 20; ++i) gsm_push_cmd_kind(c.kind, c.text, -1);
    EXPECT_EQ(queued_of(c.kind), c.bound);
    EXPECT_EQ(gsm_push_cmd_kind(c.kind, c.text, -1), -1);
    EXPECT_EQ(log.count(2, c.line), 1);
    EXPECT_EQ(gsm_push_cmd_kind(AtKind::FORWARD, "AT+CCFC=0,4,\"1\"", 6000), 0)
        << "another kind still fits";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryKind,
    ::testing::Values(
        KindCase{AtKind::CONTROL, "AT+CSQ", AT_CONTROL_MAX,
                 "FAILED: 8 commands of the control pipe wait for the module, further lines "
                 "dropped"},
        KindCase{AtKind::HANG_UP, "ATH", AT_HANG_UPS_MAX,
                 "FAILED: 8 hang-ups wait for the module, further hang-ups dropped"},
        KindCase{AtKind::CALL, "AT+CPAS", AT_CALL_MAX,
                 "FAILED: 64 commands of the call wait for the module, further commands dropped"},
        KindCase{AtKind::OTHER, "AT+CREG?", AT_OTHER_MAX,
                 "FAILED: 256 commands wait for the module, further commands dropped"}));

TEST_F(GsmCall, ForwardingChangeTakesThePlaceOfTheOneWaiting) {
    EXPECT_EQ(gsm_replace_cmd_kind(AtKind::FORWARD, "AT+CCFC=0,3,\"1111\"", 6000), 0);
    gsm_push_cmd("AT+CSQ", 1000);
    for (const char *text : {"AT+CCFC=0,4,\"1111\"", "AT+CCFC=0,3,\"2222\""})
        EXPECT_EQ(gsm_replace_cmd_kind(AtKind::FORWARD, text, 5000), 0);
    std::vector<std::string> waiting = queued();
    std::erase_if(waiting, [](const std::string &c) {
        return c.starts_with("AT+CPAS") || c.starts_with("AT+CREG?");  // the module's own polls
    });
    EXPECT_EQ(waiting, (std::vector<std::string>{"AT+CCFC=0,3,\"2222\" (5000)", "AT+CSQ (1000)"}))
        << "in the first one's place, with the last one's pause";
    EXPECT_EQ(queued_of(AtKind::FORWARD), 1);
    // Once written, the next change waits on its own.
    advance(20000);
    EXPECT_EQ(queued_of(AtKind::FORWARD), 0);
    EXPECT_EQ(gsm_replace_cmd_kind(AtKind::FORWARD, "AT+CCFC=0,4,\"2222\"", 6000), 0);
    EXPECT_EQ(queued_of(AtKind::FORWARD), 1);
}

// The hang-up changes just the simulated call state and sends no line, so the daemon can learn of
// it from the answer to its own poll alone.
TEST_F(GsmCall, RingWhoseCallerGivesUpStopsThePoll) {
    modem.incoming_call("+15550100");
    settle();
    EXPECT_TRUE(polling());
    modem.state.call = SimCall::NONE;  // hung up before the call was offered
    run_until_command("AT+CPAS", 2000);
    expect_trace({"line0 <- GSMIdle"});
    EXPECT_FALSE(polling());
    EXPECT_EQ(sent_times("AT+CPAS", now() + 30000), Times{});
}

TEST_F(GsmCall, OutgoingCallIsDialledAndAnswered) {
    EXPECT_EQ(emit_event_to_gsm("GSMDial", "+15550100"), 0);
    EXPECT_STREQ(gsm_state_name(), "GSM DIALING STATE");
    // This time opens the window below: three polls at 1500 ms take 4500 ms and fit into 4600, a
    // fourth would need 6000.
    const uint64_t dialled = run_until_command("ATD+15550100;", 2000);
    // Polled every 1.5 s while the callee's phone rings.
    EXPECT_EQ(sent_times("AT+CPAS", dialled + 4600).size(), 3u);
    expect_trace({"line0 <- GSMInUsed", "line0 <- GSMInUsed", "line0 <- GSMInUsed"});
    modem.remote_answers();
    run_until_command("AT+CPAS", 2000);
    expect_trace({"line0 <- GSMInCalling"});
    advance(1000);  // the next 1-second check
    EXPECT_STREQ(gsm_state_name(), "GSM IN CALL STATE");
}

// The end of the call is silent here, and two checks share the work: the poll tells the channel
// GSMIdle, then a later check drops the call and hangs up with ATH.
TEST_F(GsmCall, CallThatEndsWithoutReportIsFoundByTheStatusCheck) {
    emit_event_to_gsm("GSMDial", "5550100");
    modem.remote_answers();
    run_until_command("ATD5550100;", 2000);
    modem.remote_answers();
    advance(3000);
    ASSERT_STREQ(gsm_state_name(), "GSM IN CALL STATE");
    take_trace();
    commands_written();
    modem.state.call = SimCall::NONE;
    run_until_command("AT+CPAS", 2000);
    EXPECT_EQ(take_trace().at(0), "line0 <- GSMIdle");
    advance(2000);  // the next 2-second check
    // Further polls may add entries before the drop, so the test looks at the last one and not at
    // the whole list.
    const std::vector<std::string> events = take_trace();
    EXPECT_EQ(events.back(), "line0 <- GSMDropCall");
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    run_until_command("ATH", 5000);
}

// GSMOutCall leaves the offer without ATH, while GSMIdle and GSMReject hang up; all three end in
// the idle state.
TEST_F(GsmCall, OfferedCallEndsWithOrWithoutHangingUp) {
    const struct {
        const char *event;
        bool hangs_up;
    } cases[] = {{"GSMIdle", true}, {"GSMReject", true}, {"GSMOutCall", false}};
    for (const auto &c : cases) {
        emit_event_to_gsm("GSMInCall", nullptr);
        ASSERT_STREQ(gsm_state_name(), "GSM PRE IN CALL STATE");
        emit_event_to_gsm(c.event, nullptr);
        EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE") << c.event;
        EXPECT_EQ(queued(),
                  c.hangs_up ? std::vector<std::string>{"ATH (1000)"} : std::vector<std::string>{})
            << c.event;
        advance(2000);
        commands_written();
    }
}

// A number goes into ATD%s; as it stands, so this one would carry a second command behind the
// semicolon. The refusal must change nothing: no new state, no command, no poll.
TEST_F(GsmCall, NumberThatCannotBeDialledIsRefused) {
    EXPECT_EQ(emit_event_to_gsm("GSMDial", "5550100;ATH"), -1);
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(polling());
    EXPECT_TRUE(log.contains(2, "cannot be dialled"));
}

TEST(GsmDialChecks, NumbersAndKeys) {
    // The longest number gives 3 + 123 + 1 = 127 characters for ATD, digits and semicolon, or 128
    // with the closing zero byte; one more digit is refused.
    const std::string longest(123, '5');
    const struct {
        std::string number;
        bool ok;
    } numbers[] = {
        {"5550100", true}, {"+15550100", true},    {"*21#", true},   {"#31#5550100", true},
        {longest, true},   {longest + "5", false},  // "ATD%s;" would not fit
        {"", false},       {"+", false},           {"++1", false},   {"1+2", false},
        {"12;ATH", false}, {"1\"2", false},        {"12 34", false}, {"123\r", false},
        {"12,34", false},
    };
    for (const auto &c : numbers) EXPECT_EQ(gsm_dial_number_ok(c.number.c_str()), c.ok) << c.number;
    EXPECT_FALSE(gsm_dial_number_ok(nullptr));
    for (char key : std::string("0123456789*#ABCD")) EXPECT_TRUE(gsm_key_tone_ok(key)) << key;
    for (char key : std::string("abcdE;\r\",+ ")) EXPECT_FALSE(gsm_key_tone_ok(key)) << key;
    // Checked apart because a string built from a literal ends before its zero byte, so the loop
    // above could not reach it.
    EXPECT_FALSE(gsm_key_tone_ok('\0'));
}

TEST_F(GsmCall, EndedCallRestartsTheModuleOnlyWhenTheAgentSideWasNotOffHook) {
    setsyscfg("NO_CARRIER_REBOOT", "1");
    const struct {
        int voip_offhook;  // before the drop; the channel's drop handler reports "hu"
        const char *state_after;
    } cases[] = {{1, "GSM IDLE STATE"}, {0, "GSM INIT STATE"}};
    // The order of the cases matters: the second leaves the module restarting, so it comes last.
    for (const auto &c : cases) {
        emit_event_to_gsm("GSMDial", "5550100");
        channel(0).voip_offhook = c.voip_offhook;
        modem.reply({"NO CARRIER"});
        settle();
        // In the first round the drop handler has already cleared voip_offhook, yet the module
        // stays idle: the decision rests on the value from before the drop event.
        EXPECT_STREQ(gsm_state_name(), c.state_after) << "voip_offhook " << c.voip_offhook;
        EXPECT_EQ(channel(0).voip_offhook, 0);
        take_trace();
    }
}

TEST_F(GsmCall, CallEventsGoToTheChannelWhoseCallTheModuleCarries) {
    channel(1);
    // Line 1 takes a VoIP call out over GSM: it asks for the status first.
    ASSERT_EQ(gsm_set_call_channel(&channel(1)), 0);
    EXPECT_EQ(gsm_call_channel(), &channel(1));
    gsm_push_cmd("AT+CPAS", 1000);
    run_until_command("AT+CPAS", 2000);
    expect_trace({"line1 <- GSMIdle"});
    emit_event_to_gsm("GSMDial", "5550100");
    modem.remote_answers();
    run_until_command("ATD5550100;", 2000);
    modem.remote_answers();
    run_until_command("AT+CPAS", 2000);
    expect_trace({"line1 <- GSMInCalling"});
    advance(1000);
    ASSERT_STREQ(gsm_state_name(), "GSM IN CALL STATE");
    EXPECT_EQ(gsm_set_call_channel(&channel(0)), -1);  // the module is busy with line 1's call
    take_trace();
    modem.remote_hangs_up();
    settle();
    expect_trace({"line1 <- GSMDropCall"});
    // The call is over: events go to the first channel again.
    EXPECT_EQ(gsm_call_channel(), &channel(0));
    modem.incoming_call("5550199");
    settle();
    EXPECT_STREQ(channel(0).caller_id, "5550199");
    EXPECT_EQ(channel(1).caller_id, nullptr);
}

TEST_F(GsmCall, IncomingCallOfTheFirstChannelIsNotTakenByAnother) {
    channel(1);
    modem.incoming_call("+15550100");
    settle();
    run_until_command("AT+CPAS", 2000);
    ASSERT_STREQ(gsm_state_name(), "GSM PRE IN CALL STATE");
    take_trace();
    // Line 1 is offered a VoIP call while line 0's GSM call rings: the module is not free.
    EXPECT_EQ(gsm_set_call_channel(&channel(1)), -1);
    EXPECT_EQ(gsm_call_channel(), &channel(0));
    modem.remote_hangs_up();
    settle();
    expect_trace({"line0 <- GSMDropCall"});
}

TEST_F(GsmCall, DebugLogShowsControlCharactersEscaped) {
    gsm_set_debug(1);
    log.clear();
    gsm_push_cmd("AT+CSQ", 1000);
    // The text ends in the control byte 0x1a, which the log must show as the four characters \x1a.
    gsm_push_cmd("0011\x1a", 1000);
    run_until_command("AT+CSQ", 2000);
    advance(1000);
    EXPECT_EQ(log.count(4, "AT+CSQ\\r\\n"), 1);
    EXPECT_EQ(log.count(4, "+CSQ: 23,99\\r"), 1);
    EXPECT_EQ(log.count(4, "0011\\x1a\\r\\n"), 1);
    for (const LoggedLine &line : log.lines())
        EXPECT_EQ(line.message.find_first_of("\r\n\x1a"), std::string::npos) << line.message;
}

// The null command is refused and not queued, so the length is 2; a pause of -1 is stored as 1000
// ms. Time stands still, so neither command has left the queue.
TEST_F(GsmCall, QueueTakesCommandsWithTheirPauses) {
    EXPECT_EQ(gsm_push_cmd(nullptr, 1000), -1);
    EXPECT_EQ(gsm_push_cmd("AT+A", -1), 0);
    EXPECT_EQ(gsm_push_cmd2("AT+B", 300, "+B"), 0);
    EXPECT_EQ(queued(), (std::vector<std::string>{"AT+A (1000)", "AT+B (300) awaiting +B"}));
    EXPECT_EQ(gsm_queue_length(), 2);
}

}  // namespace
