// The whole daemon in one process on virtual time against the simulated board: the GSM
// module, the GPIO device, the DSP devices, the VoIP agent and the control pipe.  Tests read
// as dialogues: "the agent sends SVRD", "advance 1000 ms", "expect the agent to get hu",
// "expect the module to be sent AT+VTS=5".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "channel/fxo_channel.h"
#include "sim/sim_board.h"
#include "support/fresh_process_state.h"

using Texts = std::vector<std::string>;

class DaemonScenario : public FreshStateTest {
  protected:
    ~DaemonScenario() override;

    // Lays out the board for `lines` lines (settings are made before, with setsyscfg).
    void board(int lines = 1);
    // The daemon's start-up (everything before the event loop): expects it to succeed.
    void start(int lines = 1);
    // The module answered the start-up dialogue and is registered on the network, and the
    // default settings were sent.
    void bring_up_module();

    // ---- Time --------------------------------------------------------------------------
    // Moves virtual time on in 1 ms steps; in each, every simulator takes what it was sent.
    void advance(uint64_t ms);
    uint64_t now() const;

    // ---- What crossed the board's interfaces -------------------------------------------
    // The texts the agent of `line` received since the last call.
    Texts agent_got(int line = 0);
    // The commands the module received since the last call, without the module's own
    // periodic polls ("AT+CREG?", "AT+CSQ", "AT+CPAS").
    Texts module_got();
    // The times the module was written `command` since the start, periodic polls included.
    int times_written(const std::string &command) const;
    FxoChannel *channel(int line = 0) const;
    // The samples of the board's prompt `name` ("busy": usr/au/busy.au under the root).
    std::vector<uint8_t> read_prompt(const char *name) const;
    const char *state(int line = 0) const;

    // ---- A call --------------------------------------------------------------------------
    // A GSM call from `number` connected to the agent of `line`: the module reports the
    // ringing call, the channel admits it and goes off hook ("hd"), the module answers
    // ("ATA"), and the channel is put in "FXO CALLING STATE" as after a dialled number.  What
    // crossed the interfaces on the way is taken.
    void connect_gsm_call(int line = 0, const std::string &number = "5551234");
    // The call of `line` is over on both sides: idle, on hook, the module idle.
    void expect_both_sides_idle(int line = 0);

    std::unique_ptr<SimBoard> sim;

  private:
    void settle();
    Texts commands_;
    std::map<std::string, int> written_;
};
