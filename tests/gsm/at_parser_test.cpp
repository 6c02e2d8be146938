// The parser's rules shown as a table: a line from the module, the state it meets, and every
// effect it has (events to the channel, texts to the agent, published values, queued
// commands, the module's state, timers, registration, the caller number).
#include "gsm/at_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/coordinator.h"
#include "gsm/at_queue.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "gsm/gsm_states.h"
#include "gsm_scenario.h"
#include "platform/config_store.h"

namespace {

const char *const published_keys[] = {
    "GSM_STATUS", "GSM_SIGNAL", "GSM_SIM",   "GSM_MODULE",     "GSM_CUR_OPER",   "GSM_OPER_C",
    "GSM_OPER1",  "GSM_OPER2",  "GSM_OPER3", "GSM_OPER_CODE1", "GSM_OPER_CODE2", "GSM_OPER_CODE3",
};

struct Snapshot {
    std::map<std::string, std::string> store;
    std::vector<std::string> queue;
    std::map<std::string, bool> timers;
    std::string state;
    int login = 0;
    std::string caller;
    int ringing = 0;
};

struct ParseCase {
    const char *given;  // the state the line meets, words separated by ", " (see arrange)
    const char *lines;  // as the module sends them; a final line feed is added
    std::vector<std::string> effects;
};

void PrintTo(const ParseCase &c, std::ostream *out) {
    *out << "given {" << c.given << "} line {" << c.lines << "}";
}

class AtParserTable : public GsmScenario, public ::testing::WithParamInterface<ParseCase> {
  protected:
    Snapshot snapshot() const {
        const GsmGlobals &g = gsm_globals();
        Snapshot s;
        for (const char *key : published_keys) s.store[key] = store(key);
        s.queue = queued();
        s.timers = {{"gsm_state_timer", timer_is_running(g.gsm_state_timer)},
                    {"bps_timer", timer_is_running(g.bps_timer)},
                    {"band_timer", timer_is_running(g.band_timer)},
                    {"clir_timer", timer_is_running(g.clir_timer)}};
        s.state = gsm_state_name() != nullptr ? gsm_state_name() : "";
        s.login = g.gsm_login;
        s.caller = lines[0].caller_id != nullptr ? lines[0].caller_id : "-";
        s.ringing = lines[0].gsm_ringing;
        return s;
    }

    // The differences between two snapshots, after the trace, in a fixed order.
    std::vector<std::string> effects(const Snapshot &before, const Snapshot &after) {
        std::vector<std::string> out = take_trace();
        for (const auto &[key, value] : after.store)
            if (before.store.at(key) != value) out.push_back("store " + key + "=" + value);
        // Commands are dropped anywhere in the queue and added at its end.
        size_t kept = 0;
        for (const std::string &command : before.queue) {
            if (kept < after.queue.size() && after.queue[kept] == command)
                ++kept;
            else
                out.push_back("drop " + command);
        }
        for (size_t i = kept; i < after.queue.size(); ++i) out.push_back("queue " + after.queue[i]);
        for (const auto &[name, running] : after.timers)
            if (before.timers.at(name) != running)
                out.push_back((running ? "start " : "stop ") + name);
        if (before.state != after.state) out.push_back("state " + after.state);
        if (before.login != after.login) out.push_back("login " + std::to_string(after.login));
        if (before.caller != after.caller) out.push_back("caller " + after.caller);
        if (before.ringing != after.ringing)
            out.push_back("ringing " + std::to_string(after.ringing));
        for (const std::string &line : sms_lines) out.push_back("sms " + line);
        for (const std::string &model : gains) out.push_back("gain " + model);
        return out;
    }

