// The whole daemon inside a fuzz target, on virtual time, against a simulated board: the
// daemon's own start-up (ata_start) with the settings a target chooses, the board's devices
// under a root of the process (the GSM module of fuzz_modem.h, the GPIO device, the DSP
// control and audio devices of every line, the VoIP agent's sockets, the control pipe) and,
// when asked for, an SMS server on the loopback interface.
//
// Every input reaches the daemon the way it does on the board: through the descriptor the
// daemon registered, read by the callback it registered (the serial port, the agent's
// sockets, the DSP devices, the pipe, the SMS client's UDP socket), so that the sender checks
// and the size limits take part.  Nothing is kept from one input to the next: a FuzzDaemon
// begins with every subsystem reset (reset_process_state, as the tests do) and an empty
// store, and ends with every subsystem reset again.
//
// The board's programs ("/sbin/reboot", "/usr/bin/set_gain") are not run: the daemon would
// fork for them, which costs more than the rest of an input.  Group mode never sees a real
// interface (no broadcast leaves the machine) and uses ports of its own.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_modem.h"
#include "sim/sim_agent.h"
#include "sim/sim_device.h"
#include "sim/sim_dsp_control.h"
#include "sim/sim_gpio.h"

struct FuzzSetting {
    std::string key;
    std::string value;
};
using FuzzSettings = std::vector<FuzzSetting>;

// Once per process, from LLVMFuzzerInitialize: a fresh root (on /dev/shm when it can; the
// roots that crashed or killed fuzzers left behind are removed first), the
// board's folders, the control pipe, the prompts and an empty factory-defaults file; the log
// and the daemon's trace lines on standard output quiet (ATA_FUZZ_LOG=4 shows the log); SIGCHLD and
// SIGPIPE ignored as the daemon's main does.
void fuzz_prepare();

class FuzzDaemon {
  public:
    // Resets every subsystem, stores `settings`, lays out the devices of `lines` lines with a
    // module that reports `module` and runs the start-up.  With `sms_server`, an SMS server
    // client is started towards a server socket of the target.
    FuzzDaemon(int lines, const FuzzSettings &settings, bool sms_server = false,
               const SimModemState &module = SimModemState{});
    ~FuzzDaemon();
    FuzzDaemon(const FuzzDaemon &) = delete;
    FuzzDaemon &operator=(const FuzzDaemon &) = delete;

    // The start-up succeeded.
    bool started() const { return started_; }
    int lines() const { return lines_; }

    // Moves virtual time on by `ms`, from one deadline to the next; at each moment every
    // descriptor that became ready is served until none is, so that a command and the
    // module's answer cross within the same millisecond.
    void advance(uint64_t ms);
    // Advances until the module is registered and line 0 logged in with its agent (or gives
    // up after a minute of virtual time): false when it never got there.
    bool bring_up();

    // ---- Inputs ------------------------------------------------------------------------
    // False when the datagram could not be sent (the daemon's socket is not there).
    bool agent_datagram(int line, const uint8_t *bytes, size_t size, bool stranger);
    void dsp_record(int line, const uint8_t *bytes, size_t size);
    // One read of "/dev/vpdsp1" for the DTMF detector.
    void audio_frame(const uint8_t *bytes, size_t size);
    void pipe(const uint8_t *bytes, size_t size);
    // One datagram to the SMS server client, from the server or (stranger) from another port.
    // False when there is no client or the datagram could not be sent.
    bool sms_server_datagram(const uint8_t *bytes, size_t size, bool stranger);
    // One datagram to the group server (`client` false) or to the group client of line 0.
    void group_datagram(const uint8_t *bytes, size_t size, bool client);

    FuzzModem &modem() { return *modem_; }
    SimAgent &agent() { return *agent_; }
    SimDspControl &dsp() { return *dsp_; }

  private:
    struct Reset {
        Reset();
    } reset_;
    int lines_;
    std::unique_ptr<FuzzModem> modem_;
    std::unique_ptr<SimGpio> gpio_;
    std::unique_ptr<SimDspControl> dsp_;
    // "/dev/vpdsp%d" of every line, and at least up to "/dev/vpdsp1", the detector's.
    std::vector<std::unique_ptr<SimDevice>> audio_;
    std::unique_ptr<SimAgent> agent_;
    int udp_server_ = -1;    // the SMS server's socket
    int udp_stranger_ = -1;  // another sender, for the SMS and group datagrams
    bool started_ = false;
};
