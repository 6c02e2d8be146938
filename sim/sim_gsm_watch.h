// The GSM side of the timeline: serves the simulated module on the event loop and turns what
// crossed the serial line into events, from the module's transcript.  Each command the daemon
// wrote is one event with the module's answer beside it ("AT+CREG?  ~  +CREG: 0,1 OK"); lines
// the module sent by itself are events of their own ("RING"); an SMS is shown decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim_modem.h"
#include "sim_timeline.h"

class SimGsmWatch {
  public:
    SimGsmWatch(SimModem &modem, Timeline &timeline);
    ~SimGsmWatch();
    SimGsmWatch(const SimGsmWatch &) = delete;
    SimGsmWatch &operator=(const SimGsmWatch &) = delete;

    // Serves the module from the event loop (instead of SimModem::attach_to_loop).
    void attach();
    // Turns the transcript entries not yet seen into events (after the simulator itself made
    // the module speak).
    void flush();

  private:
    struct Command {
        uint64_t ms = 0;
        std::string text;
        std::string answer;
        bool echoed = false;
        bool pdu = false;  // the PDU of an SMS after "AT+CMGS=%d"
    };

    static void on_readable(void *context, int events, int fd);
    void from_daemon(const std::string &bytes);
    void from_module(const std::string &bytes);
    void command_done(std::string text, bool pdu);
    void module_line(const std::string &line);
    void answer_part(const std::string &line);
    bool prompt_answers(const std::string &text);
    void emit_command(Command &command);
    void emit_unanswered();

    SimModem &modem_;
    Timeline &timeline_;
    bool attached_ = false;
    size_t seen_ = 0;        // the transcript's entry taken last
    size_t seen_bytes_ = 0;  // and how many of its bytes
    std::string command_bytes_;
    bool in_pdu_ = false;
    std::string module_bytes_;
    std::vector<Command> open_;  // written, answer not complete yet
    bool pdu_follows_ = false;   // the next module line is a received SMS
};

// The module's answer lines that end a command.
bool gsm_final_result(const std::string &line);
// "SMS to +15550100: text" for an SMS-SUBMIT in hexadecimal, "SMS PDU <hex>" when unreadable.
std::string gsm_submit_text(const std::string &hex);
