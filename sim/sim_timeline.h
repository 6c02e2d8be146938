// The live timeline of ata-sim: one line per event, with its time since the start, its side
// and its text, printed as it happens; in colour on a terminal, plain otherwise.
//
//      5.503  GSM         ata> AT+CREG?  ~  +CREG: 0,1 OK
//      6.020  VoIP   L0  agent> SVRD
//      6.021  store           STATUS_LINE0=LOGIN
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

enum class SimSide { GSM, VOIP, DSP, GPIO, STORE, ATA, SIM };

// Who made the event: the daemon, the simulated board (towards the daemon), or nobody (a
// remark of the simulator).
enum class SimFlow { FROM_DAEMON, TO_DAEMON, NOTE };

// How the simulator rates a remark of its own.
enum class SimMark { PLAIN, HEADING, PASS, FAIL };

struct TimelineEvent {
    uint64_t ms = 0;  // since the start of the run
    SimSide side = SimSide::SIM;
    SimFlow flow = SimFlow::NOTE;
    int line = -1;       // telephone line, -1: none
    std::string text;    // what an expectation matches
    std::string detail;  // printed after the text (the module's answer to a command)
    SimMark mark = SimMark::PLAIN;
};

const char *side_name(SimSide side);
// "gsm", "voip", ...: false for another word.
bool side_from_word(const std::string &word, SimSide &side);

class Timeline {
  public:
    using Listener = std::function<void(const TimelineEvent &event, size_t index)>;

    // Prints to `out` (null: prints nothing), in colour when `colour`.
    Timeline(FILE *out, bool colour);

    // Times count from this moment of the loop's clock.
    void set_start(uint64_t loop_ms) { start_ms_ = loop_ms; }
    uint64_t now() const;

    void add(SimSide side, SimFlow flow, int line, std::string text, std::string detail = {});
    void note(SimSide side, std::string text, SimMark mark = SimMark::PLAIN);
    const std::vector<TimelineEvent> &events() const { return events_; }

    // Called for every event after it is printed.
    void add_listener(Listener listener) { listeners_.push_back(std::move(listener)); }

    // The printed form of an event, without its line feed.
    static std::string format(const TimelineEvent &event, bool colour);

  private:
    void push(TimelineEvent event);

    FILE *out_;
    bool colour_;
    uint64_t start_ms_ = 0;
    std::vector<TimelineEvent> events_;
    std::vector<Listener> listeners_;
};

// Colour when `stream` is a terminal and NO_COLOR is not set.
bool timeline_wants_colour(FILE *stream);
