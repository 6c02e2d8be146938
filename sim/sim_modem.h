// The simulated GSM module: the master side of a pseudo-terminal whose slave side stands for
// the board's serial port (linked as ROOT/dev/ttyS0).  It echoes each command as a module
// does, answers from a table of command patterns (a test may override any of them), keeps
// the state the daemon asks about (SIM, registration, signal, operators, model and revision,
// one call with its "+CPAS" statuses), sends unsolicited lines on request, takes an SMS after
// its "> " prompt up to Ctrl-Z, can fall silent, and restarts on a power-key pulse.  Every
// byte both ways goes into a timestamped transcript.
//
// In-process use: attach_to_loop() watches the master side on the event loop, so the module
// answers whenever the loop serves descriptors.  A program (ata-sim) does the same on its own
// loop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_loop.h"
#include "sim/sim_transcript.h"

// A real module repeats "RING" this often while an incoming call is offered.
constexpr uint64_t SIM_RING_INTERVAL_MS = 3000;
// A repeated "RING" that falls due waits this long for the daemon's next command, and then
// comes between that command's echo and its answer, as the lines of a real module cross.
constexpr uint64_t SIM_UNSOLICITED_HOLD_MS = 500;

struct SimOperator {
    int stat;  // 0 unknown, 1 available, 2 current, 3 forbidden
    std::string long_name;
    std::string short_name;
    std::string code;
};

enum class SimCall {
    NONE,      // "+CPAS: 0"
    INCOMING,  // ringing: "+CPAS: 3"
    OUTGOING,  // dialled, not answered yet: "+CPAS: " dialing_cpas
    ACTIVE,    // "+CPAS: 4"
};

// What the module reports; a test changes it freely.
struct SimModemState {
    bool sim_inserted = true;
    int creg = 1;  // "+CREG: 0,%d": 1 home, 5 roaming, 0/2/3 not registered
    int rssi = 23;
    int ber = 99;
    std::string model = "SIMCOM_S100";
    std::string revision = "Revision:1.0.0";
    std::vector<SimOperator> operators = {{2, "Net One", "NET1", "00101"},
                                          {1, "Net Two", "NET2", "00102"},
                                          {3, "Net Three", "NET3", "00103"}};
    std::string current_operator = "Net One";
    int clir_mode = 0;     // as set by "AT+CLIR=%d"
    int clir_network = 4;  // second number of "+CLIR": 0 not provisioned, 4 temporary allowed
    std::string band = "EGSM_DCS_MODE";
    SimCall call = SimCall::NONE;
    std::string call_number;
    int dialing_cpas = 2;
    bool clip = true;  // "+CLIP" after "RING"
    // The network's unconditional forwarding of this SIM's calls ("AT+CCFC=0,3,\"n\""
    // registers it, "AT+CCFC=0,4" erases it; both need the registration): "" for none.  It
    // lives in the network, so a restart of the module keeps it.
    std::string forward_number;
    int forward_changes = 0;  // forwarding commands carried out
};

// How the module prompts for the PDU after the echo of "AT+CMGS=%d".
enum class SimSmsPrompt {
    STANDARD,  // CR LF "> ": the echo line is complete before the PDU comes
    JOINED,    // "> " right after the echo: the echo line ends only after the PDU
};

// One rule of the answer table: a command equal to `pattern` (letter case ignored), or
// beginning with it when the pattern ends in '*', gets `reply` (raw bytes after the echo).
struct SimAnswer {
    std::string pattern;
    std::string reply;
};

// How the module meets the daemon's serial port.  TERMINAL: a pseudo-terminal, as a host
// runs the daemon (what one end writes reaches the other a moment later, in real time).
// SOCKET: ROOT/dev/ttyS0 is a simulated device (the device layer's protocol: the daemon's
// writes come as WRITE messages, the module's bytes go as READ messages of at most 512 bytes,
// a read's size), which delivers at once: for long runs on virtual time, where the real-time
// hop of a terminal would set the pace.
enum class SimSerialLink { TERMINAL, SOCKET };

