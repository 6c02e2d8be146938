// The GSM module as the SMS tests need it: the far end of the module's serial line (a stream
// socket pair in place of the port, so every byte arrives at once on virtual time), served by
// the event loop.  It answers every command with "OK" (the model query with a model), and
// each SMS PDU with the next result of its script: "OK", "ERROR", or "" for no answer at all.
// The echo of "AT+CMGS=%d" and the "> " prompt reach the parser together with the result, as
// the serial console presents a prompt that ends without a line feed.
//
// The module's GPIO lines go to a simulated device that nobody reads.
//
// Every line written to the module and every reply goes into a transcript with the loop's
// time, for failing tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/line_channel.h"

#include <cstdint>

struct ModemPdu {
    int announced;           // the length "AT+CMGS=%d" carried before it
    std::string hex;         // the PDU's hexadecimal digits, without the Ctrl-Z that ends it
    uint64_t announced_at;   // the loop's time of "AT+CMGS=%d"
    uint64_t written_at;     // and of the PDU
};

class ScriptedModem {
  public:
    // Creates THE GSM module bound to `channel`, on this line.
    explicit ScriptedModem(LineChannel *channel);
    ~ScriptedModem();
    ScriptedModem(const ScriptedModem &) = delete;
    ScriptedModem &operator=(const ScriptedModem &) = delete;

    // Results for the next PDUs, in order; once the script is used up every PDU gets "OK".
    void script(const std::vector<std::string> &results);
    // Every command line written, without CR LF.
    const std::vector<std::string> &commands() const { return commands_; }
    // Every PDU written after an "AT+CMGS=%d".
    const std::vector<ModemPdu> &pdus() const { return pdus_; }
    // Unsolicited bytes from the module ("+CMT: ..." lines).
    void send(const std::string &bytes);
    std::string transcript() const;

  private:
    static void on_readable(void *context, int events, int fd);
    void take_line(const std::string &line);
    void reply(const std::string &bytes);
    void note(const char *direction, const std::string &text);

    int fd_ = -1;       // the module's end
    int gpio_fd_ = -1;  // listens at "/dev/gpio": takes the power key's writes unseen
    std::string pending_;
    int announced_ = -1;
    uint64_t announced_at_ = 0;
    std::deque<std::string> script_;
    std::vector<std::string> commands_;
    std::vector<ModemPdu> pdus_;
    std::vector<std::string> transcript_;
};
