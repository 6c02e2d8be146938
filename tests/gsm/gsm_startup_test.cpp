// The whole start-up of a module, from power-up to the default settings, as one dialogue.
#include <gtest/gtest.h>

#include "gsm/gsm.h"
#include "gsm_scenario.h"

namespace {

TEST_F(GsmScenario, StartUpFromPowerUpToTheDefaultSettings) {
    modem.set_auto_answer(false);  // the test answers for the module
    modem.set_silent(true);        // off until the power key is pulsed
    start_module();
    expect_gpio(RESET_LINE, 1);
    expect_gpio(POWER_KEY, 0);
    expect_trace({"line0 agent HWF"});
    EXPECT_STREQ(gsm_state_name(), "GSM INIT STATE");

    at(1000);
    expect("AT+IPR=9600");  // nobody answers yet
    at(2500);
    expect("AT+CGMM");
    at(5000);
    expect_gpio(POWER_KEY, 1);
    expect_trace({"line0 agent HWF"});
    at(5500);
    expect("AT+CREG?");  // the first status poll
    at(7000);
    expect_gpio(POWER_KEY, 0);  // the pulse has switched the module on
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");

    at(7500);
    expect("AT+IPR=9600");
    reply({"OK"});
    at(9000);
    expect("AT+CGMM");  // asked again while the model is unknown
    reply({"SIMCOM_S100", "OK"});
    EXPECT_EQ(store("GSM_MODULE"), "SIMCOM_S100\r");
    EXPECT_EQ(gains, std::vector<std::string>{"SIMCOM_S100\r"});
    at(10000);
    expect("AT+CGMM");  // the echo of the first question had queued a second one
    reply({"SIMCOM_S100", "OK"});
    at(11000);
    expect("AT+CSMINS?");
    reply({"+CSMINS: 0,1", "OK"});
    EXPECT_EQ(store("GSM_SIM"), "INSERTED");
    at(12000);
    expect("AT+CSMINS?");
    reply({"+CSMINS: 0,1", "OK"});

    at(15000);
    expect("AT+CREG?");
    reply({"+CREG: 0,1", "OK"});
    EXPECT_EQ(store("GSM_STATUS"), "LOGIN");
    expect_trace({"line0 agent HWS"});
    at(17000);
    expect("AT+CBAND=\"EGSM_DCS_MODE\"");  // the echo stops the band timer
    reply({"OK"});

    // Registered: the default settings, once, in order, each with its pause.
    at(20000);
    expect("AT+CSQ");
    reply({"+CSQ: 23,99", "OK"});
    EXPECT_EQ(store("GSM_SIGNAL"), " 23");
    EXPECT_EQ(cli_cf_resets, 1);
    at(30000);
    expect("AT+CNMI=2,2,,1");
    reply({"OK"});
    at(32000);
    expect("AT+CMGF=0");
    reply({"OK"});
    at(35000);
    expect("AT%NFI=0,-12,1");
    reply({"OK"});
    at(36000);
    expect("AT+CLIP=1");
    reply({"OK"});
    at(37000);
    expect("AT+CCFC=0,4");
    reply({"OK"});
    at(42000);
    expect("AT+SIDET=0");
    reply({"OK"});
    at(43000);
    expect("AT+COPS=?");
    reply(
        {"+COPS: (2,\"Net One\",\"NET1\",\"00101\"),(1,\"Net Two\",\"NET2\",\"00102\"),"
         "(3,\"Net Three\",\"NET3\",\"00103\"),,(0-4),(0-2)",
         "OK"});
    EXPECT_EQ(store("GSM_OPER_C"), "2");
    EXPECT_EQ(store("GSM_OPER1"), "Net One");
    EXPECT_EQ(store("GSM_OPER_CODE2"), "00102");
    EXPECT_EQ(store("GSM_CUR_OPER"), "Net One");

    // The status poll again, now that the queue is short.
    at(45000);
    expect("AT+CREG?");
    reply({"+CREG: 0,1", "OK"});
    at(50000);
    expect("AT+CSQ");
    reply({"+CSQ: 23,99", "OK"});
    at(55000);
    expect("AT+CREG?");
    reply({"+CREG: 0,1", "OK"});
    // 40 s after the default settings: no caller-ID restriction wanted.
    at(60000);
    expect("AT+CLIR=0");
    reply({"OK"});
    at(63000);
    expect("AT+CSQ");
    reply({"+CSQ: 23,99", "OK"});
    expect_trace({});
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    EXPECT_EQ(gsm_login_state(), 1);
}

}  // namespace