class SimDevice;
struct SimMessage;

class SimModem {
  public:
    // Opens the pseudo-terminal and links ROOT/dev/ttyS0 to its slave side (no link for an
    // empty root), or listens at ROOT/dev/ttyS0 for SOCKET.  ok() tells whether that worked.
    explicit SimModem(const std::string &root, SimSerialLink link = SimSerialLink::TERMINAL);
    ~SimModem();
    SimModem(const SimModem &) = delete;
    SimModem &operator=(const SimModem &) = delete;

    bool ok() const { return master_fd_ >= 0 || device_ != nullptr; }
    int master_fd() const { return master_fd_; }
    const std::string &slave_name() const { return slave_name_; }
    void attach_to_loop();
    // The device goes away (a USB module re-enumerating): both sides of the terminal close and
    // ROOT/dev/ttyS0 disappears, so the daemon's descriptor hangs up.  plug() brings it back
    // on a new terminal (the link points at it; the byte counts go on); false when no
    // terminal could be had.
    void unplug();
    bool plug();
    bool plugged() const { return master_fd_ >= 0 || device_ != nullptr; }
    SimSerialLink link() const { return link_; }

    SimModemState state;

    // ---- Answers ---------------------------------------------------------------------
    // Overrides the answer to `pattern` with these lines (each sent as "\r\n%s\r\n"); no
    // lines: the command gets no answer.  The latest override of a pattern wins.
    void set_answer(const std::string &pattern, const std::vector<std::string> &lines);
    void set_answer_raw(const std::string &pattern, const std::string &reply);
    void clear_answers() { overrides_.clear(); }
    // Off: commands are echoed but not answered; the test answers with reply().
    void set_auto_answer(bool on) { auto_answer_ = on; }
    // Off: neither commands nor the PDU of an SMS are echoed.
    void set_echo(bool on) { echo_ = on; }
    // Off: the PDU of an SMS is not echoed (commands still are, while echo is on).
    void set_pdu_echo(bool on) { pdu_echo_ = on; }
    void set_sms_prompt(SimSmsPrompt prompt) { sms_prompt_ = prompt; }
    // Silent: reads everything, echoes and answers nothing, sends nothing.
    void set_silent(bool on);
    bool silent() const { return silent_; }
    // Slow: whatever the module sends (echoes, answers, unsolicited lines) goes out this many
    // milliseconds later, in order; 0 at once again (what is delayed still keeps its time).
    void set_answer_delay(uint64_t ms) { answer_delay_ms_ = ms; }
    // Final results of the coming SMS sends ("OK" gives "+CMGS: n" and "OK", an empty text
    // no answer at all); "OK" when none is queued.
    void queue_sms_results(const std::vector<std::string> &results);
    void clear_sms_results() { sms_results_.clear(); }

    // ---- Habits of a real module (on by default) ----------------------------------------
    // While an incoming call is offered, "RING" (and "+CLIP") again every ring_interval_ms
    // until it is answered, hung up or given up; 0: a single "RING" (set during a call: the
    // module rings no more).
    uint64_t ring_interval_ms = SIM_RING_INTERVAL_MS;
    // A repeated "RING" waits up to this long for the next command and goes between its echo
    // and its answer; when no command comes it goes out by itself.  0: at once.
    uint64_t unsolicited_hold_ms = SIM_UNSOLICITED_HOLD_MS;
    // These lines go between the echo and the answer of the next command.
    void interject(const std::vector<std::string> &lines);
    // Called after the module spoke by itself (a repeated "RING"), for a watch of the line.
    std::function<void()> on_unsolicited;

    // ---- Lines to the daemon -----------------------------------------------------------
    void send_raw(const std::string &bytes);
    // Each line as "\r\n%s\r\n".
    void reply(const std::vector<std::string> &lines);
    // An incoming call from `number`: "RING" (and "+CLIP") now, and again at the module's
    // cadence (ring_interval_ms); ring() sends one more ring at once.
    void incoming_call(const std::string &number);
    void ring();
    // The caller gives up before the call is answered: the module stops ringing.
    void caller_gives_up();
    void remote_answers();                         // the dialled party answers: "+CPAS: 4"
    void remote_hangs_up();                        // "NO CARRIER"
    void remote_busy();                            // "BUSY"
    void deliver_sms(const std::string &pdu_hex);  // "+CMT: ,%d" and the PDU line

