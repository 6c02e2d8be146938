// The whole simulated board under a root directory, laid out as the daemon expects it: the
// GSM module on a pseudo-terminal (dev/ttyS0), the GPIO device, the DSP control and audio
// devices of every line, the VoIP agent's sockets, the control pipe etc/ipin, the board's
// programs and the prompts.  Everything is served from the event loop of the process that
// holds the board.
#pragma once

#include <memory>
#include <string>

#include "sim/sim_agent.h"
#include "sim/sim_audio.h"
#include "sim/sim_dsp_control.h"
#include "sim/sim_gpio.h"
#include "sim/sim_modem.h"

constexpr int SIM_BOARD_LINES = 8;
// The GPIO pin of the module's power key (GSM_PW's default).
constexpr int SIM_POWER_KEY_PIN = 5;

class SimBoard {
  public:
    // Lays the board out under the current root (root_path), for `lines` lines (1 to 8).
    explicit SimBoard(int lines = SIM_BOARD_LINES);
    ~SimBoard();
    SimBoard(const SimBoard &) = delete;
    SimBoard &operator=(const SimBoard &) = delete;

    // Every part could be made.
    bool ok() const;
    // Why not: the first part that could not be made, and the reason where one is known.
    std::string error() const;
    int lines() const { return lines_; }
    // Writes `line` and a line feed into the control pipe, as the board's programs do.
    bool control(const std::string &line);

    SimModem modem;
    SimGpio gpio;
    SimDspControl dsp;
    SimAudio audio;
    SimAgent agent;

  private:
    static void on_pin(void *context, int pin, int level);
    int lines_;
    std::string lay_out_error_;  // empty: folders, pipe, programs and prompts are in place
};
