// The supervision's repeated commands (speed, band, caller-ID restriction), the waits of the
// queue and the SMS send sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "gsm/gsm.h"
#include "gsm/gsm_module.h"
#include "gsm_scenario.h"
#include "platform/config_store.h"

namespace {

using Times = std::vector<uint64_t>;

// With the module switched off at power-up and answering by itself once on, registration
// comes at 15000 ms and the default settings are queued at 20000 ms.
// The band and speed timers queue their command every 10 s from the pulse at 7000 ms (the
// band only once the model is known); the queue writes each in its turn.
TEST_F(GsmScenario, BandCommandRepeatsUntilItsEcho) {
    modem.set_echo(false);
    start_switched_off();
    EXPECT_EQ(sent_times("AT+CBAND=\"EGSM_DCS_MODE\"", 120000).size(), 11u);  // 17 s .. 117 s
    modem.set_echo(true);
    EXPECT_EQ(sent_times("AT+CBAND=\"EGSM_DCS_MODE\"", 240000).size(), 1u);
}

TEST_F(GsmScenario, SpeedCommandRepeatsUntilItsEcho) {
    modem.set_echo(false);
    start_switched_off();
    // At creation, at the pulse, then every 10 s.
    EXPECT_EQ(sent_times("AT+IPR=9600", 120000).size(), 2u + 11u);
    modem.set_echo(true);
    EXPECT_EQ(sent_times("AT+IPR=9600", 240000).size(), 1u);
}

TEST_F(GsmScenario, BandFromTheConfiguration) {
    setsyscfg("GSM_BAND", "PGSM_MODE");
    start_switched_off();
    EXPECT_EQ(sent_times("AT+CBAND=\"PGSM_MODE\"", 120000).size(), 1u);
}

TEST_F(GsmScenario, NoBandCommandForOtherModels) {
    modem.state.model = "GTM900B";
    start_switched_off();
    EXPECT_EQ(sent_times("AT+CBAND=\"EGSM_DCS_MODE\"", 60000), Times{});
}

TEST_F(GsmScenario, BandThatIsNoNameIsNotSent) {
    setsyscfg("GSM_BAND", "PGSM\";ATD123;");
    start_switched_off();
    keep_commands = false;
    advance(30000);
    EXPECT_EQ(modem.transcript().text().find("AT+CBAND"), std::string::npos);
    EXPECT_TRUE(log.contains(2, "GSM_BAND"));
}

TEST_F(GsmScenario, HiddenCallerIdIsCheckedUntilTheNetworkReports) {
    setsyscfg("CALLER_ANONYMOUS", "1");
    modem.set_answer("AT+CLIR?", {"OK"});  // no report at first
    start_switched_off();
    EXPECT_EQ(sent_times("AT+CLIR=1", 120001), (Times{60000, 90000, 120000}));
    // The network answers that it does not provide the restriction.
    modem.state.clir_network = 0;
    modem.clear_answers();
    run_until_command("AT+CLIR?", 5000);
    run_until_command("AT+CLIR=0", 10000);
    EXPECT_EQ(sent_times("AT+CLIR=1", 300000), Times{});
}

TEST_F(GsmScenario, VisibleCallerIdIsSetOnce) {
    start_switched_off();
    EXPECT_EQ(sent_times("AT+CLIR=0", 200000), Times{60000});
}

TEST_F(GsmScenario, DefaultSettingsAreSentOnceUntilARestart) {
    start_switched_off();
    EXPECT_EQ(sent_times("AT+CNMI=2,2,,1", 300000), Times{30000});
}

TEST_F(GsmScenario, StatusPollQueuesNothingBehindTwoCommands) {
    start_switched_off();
    bring_up();
    keep_commands = false;
    advance(4990 - now() % 5000);  // just before a poll
    gsm_push_cmd("AT+A", 2000);
    gsm_push_cmd("AT+B", 2000);
    advance(10);
    EXPECT_EQ(queued(), (std::vector<std::string>{"AT+B (2000)"}));  // AT+A went out
}

TEST_F(GsmScenario, CommandsBehindAnUnansweredWaitGoAfterSixtySeconds) {
    start_switched_off();
    bring_up();
    keep_commands = false;
    advance(1000);
    modem.set_answer("AT+COPS=?", {});
    keep_commands = true;
    gsm_push_cmd2("AT+COPS=?", 1000, "+COPS");
    gsm_push_cmd("AT+GSN", 1000);
    const uint64_t asked = run_until_command("AT+COPS=?", 5000);
    // Only the wait's own time limit frees the queue.
    EXPECT_EQ(sent_times("AT+GSN", asked + 60001), Times{asked + 60000});
    EXPECT_TRUE(sms_reports.empty());
}

// A 19-octet PDU as the SMS sender queues it: the length, then the PDU and Ctrl-Z awaited as
// "AT+CMGS", with three tries.
const std::string SMS_PDU = "0011000B915155100021F300080004004800690000";

void queue_sms_send() {
    gsm_push_cmd("AT+CMGS=18", 500);
    gsm_current()->pdu_len = 18;
    gsm_current()->retry = 3;
    gsm_push_cmd2((SMS_PDU + "\x1a").c_str(), -1, "AT+CMGS");
}

// How the module takes the PDU: the prompt as the SMS standard has it (CR LF "> " after the
// echo) or joined to the echo, with the PDU echoed behind the prompt or not, or no echo at all.
struct PromptForm {
    const char *name;
    SimSmsPrompt prompt;
    bool pdu_echo;
    bool echo;
};

constexpr PromptForm PROMPT_FORMS[] = {
    {"Standard", SimSmsPrompt::STANDARD, true, true},
    {"StandardNoPduEcho", SimSmsPrompt::STANDARD, false, true},
    {"Joined", SimSmsPrompt::JOINED, true, true},
    {"JoinedNoPduEcho", SimSmsPrompt::JOINED, false, true},
    {"StandardNoEcho", SimSmsPrompt::STANDARD, true, false},
    {"JoinedNoEcho", SimSmsPrompt::JOINED, true, false},
};

struct SmsSend {
    const char *name;
    std::vector<std::string> results;  // the module's final results
    std::vector<int> reports;          // what the SMS server client is told
    int attempts;
};

const SmsSend SMS_SENDS[] = {
    {"Ok", {"OK"}, {0}, 1},
    {"ErrorThenOk", {"ERROR", "OK"}, {0}, 2},
    {"ThreeErrors", {"ERROR", "ERROR", "ERROR"}, {1}, 3},
    {"SmsErrorThenOk", {"+CMS ERROR: 500", "OK"}, {0}, 2},
    {"ThreeSmsErrors", {"+CMS ERROR: 38", "+CMS ERROR: 500", "+CMS ERROR: 500"}, {1}, 3},
};

class GsmSmsSend : public GsmScenario,
                   public ::testing::WithParamInterface<std::tuple<PromptForm, SmsSend>> {};

// Every try takes the length, 500 ms, the PDU and its result at once; the command behind
// the send follows its final result.
TEST_P(GsmSmsSend, FinalResultsAreRetriedAndReportedAtOnce) {
    const auto &[form, c] = GetParam();
    modem.set_sms_prompt(form.prompt);
    modem.set_pdu_echo(form.pdu_echo);
    start_switched_off();
    bring_up();
    modem.set_echo(form.echo);
    modem.queue_sms_results(c.results);
    queue_sms_send();
    gsm_push_cmd("AT+GSN", 1000);
    keep_commands = false;
    advance(2000 * c.attempts + 1000);
    EXPECT_EQ(sms_reports, c.reports);
    EXPECT_EQ(modem.sms_pdus(), std::vector<std::string>(c.attempts, SMS_PDU));
    const std::vector<std::string> left = queued();
    EXPECT_EQ(std::find(left.begin(), left.end(), "AT+GSN (1000)"), left.end());
}

INSTANTIATE_TEST_SUITE_P(Results, GsmSmsSend,
                         ::testing::Combine(::testing::ValuesIn(PROMPT_FORMS),
                                            ::testing::ValuesIn(SMS_SENDS)),
                         [](const auto &p) {
                             return std::string(std::get<0>(p.param).name) +
                                    std::get<1>(p.param).name;
                         });

// The module refuses the length command: no prompt, and the PDU it takes for a command is
// answered "ERROR" too.  Each try fails at once.
TEST_F(GsmScenario, ARefusedLengthCommandFailsEachTryAtOnce) {
    start_switched_off();
    bring_up();
    modem.set_answer("AT+CMGS=*", {"ERROR"});
    queue_sms_send();
    keep_commands = false;
    advance(7000);
    EXPECT_EQ(sms_reports, std::vector<int>{1});
}

// A line of its own between the prompt and the PDU (a registration report) takes the prompt
// away from the PDU's line; the message reference still shows the PDU was taken.
TEST_F(GsmScenario, ALineBetweenThePromptAndThePdu) {
    start_switched_off();
    bring_up();
    modem.set_echo(false);
    modem.set_answer_raw("*", "");  // the module's lines come from the test alone
    queue_sms_send();
    run_until_command("AT+CMGS=18", 5000);
    parse("\r\n> \r\n+CREG: 0,1\r\n");
    ASSERT_EQ(gsm_current()->wait_msg, nullptr);  // the PDU is still to come
    advance(500);
    ASSERT_NE(gsm_current()->wait_msg, nullptr);
    parse(SMS_PDU + "\r\n\r\n+CMGS: 7\r\n\r\nOK\r\n");
    EXPECT_EQ(sms_reports, std::vector<int>{0});
}

// A late "OK" of an earlier command before the module has taken the PDU is not the send's.
TEST_F(GsmScenario, AnOkBeforeThePromptIsNotTheSendsResult) {
    start_switched_off();
    bring_up();
    keep_commands = false;
    advance(2000);
    // The module's lines come from the test alone.
    modem.set_echo(false);
    modem.set_answer_raw("*", "");
    queue_sms_send();
    advance(1600);
    ASSERT_NE(gsm_current()->wait_msg, nullptr);
    parse("\r\nOK\r\n");
    EXPECT_TRUE(sms_reports.empty());
    parse("\r\n> " + SMS_PDU + "\r\n\r\n+CMGS: 1\r\n\r\nOK\r\n");
    EXPECT_EQ(sms_reports, std::vector<int>{0});
}

}  // namespace
