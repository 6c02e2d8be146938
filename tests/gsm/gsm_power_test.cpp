// Power-up, the model, restarts and the one module of the process.
#include <gtest/gtest.h>

#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "gsm_scenario.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

TEST_F(GsmScenario, SilentModuleIsPoweredUpAndRestartedEveryMinute) {
    keep_commands = false;
    modem.set_silent(true);
    modem.set_answer("*", {});  // it stays silent even after the pulse
    start_module();
    expect_gpio(RESET_LINE, 1);
    expect_gpio(POWER_KEY, 0);
    at(5000);
    expect_gpio(POWER_KEY, 1);
    at(7000);
    expect_gpio(POWER_KEY, 0);
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    take_trace();
    // 60 s in idle without a line: restart, then the pulse again 1 s later.
    at(67000);
    EXPECT_STREQ(gsm_state_name(), "GSM INIT STATE");
    EXPECT_EQ(store("GSM_STATUS"), "LOGOUT");
    expect_trace({"line0 agent HWF"});
    at(68000);
    expect_gpio(POWER_KEY, 1);
    at(70000);
    expect_gpio(POWER_KEY, 0);
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    at(130000);
    EXPECT_STREQ(gsm_state_name(), "GSM INIT STATE");
    EXPECT_EQ(modem.restarts(), 2);
}

TEST_F(GsmScenario, ModelAnswerDuringPowerUpSkipsThePowerKeyPulse) {
    modem.set_answer("AT+CGMM", {"GTM900B", "OK"});
    keep_commands = false;
    start_module();
    expect_gpio(RESET_LINE, 1);
    expect_gpio(POWER_KEY, 0);
    at(2500);  // "AT+CGMM" is answered at once
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    EXPECT_EQ(store("GSM_MODULE"), "GTM900B\r");
    advance(10000);
    expect_no_gpio();
}

struct ModelCase {
    const char *answer;     // the module's line to "AT+CGMM"
    const char *stored;     // GSM_MODULE afterwards ("" absent)
    const char *sim_query;  // the command that follows, or null
    const char *sim_line;   // the module's answer to it
};

class GsmModels : public GsmScenario, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(GsmModels, ModelIsPublishedAndItsSimQueried) {
    const ModelCase &c = GetParam();
    modem.set_answer("AT+CGMM", {c.answer, "OK"});
    if (c.sim_query != nullptr) modem.set_answer(c.sim_query, {c.sim_line, "OK"});
    start_module();
    run_until_command("AT+CGMM");
    advance(STEP_MS);
    EXPECT_EQ(store("GSM_MODULE"), c.stored);
    if (c.sim_query == nullptr) {
        EXPECT_STREQ(gsm_state_name(), "GSM INIT STATE");  // nothing else changes
        EXPECT_TRUE(gains.empty());
        return;
    }
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    EXPECT_EQ(gains, std::vector<std::string>{c.stored});
    run_until_command(c.sim_query, 2000);
    advance(STEP_MS);
    EXPECT_EQ(store("GSM_SIM"), "INSERTED");
}

INSTANTIATE_TEST_SUITE_P(
    Recognised, GsmModels,
    ::testing::Values(ModelCase{"GTM900B", "GTM900B\r", "AT%TSIM", "%TSIM 1"},
                      ModelCase{"SIMCOM_S100", "SIMCOM_S100\r", "AT+CSMINS?", "+CSMINS: 0,1"},
                      ModelCase{"+CGMM: MTK2", "MTK2\r", "AT+ESIMS?", "+ESIMS: 1"},
                      ModelCase{"OTHER9", "", nullptr, nullptr},
                      ModelCase{"+CGMM: OTHER9", "", nullptr, nullptr}));

TEST_F(GsmScenario, UnknownModelIsAskedForAgainWithoutFloodingTheQueue) {
    modem.set_answer("AT+CGMM", {"ERROR"});
    keep_commands = false;
    start_module();
    advance(30000);
    // Each answer line asks again, but only while no question waits already.
    int questions = 0;
    for (const std::string &command : queued())
        if (command.rfind("AT+CGMM ", 0) == 0) ++questions;
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(store("GSM_MODULE"), "");
}

TEST_F(GsmScenario, RestartAfterSilenceThenRegistrationAndTheSettingsAgain) {
    start_module();
    bring_up();
    EXPECT_EQ(store("GSM_STATUS"), "LOGIN");
    advance(5000);
    take_trace();
    modem.set_silent(true);
    const uint64_t last_line = now();  // the silent module's last answer was just before
    run_until_command("AT+CSQ", 10000);
    advance(60000 - (now() - last_line) - 20);
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    advance(40);
    EXPECT_STREQ(gsm_state_name(), "GSM INIT STATE");
    EXPECT_EQ(store("GSM_STATUS"), "LOGOUT");
    expect_trace({"line0 agent HWF"});
    EXPECT_EQ(gsm_login_state(), -1);
    // The pulse restarts the module, which speaks again; registration and the settings follow.
    run_until_command("AT+CNMI=2,2,,1", 60000);
    EXPECT_EQ(modem.restarts(), 1);
    EXPECT_EQ(store("GSM_STATUS"), "LOGIN");
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"line0 agent HWF", "line0 agent HWS"}));
    run_until_command("AT+COPS=?", 30000);
}

TEST_F(GsmScenario, SilenceTimerEndsACallThatGetsNoAnswer) {
    start_module();
    bring_up();
    keep_commands = false;
    emit_event_to_gsm("GSMDial", "5550100");
    modem.remote_answers();
    advance(3000);
    modem.remote_answers();
    advance(5000);  // the next status poll reports the call up, the 1-second check follows
    ASSERT_STREQ(gsm_state_name(), "GSM IN CALL STATE");
    modem.set_silent(true);
    advance(58000);
    EXPECT_STREQ(gsm_state_name(), "GSM IN CALL STATE");
    advance(2000);
    EXPECT_STREQ(gsm_state_name(), "GSM INIT STATE");
    EXPECT_FALSE(timer_is_running(gsm_globals().tty_timer));  // until the next line
}

TEST_F(GsmScenario, LaterChannelsShareTheOneModule) {
    modem.set_silent(true);
    start_module(0);
    expect_gpio(RESET_LINE, 1);
    expect_gpio(POWER_KEY, 0);
    take_trace();
    keep_commands = false;
    StandInChannel &second = channel(1);
    const int timers = loop_timer_count();
    GsmModule *first = gsm_current();
    EXPECT_EQ(gsm_init(&second), first);
    EXPECT_EQ(loop_timer_count(), timers);
    expect_no_gpio();
    expect_trace({});
    // Its reports keep going to the first channel.
    at(5000);
    expect_gpio(POWER_KEY, 1);
    expect_trace({"line0 agent HWF"});
}

}  // namespace
