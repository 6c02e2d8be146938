/*
 * Connects the SMS code to a test through recorders: plain functions installed as its peers write
 * what they receive into the fixture that `current` points to. The constructor sets that pointer
 * before it installs the peers, and the destructor clears it last. The scripted modem is optional:
 * start_modem() creates it, and run_for() lets it settle as the loop's clock moves on.
 */
#include "sms_fixture.h"

#include <cstdio>

#include "gsm/gsm.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "sms/sms_client.h"
#include "sms/sms_receive.h"

namespace {

SmsTest *current = nullptr;

int record_agent_text(LineChannel *, const char *text, int len) {
    current->agent_texts.emplace_back(text, static_cast<size_t>(len));
    return len;
}

int report_idle(LineChannel *) {
    return current->line_idle;
}

void record_answer_wait(LineChannel *, int timeout_s) {
    current->answer_waits.push_back(timeout_s);
}

void record_reboot() {
    current->reboots.push_back(loop_now_ms());
}

}  // namespace

SmsTest::SmsTest() {
    current = this;
    sms_reset_for_tests();
    SmsPeers peers{};
    peers.send_to_agent = record_agent_text;
    peers.line_idle = report_idle;
    peers.wait_answer = record_answer_wait;
    peers.dev_reboot = record_reboot;
    sms_set_peers(peers);
}

SmsTest::~SmsTest() {
    sms_reset_for_tests();
    modem.reset();
    current = nullptr;
}

ScriptedModem &SmsTest::start_modem() {
    GsmPeers peers{};
    peers.sms_received = sms_received_line;
    peers.report_sms_sending_state = [](int failed) { report_sms_sending_state(failed); };
    gsm_set_peers(peers);
    modem = std::make_unique<ScriptedModem>(&line0);
    return *modem;
}

// The last step is shortened so that time moves by exactly `ms`: 25 gives steps of 10, 10 and 5.
// In each step the ready events are drained before the modem settles.
void SmsTest::run_for(uint64_t ms) {
    constexpr uint64_t STEP_MS = 10;
    for (uint64_t done = 0; done < ms; done += STEP_MS) {
        loop_advance(ms - done < STEP_MS ? ms - done : STEP_MS);
        while (loop_run_once(0) > 0) {
        }
        if (modem != nullptr) modem->settle();
    }
}

void SmsTest::set(const char *key, const char *value) {
    ASSERT_EQ(setsyscfg(key, value), 0) << key;
}

// snprintf cuts a sender or text that is longer than its field and still ends it with a zero.
void SmsTest::receive(const std::string &sender, const std::string &text) {
    SmsRecord record{};
    std::snprintf(record.sender, sizeof record.sender, "%s", sender.c_str());
    std::snprintf(record.text, sizeof record.text, "%s", text.c_str());
    handle_sms(&line0, &record);
}

std::string SmsTest::trace() const {
    std::string out = modem != nullptr ? "modem:\n" + modem->transcript() : "";
    out += "log:\n";
    for (const LoggedLine &line : log.lines()) {
        out += std::to_string(line.level) + " " + line.message + "\n";
    }
    return out;
}