    void arrange(const std::string &given) {
        GsmModule *module = gsm_current();
        std::stringstream words(given);
        std::string word;
        while (std::getline(words, word, ',')) {
            while (!word.empty() && word.front() == ' ') word.erase(0, 1);
            if (word.empty()) continue;
            if (word == "idle") gsm_load_idle(module);
            if (word == "dialing") emit_event_to_gsm("GSMDial", "5550100");
            if (word == "in call")
                ata_load_state(module, GSM_IN_CALL_STATE_NAME, gsm_incall_state, -1, 1, nullptr);
            if (word == "offered")
                ata_load_state(module, GSM_PRE_IN_CALL_STATE_NAME, gsm_pre_incall_state, -1, 1,
                               nullptr);
            if (word == "ringing") lines[0].gsm_ringing = 1;
            if (word == "incoming refused") refuse_incoming = 1;
            if (word == "caller 111") lines[0].caller_id = strdup("111");
            // A registration given is one that was published too.
            if (word.rfind("login ", 0) == 0) {
                gsm_globals().gsm_login = std::atoi(word.c_str() + 6);
                gsm_globals().login_published = gsm_globals().gsm_login == 1;
            }
            if (word.rfind("cpas ", 0) == 0) module->cpas = std::atoi(word.c_str() + 5);
            if (word.rfind("wait ", 0) == 0) module->wait_msg = strdup(word.c_str() + 5);
            if (word == "echoed") module->echoed = 1;
            if (word == "queue empty") at_queue_clear(module);
            if (word == "hanging up") gsm_push_cmd_kind(AtKind::HANG_UP, "ATH", 1000);
            if (word == "call ended") gsm_globals().call_ended_at_module = true;
            if (word == "clir check") start_timer(gsm_globals().clir_timer, -1);
            if (word == "model unknown") unsetsyscfg("GSM_MODULE");
            if (word == "band DCS_MODE") setsyscfg("GSM_BAND", "DCS_MODE");
            if (word.rfind("operator ", 0) == 0) setsyscfg("GSM_OPERATOR", word.c_str() + 9);
        }
    }
};

TEST_P(AtParserTable, LineHasItsEffects) {
    const ParseCase &c = GetParam();
    start_module();
    setsyscfg("GSM_MODULE", "SIMCOM_S100\r");  // known, so that heartbeats ask nothing
    arrange(c.given);
    take_trace();
    const Snapshot before = snapshot();
    parse(std::string(c.lines) + "\n");
    EXPECT_EQ(effects(before, snapshot()), c.effects);
}

// One current, one available and one forbidden operator.
constexpr const char *operator_list =
    "+COPS: (2,\"Net One\",\"NET1\",\"00101\"),(1,\"Net Two\",\"NET2\",\"00102\"),"
    "(3,\"Net Three\",\"NET3\",\"00103\"),,(0-4),(0-2)\r";

const ParseCase parse_cases[] = {
    // A ring: the call is announced, the status poll starts.
    {"idle, caller 111", "RING\r", {"start gsm_state_timer", "login 1", "caller -", "ringing 1"}},
    {"idle, incoming refused", "RING\r", {"line0 <- GSMDropCall", "queue ATH (1000)"}},
    // The ring of a call offered already says the caller still waits, as "+CPAS: 3" does.
    {"offered, ringing", "RING\r", {"line0 <- GSMIncoming", "start gsm_state_timer", "login 1"}},
    // Until its hang-up is written, the module rings on for the call being ended.
    {"idle, hanging up", "RING\r", {}},
    // The caller hung up before the module was told to: the next ring is a new call's, and the
    // hang-up still queued for the call before is dropped instead of refusing it.
    {"idle, hanging up, call ended",
     "RING\r",
     {"drop ATH (1000)", "start gsm_state_timer", "login 1", "ringing 1"}},
    // The model, from two kinds of line; other "+CGMM" lines and short ones do nothing.
    {"model unknown",
     "SIMCOM_S100\r",
     {"store GSM_MODULE=SIMCOM_S100\r", "queue AT+CSMINS? (1000)", "state GSM IDLE STATE",
      "gain SIMCOM_S100\r"}},
    {"model unknown",
     "GTM900B\r",
     {"store GSM_MODULE=GTM900B\r", "queue AT%TSIM (1000)", "state GSM IDLE STATE",
      "gain GTM900B\r"}},
    {"model unknown",
     "+CGMM: MTK2\r",
     {"store GSM_MODULE=MTK2\r", "queue AT+ESIMS? (1000)", "state GSM IDLE STATE", "gain MTK2\r"}},
    {"model unknown, idle, queue empty", "+CGMM: OTHER\r", {"queue AT+CGMM (1000)"}},
    {"model unknown, idle", "+CGMM: OTHER\r", {}},  // one question waiting is enough
    {"", "+CGMM:\r", {}},
    // The end of a call: the channel first, then the module.
    {"idle", "NO CARRIER\r", {"line0 <- GSMDropCall", "login 1"}},
    {"idle, dialing",
     "BUSY\r",
     {"line0 <- GSMDropCall", "drop ATD5550100; (1000)", "queue ATH (1000)", "stop gsm_state_timer",
      "state GSM IDLE STATE", "login 1"}},
    {"in call",
     "NO ANSWER\r",
     {"line0 <- GSMDropCall", "queue ATH (1000)", "state GSM IDLE STATE", "login 1"}},
    // Registration: only a change is published.
    {"", "+CREG: 0,1\r", {"line0 agent HWS", "store GSM_STATUS=LOGIN", "login 1"}},
    {"", "+CREG: 0,5\r", {"line0 agent HWS", "store GSM_STATUS=LOGIN", "login 1"}},
    {"", "+CREG: 0,2\r", {"line0 agent HWF", "store GSM_STATUS=LOGOUT", "login 0"}},
    {"login 1", "+CREG: 0,1\r", {}},
    {"login 1",
     "+CREG: 2,3,\"1A2B\",\"0C3D\"\r",
     {"line0 agent HWF", "store GSM_STATUS=LOGOUT", "login 0"}},
    {"login 0", "+CREG: 0,3\r", {}},
    {"", "+CREG: 1\r", {}},
    {"", "+CREG: 0,\r", {}},
    // Signal: the text between the colon and the comma, as sent.
    {"", "+CSQ: 23,99\r", {"store GSM_SIGNAL= 23"}},
    {"", "+CSQ 23\r", {}},
    {"", "+CSQ, 23: 1\r", {}},
    // Call status.
    {"idle", "+CPAS: 0\r", {"line0 <- GSMIdle"}},
    // A ring that came after the hang-up was written rings no more once the module is idle.
    {"idle, ringing", "+CPAS: 0\r", {"line0 <- GSMIdle", "ringing 0"}},
    {"idle", "+CPAS: 4\r", {"line0 <- GSMInCalling"}},
    {"cpas 4", "+CPAS: 4\r", {"line0 <- GSMInUsed"}},
    {"idle, ringing", "+CPAS: 3\r", {"line0 <- GSMIncoming", "state GSM PRE IN CALL STATE"}},
    {"idle", "+CPAS: 3\r", {"line0 <- GSMInUsed"}},
    {"idle", "+CPAS: 2\r", {"line0 <- GSMInUsed"}},
    {"idle", "+CPAS: x\r", {"line0 <- GSMIdle"}},  // non-numeric reads as ready
    {"idle", "+CPAS:\r", {}},
    {"idle", "+CPAS\r", {}},
    // A received SMS: the header, then its PDU line goes to the SMS subsystem.
    {"", "+CMT: ,24\r\n07919730071111F1040B919730\r", {"sms line0 07919730071111F1040B919730\r"}},
    {"", "+CMTI: \"SM\",1\r\nOK\r", {}},
    // The caller number.
    {"", "+CLIP: \"+15550100\",145,,,,0\r", {"caller +15550100"}},
    {"", "+CLIP: \"5550100\r", {"caller 5550100"}},
    {"", "+CLIP:\r", {}},
    {"", "+CLIP\"12\r", {}},
    // Echoes that confirm the speed and the band.
    {"", "AT+IPR=9600\r", {"stop bps_timer"}},
    {"", "AT+CBAND=\"EGSM_DCS_MODE\"\r", {"stop band_timer"}},
    {"", "AT+CBAND=\"DCS_MODE\"\r", {}},
    {"band DCS_MODE", "AT+CBAND=\"DCS_MODE\"\r", {"stop band_timer"}},
    {"", "AT+CBAND\r", {}},
    // Caller-ID restriction: the network does not provide it, so it is switched off.
    {"clir check", "+CLIR: 1,0\r", {"queue AT+CLIR=0 (3000)", "stop clir_timer"}},
    {"clir check", "+CLIR: 1,4\r", {"stop clir_timer"}},
    {"clir check", "+CLIR\r", {"stop clir_timer"}},
    // SIM, three ways.
    {"", "+CSMINS: 0,1\r", {"store GSM_SIM=INSERTED"}},
    {"", "+CSMINS: 0,0\r", {"store GSM_SIM=NOT INSERTED"}},
    {"", "+CSMINS: 0,2\r", {}},
    {"", "+CSMINS: 1\r", {}},
    {"", "+ESIMS: 1\r", {"store GSM_SIM=INSERTED"}},
    {"", "+ESIMS: 0\r", {"store GSM_SIM=NOT INSERTED"}},
    {"", "%TSIM 1\r", {"store GSM_SIM=INSERTED"}},
    {"", "%TSIM 0\r", {"store GSM_SIM=NOT INSERTED"}},
    {"", "%TSIM\r", {}},
    // The current operator, and the awaited answers.
    {"", "+COPS: 0,0,\"Net One\"\r", {"store GSM_CUR_OPER=Net One"}},
    {"", "+COPS: 0\r", {}},
    {"wait AT+CMGS", "+COPS: 0,0,\"Net One\"\r", {}},
    {"wait +COPS", "OK\r", {}},
    {"wait +COPS",
     operator_list,
     {"store GSM_CUR_OPER=Net One", "store GSM_OPER1=Net One", "store GSM_OPER2=Net Two",
      "store GSM_OPER_C=2", "store GSM_OPER_CODE1=00101", "store GSM_OPER_CODE2=00102"}},
    // The preferred operator is selected by its code when it is available, not when current.
    {"wait +COPS, operator 00102",
     operator_list,
     {"store GSM_CUR_OPER=Net One", "store GSM_OPER1=Net One", "store GSM_OPER2=Net Two",
      "store GSM_OPER_C=2", "store GSM_OPER_CODE1=00101", "store GSM_OPER_CODE2=00102",
      "queue AT+COPS=4,2,\"00102\" (1000) awaiting AT+COPS"}},
    {"wait +COPS, operator 00101",
     operator_list,
     {"store GSM_CUR_OPER=Net One", "store GSM_OPER1=Net One", "store GSM_OPER2=Net Two",
      "store GSM_OPER_C=2", "store GSM_OPER_CODE1=00101", "store GSM_OPER_CODE2=00102"}},
    {"wait +COPS", "+COPS: (1,\"Net Two\",\"NET2\"\r", {"store GSM_OPER1=Net Two"}},
    {"wait AT+COPS",
     "AT+COPS=4,2,\"00102\"\r",
     {"queue AT+COPS=3,0 (1000)", "queue AT+COPS? (1000)"}},
    // Lines no rule takes.
    {"", "OK\r", {}},
    {"", "\r", {}},
    {"", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Rules, AtParserTable, ::testing::ValuesIn(parse_cases));

// Only an operator code of digits goes into the selection command.
TEST_F(GsmScenario, PreferredOperatorThatIsNoCodeIsNotSelected) {
    start_module();
    at_queue_clear(gsm_current());
    setsyscfg("GSM_OPERATOR", "001;02");
    gsm_current()->wait_msg = strdup("+COPS");
    parse("+COPS: (1,\"Net Two\",\"NET2\",\"001;02\"),,(0-4),(0-2)\r\n");
    EXPECT_EQ(store("GSM_OPER_CODE1"), "001;02");
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(log.contains(2, "GSM_OPERATOR"));
}

}  // namespace
