// The GSM module of the fuzz targets: a simulated device at "/dev/ttyS0" (the device layer's
// socket protocol, served on the loop) whose far end answers every command at once from the
// board simulator's answer table and call state (SimModem::default_answer), echoes what it is
// sent, prompts "> " for an SMS and takes it up to Ctrl-Z, and carries the fuzzer's bytes to
// the daemon as the module's own output.  Unlike the pseudo-terminal of the simulator, nothing
// crosses in real time: the daemon reads an answer at the next turn of the loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/sim_device.h"
#include "sim/sim_modem.h"

class FuzzModem {
  public:
    FuzzModem();
    FuzzModem(const FuzzModem &) = delete;
    FuzzModem &operator=(const FuzzModem &) = delete;

    bool ok() const { return device_.ok() && answers_.ok(); }
    // Bytes from the module, as reads of at most the daemon's read size.
    void send(const void *bytes, size_t size);
    void send(const std::string &bytes) { send(bytes.data(), bytes.size()); }
    // Lines from the module, each as "\r\n%s\r\n".
    void lines(const std::string &text) { send("\r\n" + text + "\r\n"); }
    // The module's state: the call, registration, signal, what it reports.
    SimModemState &state() { return answers_.state; }
    // Silent: takes everything and answers nothing.
    bool silent = false;
    // Each command is echoed before its answer.
    bool echo = true;
    // The final result of each SMS taken after the prompt ("OK": "+CMGS: n" and "OK").
    std::string sms_result = "OK";
    // Every command is checked as it arrives (fuzz_modem.cpp: no control characters inside,
    // only numbers the module can dial, only keys it can send); a broken check traps.  Off
    // for the control pipe's commands, which the board's own programs write as they like.
    bool check_commands = true;
    // SMS PDUs taken since the start.
    int sms_taken() const { return sms_taken_; }

  private:
    static void on_message(void *context, const SimMessage &message);
    void take(char byte);
    void command(const std::string &line);

    SimDevice device_;
    SimModem answers_{std::string()};  // its answer table and state only: no link, no loop
    std::string command_;
    bool in_pdu_ = false;
    int sms_taken_ = 0;
};
