// The GSM module on virtual time against the simulated module and GPIO device, in one
// process: tests read as dialogues ("at 1000 ms expect AT+IPR=9600, reply OK", "expect GPIO
// pin 5 level 1").  Stand-in channels record the events that reach them and what the module
// sends to the VoIP agent through them.  A failing test prints the serial transcript.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/line_channel.h"
#include "sim/sim_gpio.h"
#include "sim/sim_modem.h"
#include "support/fresh_process_state.h"

struct StandInChannel : LineChannel {
    std::vector<std::string> *trace;
    bool note_module_state;  // each recorded event also names the module's state then
};

class GsmScenario : public FreshStateTest {
    friend struct ScenarioPeers;

  protected:
    static constexpr int POWER_KEY = 5;
    static constexpr int RESET_LINE = 6;
    static constexpr uint64_t STEP_MS = 10;

    void SetUp() override;
    void TearDown() override;

    // gsm_init with the stand-in channel of `line`.
    void start_module(int line = 0);
    // Registers the stand-in channel of `line` with the coordinator.
    StandInChannel &channel(int line);

    // ---- Time --------------------------------------------------------------------------
    // Moves virtual time on in steps; the module answers within the step it was asked in.
    void advance(uint64_t ms);
    // Moves to `ms` after the start: first to the millisecond before, where nothing new
    // may have been written (no command, no GPIO), then to `ms` itself.
    void at(uint64_t ms);
    uint64_t now() const;
    // Serves both ends until every byte written has been read.
    void settle();
    // Advances until the module has been sent `command` (the commands before it are
    // dropped); the time it was seen, or fails after `limit_ms`.
    uint64_t run_until_command(const std::string &command, uint64_t limit_ms = 120000);

    // Advances to `until_ms` after the start; the times at which `command` was written.
    std::vector<uint64_t> sent_times(const std::string &command, uint64_t until_ms);
    // Has the module start silent, so that it wakes with the power-key pulse at 7000 ms, as a
    // module that is switched off at power-up does.
    void start_switched_off();

    // ---- The dialogue ------------------------------------------------------------------
    void expect(const std::string &command);  // the next command the daemon wrote
    void expect_no_command();
    void reply(const std::vector<std::string> &lines);
    void expect_gpio(int pin, int level);
    void expect_no_gpio();
    // Lines as the module sends them, straight into the parser of the first channel.
    void parse(const std::string &line);
    // The texts that reached the agents and the events that reached the channels.
    void expect_trace(const std::vector<std::string> &expected);
    // Runs with the module answering by itself until the default settings have all been
    // sent (the operator list asked for and answered).
    void bring_up();

    // ---- What reached the rest of the daemon -------------------------------------------
    std::vector<std::string> take_trace();        // events to channels and texts to the agent
    std::vector<std::string> queued() const;      // the queue: "AT+CSQ (10000)", oldest first
    std::string store(const char *key) const;     // "" when absent
    std::vector<std::string> commands_written();  // every command taken from the modem

    SimModem modem{root.dir()};
    SimGpio gpio{root.path("/dev/gpio")};
    size_t gpio_seen = 0;  // levels of `gpio` already looked at
    StandInChannel lines[2]{};
    std::vector<std::string> trace;
    std::vector<int> sms_reports;
    std::vector<std::string> sms_lines;
    std::vector<std::string> gains;
    int refuse_incoming = 0;
    int cli_cf_resets = 0;
    uint64_t started_at = 0;
    // False: the commands the daemon writes are dropped unseen (tests about other things).
    bool keep_commands = true;

  private:
    void check_nothing_new(uint64_t ms);
};
