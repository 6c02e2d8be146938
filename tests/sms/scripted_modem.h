// The GSM module as the SMS tests need it: the simulated module (sim/sim_modem.h) on the
// serial port, not registered (so that no settings dialogue delays the sends), its GPIO lines
// going to a simulated device that nobody reads, and each SMS PDU answered with the next
// result of a script.  The PDUs are recorded with the length announced before them and the
// loop's times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/line_channel.h"
#include "sim_modem.h"

struct ModemPdu {
    int announced;          // the length "AT+CMGS=%d" carried before it
    std::string hex;        // the PDU's hexadecimal digits, without the Ctrl-Z that ends it
    uint64_t announced_at;  // the loop's time of "AT+CMGS=%d"
    uint64_t written_at;    // and of the PDU
};

class ScriptedModem {
  public:
    // Creates THE GSM module bound to `channel`, on the simulated module.
    explicit ScriptedModem(LineChannel *channel);
    ~ScriptedModem();
    ScriptedModem(const ScriptedModem &) = delete;
    ScriptedModem &operator=(const ScriptedModem &) = delete;

    // Final results of the next PDUs, in order ("OK", "ERROR", or "+CMS ERROR: 500", which
    // the parser does not take); once the script is used up every PDU gets "OK".
    void script(const std::vector<std::string> &results) { sim_.queue_sms_results(results); }
    // Serves both ends of the serial line until every byte written has been read, and notes
    // the commands and PDUs that arrived (the fixture calls it after every step of time).
    void settle();
    const std::vector<ModemPdu> &pdus() const { return pdus_; }
    SimModem &sim() { return sim_; }
    std::string transcript() const { return sim_.transcript().text(); }

  private:
    void note_arrivals();

    SimModem sim_;
    int gpio_fd_ = -1;  // listens at "/dev/gpio"
    int announced_ = -1;
    uint64_t announced_at_ = 0;
    std::vector<ModemPdu> pdus_;
};
