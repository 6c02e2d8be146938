// The bench that ata-sim runs the daemon on: the simulated board (sim_board.h: the GSM
// module, the GPIO device, the DSP control and audio devices of every line, the VoIP agent)
// with watches on it, on the store and on the stand-in programs; everything they see goes to
// the timeline, and what the board does at a script's request too.  Made after the root is
// set and before the daemon starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim_board.h"
#include "sim_file_watch.h"
#include "sim_gsm_watch.h"
#include "sim_store_watch.h"
#include "sim_timeline.h"

class SimBench {
  public:
    SimBench(int lines, Timeline &timeline);
    ~SimBench();
    SimBench(const SimBench &) = delete;
    SimBench &operator=(const SimBench &) = delete;

    // False with `error` naming the device that could not be made.
    bool ok(std::string &error) const;
    // Starts the watches (the store as it is now counts as the start).
    void start();
    int lines() const { return board_.lines(); }

    SimModem &modem() { return board_.modem; }
    SimAudio &audio() { return board_.audio; }
    SimStoreWatch &store() { return store_; }

    // ---- What the board does, each shown on the timeline -------------------------------
    // A message of the agent to the daemon's socket of `line`.
    void agent_send(int line, const std::string &text);
    // The agent ends (its sockets go) or starts again (sockets back, every line logged in).
    void agent_stop();
    void agent_start();
    // A key detected by the DSP of `line` ('0'-'9', '*', '#').
    void dsp_key(int line, char key);
    // A line into the control pipe.
    void pipe_line(const std::string &text);
    // A call from `caller` comes in: "RING" now and again at the module's cadence while it
    // rings.
    void gsm_ring(const std::string &caller);
    // The module's own remark (its state changed without a byte on the line).
    void gsm_note(const std::string &text);
    // Shows what the module sent on its own (after the simulator made it speak).
    void gsm_flush() { gsm_watch_.flush(); }

  private:
    struct DspWatch {
        SimBench *bench;
        int line;
    };
    static void on_dsp_message(void *context, const SimMessage &message);
    static void on_pin(void *context, int pin, int level);
    void on_agent_message(const AgentMessage &message);
    void on_tmp_created(const std::string &name);
    void on_program_log();

    Timeline &timeline_;
    SimBoard board_;
    SimGsmWatch gsm_watch_;
    SimFileWatch files_;
    SimStoreWatch store_;
    std::vector<std::unique_ptr<DspWatch>> dsp_watches_;
    bool agent_running_ = true;
    size_t program_log_read_ = 0;
};

// The text of a DSP control request for the timeline: "tone dial", "detect line", ...
std::string dsp_request_text(uint32_t request, uint32_t value);