    // ---- GPIO --------------------------------------------------------------------------
    // The level of the power key; high then low again restarts the module.  The module made
    // last watches the simulated GPIO device (sim_gpio_on_pin) for writes of its pin.
    void power_key(int level);
    int power_key_pin = 5;
    int restarts() const { return restarts_; }

    // ---- What the daemon sent ----------------------------------------------------------
    // Reads what is waiting on the master side and acts on it (the loop calls this); sends
    // what waits to go out (on a full SOCKET connection, it waits for the next call).
    void serve();
    // The oldest command line not yet taken (without its CR), or false.
    bool next_command(std::string &out);
    const std::deque<std::string> &pending_commands() const { return commands_; }
    void clear_commands() { commands_.clear(); }
    const std::vector<std::string> &sms_pdus() const { return sms_pdus_; }
    uint64_t bytes_in() const { return bytes_in_; }
    uint64_t bytes_out() const { return bytes_out_; }
    const SimTranscript &transcript() const { return transcript_; }
    SimTranscript &transcript() { return transcript_; }

    // The default answer to `command` from the module's state (the answer table).
    std::string default_answer(const std::string &command);
    // "\r\n%s\r\n" for each line.
    static std::string lines_text(const std::vector<std::string> &lines);

  private:
    void take(char byte);
    void command_line(const std::string &line);
    void pdu_byte(char byte);
    void answer(const std::string &command);
    const SimAnswer *override_for(const std::string &command) const;
    void write_out(const std::string &bytes);
    void flush();
    void restart();
    bool open_terminal();
    void close_terminal();
    bool open_device();
    static void device_message(void *context, const SimMessage &message);
    std::string ring_text() const;
    static void on_ring_timer(void *context);
    static void on_delay_timer(void *context);
    void delay_due();
    void arm_delay();
    void ring_due();

    SimSerialLink link_;
    std::unique_ptr<SimDevice> device_;  // SOCKET: the port's stand-in
    int master_fd_ = -1;
    int slave_fd_ = -1;  // held open so that the master never sees a hang-up
    std::string slave_name_;
    std::string link_path_;
    bool attached_ = false;
    bool reattach_ = false;  // attach the terminal that plug() opens
    bool holding_ = false;   // SOCKET: output gathers until the daemon's message is taken
    bool auto_answer_ = true;
    bool echo_ = true;
    bool pdu_echo_ = true;
    SimSmsPrompt sms_prompt_ = SimSmsPrompt::STANDARD;
    bool silent_ = false;
    bool in_pdu_ = false;
    bool key_high_ = false;
    int restarts_ = 0;
    int message_reference_ = 0;
    TimerHandle ring_timer_;
    uint64_t answer_delay_ms_ = 0;
    std::deque<std::pair<uint64_t, std::string>> delayed_;  // bytes and when they go out
    TimerHandle delay_timer_ = nullptr;
    bool ring_held_ = false;     // a repeated ring waits for the next command
    bool ring_holding_ = false;  // the ring timer runs the hold, not the cadence
    std::string interjected_;    // lines for the next command, between echo and answer
    std::string command_;
    std::string pdu_;
    std::string out_pending_;
    std::vector<SimAnswer> overrides_;
    std::deque<std::string> commands_;
    std::deque<std::string> sms_results_;
    std::vector<std::string> sms_pdus_;
    uint64_t bytes_in_ = 0;
    uint64_t bytes_out_ = 0;
    SimTranscript transcript_{"ata>", "gsm>"};
};

// True when `command` is what `pattern` stands for (see SimAnswer).
bool sim_pattern_matches(const std::string &pattern, const std::string &command);

// The power-key level reaches the module made last (if any).
void sim_modem_power_key(int level);
