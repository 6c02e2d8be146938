#include "fuzz_play.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "channel/fxo_record.h"
#include "core/coordinator.h"
#include "fuzz_records.h"
#include "fuzz_settings.h"
#include "sms/sms_client.h"
#include "voip/ipp_callback.h"
#include "voip/voip_state.h"

namespace {

constexpr uint64_t FINISH_MS = 15000;
constexpr const char *DEFAULT_CALLER = "5551234";
constexpr const char HEX_DIGITS[] = "0123456789ABCDEF";

void check(bool condition) {
    if (!condition) __builtin_trap();
}

template <size_t N>
void check_terminated(const char (&text)[N]) {
    check(strnlen(text, N) < N);
}

std::string text_of(const FuzzRecord &record) {
    return std::string(reinterpret_cast<const char *>(record.data), record.size);
}

std::string hex_of(const uint8_t *data, size_t size) {
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += HEX_DIGITS[data[i] >> 4];
        hex += HEX_DIGITS[data[i] & 0x0F];
    }
    return hex;
}

// What the module's network does, as the simulated module shows it.
void module_event(FuzzModem &modem, const FuzzRecord &record) {
    SimModemState &state = modem.state();
    const std::string number = record.size > 0 ? text_of(record) : DEFAULT_CALLER;
    switch (record.argument % 10) {
        case 0:  // a call rings
            state.call = SimCall::INCOMING;
            modem.lines("RING");
            modem.lines("+CLIP: \"" + number + "\",145,,,,0");
            break;
        case 1:  // the dialled party answers
            if (state.call == SimCall::OUTGOING) state.call = SimCall::ACTIVE;
            break;
        case 2:  // the far end hangs up
            state.call = SimCall::NONE;
            modem.lines("NO CARRIER");
            break;
        case 3:  // the dialled party is busy
            state.call = SimCall::NONE;
            modem.lines("BUSY");
            break;
        case 4:  // the network is lost, and the module says so
            state.creg = 0;
            modem.lines("+CREG: 0,0");
            break;
        case 5:
            state.creg = 1;
            modem.lines("+CREG: 0,1");
            break;
        case 6:
            modem.silent = !modem.silent;
            break;
        case 7:
            modem.sms_result = modem.sms_result == "OK" ? "ERROR" : "OK";
            break;
        case 8:  // the module stops echoing commands, or starts again
            modem.echo = !modem.echo;
            break;
        default:
            state.rssi = record.size > 0 ? record.data[0] % 100 : 99;
            break;
    }
}

void sms_pdu(FuzzModem &modem, const FuzzRecord &record) {
    const bool as_text = (record.argument & 1) != 0;
    const std::string line = as_text ? text_of(record) : hex_of(record.data, record.size);
    const size_t octets = record.size > 0 ? record.size - 1 : 0;  // the service centre's octet
    modem.send("\r\n+CMT: ," + std::to_string(octets) + "\r\n" + line + "\r\n");
}

// A datagram of a stranger is dropped and counted, so is one over the agent's buffer: the
// daemon takes every datagram as soon as it is there.
void agent_datagram(FuzzDaemon &daemon, int line, const FuzzRecord &record, bool stranger) {
    const uint64_t strangers = voip_stranger_datagrams();
    const uint64_t oversized = voip_oversized_datagrams();
    const bool sent = daemon.agent_datagram(line, record.data, record.size, stranger);
    daemon.advance(0);
    if (!sent) return;
    if (stranger) check(voip_stranger_datagrams() == strangers + 1);
    if (!stranger && record.size > AGENT_DATAGRAM_SIZE)
        check(voip_oversized_datagrams() == oversized + 1);
}

// The SMS server client drops and counts what does not come from its server.
void sms_server_datagram(FuzzDaemon &daemon, const FuzzRecord &record, bool stranger) {
    const uint32_t foreign = sms_client != nullptr ? sms_client->foreign_datagrams : 0;
    const bool sent = daemon.sms_server_datagram(record.data, record.size, stranger);
    daemon.advance(0);
    if (sent && stranger && sms_client != nullptr)
        check(sms_client->foreign_datagrams == foreign + 1);
}

uint64_t advance_ms(uint8_t argument) {
    return argument < 128 ? argument * 10ull : (argument - 128ull) * 1000;
}

void play(FuzzDaemon &daemon, FuzzInput input, const FuzzRecord &record, uint64_t &time_left) {
    const int line = record.argument & 7;
    switch (input) {
        case FuzzInput::MODULE_BYTES:
            daemon.modem().send(record.data, record.size);
            break;
        case FuzzInput::MODULE_EVENT:
            module_event(daemon.modem(), record);
            break;
        case FuzzInput::AGENT:
            agent_datagram(daemon, line, record, (record.argument & 8) != 0);
            return;
        case FuzzInput::DSP_RECORD:
            daemon.dsp_record(line, record.data, record.size);
            break;
        case FuzzInput::AUDIO_FRAME:
            daemon.audio_frame(record.data, record.size);
            break;
        case FuzzInput::PIPE:
            daemon.pipe(record.data, record.size);
            break;
        case FuzzInput::SMS_PDU:
            sms_pdu(daemon.modem(), record);
            break;
        case FuzzInput::SMS_SERVER:
            sms_server_datagram(daemon, record, (record.argument & 1) != 0);
            return;
        case FuzzInput::GROUP:
            daemon.group_datagram(record.data, record.size, (record.argument & 1) != 0);
            break;
        case FuzzInput::ADVANCE: {
            const uint64_t ms = std::min(advance_ms(record.argument), time_left);
            time_left -= ms;
            daemon.advance(ms);
            return;
        }
    }
    // What the input set off happens before the next record.
    daemon.advance(0);
}

}  // namespace

void fuzz_play(FuzzDaemon &daemon, const uint8_t *data, size_t size,
               std::initializer_list<FuzzInput> inputs) {
    if (!daemon.started()) return;
    const std::vector<FuzzInput> kinds(inputs);
    // The pipe's AT lines go to the module as they stand: its commands are not checked.
    if (std::find(kinds.begin(), kinds.end(), FuzzInput::PIPE) != kinds.end())
        daemon.modem().check_commands = false;
    FuzzRecords records(data, size);
    FuzzRecord record{};
    uint64_t time_left = FUZZ_TIME_LIMIT_MS;
    while (records.next(record)) play(daemon, kinds[record.kind % kinds.size()], record, time_left);
}

void fuzz_finish(FuzzDaemon &daemon) {
    if (!daemon.started()) return;
    daemon.advance(FINISH_MS);
    for (int line = 0; line < daemon.lines(); ++line) {
        LineChannel *registered = get_channel_by_id(line);
        if (registered == nullptr) continue;
        const FxoChannel *channel = fxo_of(registered);
        check_terminated(channel->voip_caller_id);
        check_terminated(channel->forward_number);
        check_terminated(channel->sm.digits);
    }
    // Every message to the agent is one text and its line feed; only a relayed SMS ("MSG")
    // carries line feeds inside.
    for (const AgentMessage &message : daemon.agent().messages()) {
        check(message.line_feed && message.text.size() <= AGENT_TEXT_MAX);
        check(message.text.compare(0, 3, "MSG") == 0 ||
              message.text.find('\n') == std::string::npos);
    }
}

int fuzz_run_calls(const uint8_t *data, size_t size, std::initializer_list<FuzzInput> inputs,
                   int lines, bool sms_server) {
    if (size < 3) return 0;
    FuzzDaemon daemon(lines, fuzz_call_settings(data[0], data[1]), sms_server,
                      fuzz_module_setup(data[2]));
    if (!daemon.bring_up()) return 0;
    fuzz_play(daemon, data + 3, size - 3, inputs);
    fuzz_finish(daemon);
    return 0;
}
