// The scripts of ata-sim: what happens on the simulated board, one step per line, run in order.
//
//   # a comment; blank lines are skipped
//   say A GSM call forwarded to VoIP       a heading on the timeline
//   wait 2s                                time passes (ms, s or m: 500ms, 1.5s, 2m)
//   gsm ring +15550100                     a call comes in over GSM from the number
//   gsm answer | hangup | busy | noanswer  the far GSM party answers, hangs up, is busy, does
//                                          not answer the call the gateway dialled
//   gsm sms +15550100 INFO                 an SMS arrives; the text is the rest of the line
//   gsm silent | speak                     the module stops answering (until it is power-cycled
//                                          or speaks again)
//   gsm register | unregister              the module finds the network or loses it
//   gsm signal 17                          the signal level it reports
//   voip register [LINE]                   the agent logs the line in (every line without LINE)
//   voip unregister [LINE]                 ... logs it out
//   voip call LINE [NUMBER]                the agent offers a call on the line, with the GSM
//                                          number to dial when given
//   voip answer | hangup | busy LINE       the VoIP party answers, hangs up, is busy
//   voip keys LINE DIGITS                  the VoIP party presses keys (0-9 * # A-D)
//   voip send [LINE] TEXT                  the agent sends TEXT on the line (default 0; a
//                                          first word that is a line number is the line)
//   voip restart                           the agent ends and starts again
//   dsp keys LINE DIGITS                   the line's DSP detects keys of the GSM party
//   pipe TEXT                              a line into the control pipe
//   store KEY VALUE                        a setting changes (VALUE may be empty)
//   expect SIDE [line N] TEXT [within D]   the daemon does TEXT on that side within D
//                                          (default 5s); '*' in TEXT stands for any run of
//                                          characters; "CMD ~ ANSWER" also matches the
//                                          module's answer to a command
//   expect no SIDE [line N] TEXT for D     ... and does not, for D
//   expect registered [within D]           the module is registered and every line logged in
//   expect store KEY=VALUE [within D]      the store holds the value ('*' as above; an empty
//                                          VALUE: the key is absent or empty)
//   expect exit STATUS [within D]          the daemon has ended with this status
//   stop                                   the daemon is asked to end (SIGTERM)
//
// SIDE is gsm (commands the daemon writes to the module), voip (messages to the agent), dsp
// (tones and detection modes it sets), gpio ("pin 5 = 1"), store ("KEY=VALUE" written) or ata
// (programs it ran: "ran /sbin/reboot").  TEXT may be put in double quotes to keep blanks
// exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim_timeline.h"

enum class StepKind {
    SAY,
    WAIT,
    GSM_RING,
    GSM_ANSWER,
    GSM_HANGUP,
    GSM_BUSY,
    GSM_NO_ANSWER,
    GSM_SMS,
    GSM_SILENT,
    GSM_SPEAK,
    GSM_REGISTER,
    GSM_UNREGISTER,
    GSM_SIGNAL,
    VOIP_REGISTER,
    VOIP_UNREGISTER,
    VOIP_CALL,
    VOIP_ANSWER,
    VOIP_HANGUP,
    VOIP_BUSY,
    VOIP_KEYS,
    VOIP_SEND,
    VOIP_RESTART,
    DSP_KEYS,
    PIPE,
    STORE_SET,
    EXPECT,
    EXPECT_NO,
    EXPECT_REGISTERED,
    EXPECT_STORE,
    EXPECT_EXIT,
    STOP,
};

constexpr int SCRIPT_ALL_LINES = -1;
constexpr uint64_t SCRIPT_DEFAULT_WITHIN_MS = 5000;
// The longest duration a script may give: a day.
constexpr uint64_t SCRIPT_MAX_DURATION_MS = 24ull * 3600 * 1000;

struct ScriptStep {
    StepKind kind = StepKind::SAY;
    int source_line = 0;          // line of the script, from 1
    int line = SCRIPT_ALL_LINES;  // telephone line
    int number = 0;               // signal level, exit status
    std::string text;             // number, digits, SMS or pipe text, key, expected text
    std::string value;            // SMS text, store value
    SimSide side = SimSide::SIM;  // of an expectation
    uint64_t duration_ms = 0;     // wait, within, for
};

struct ScriptError {
    int source_line = 0;
    std::string message;
};

// Parses a whole script.  True with `steps` set, or false with the first error.
bool parse_script(const std::string &text, int lines, std::vector<ScriptStep> &steps,
                  ScriptError &error);
// Reads and parses the file at `path`.
bool load_script(const std::string &path, int lines, std::vector<ScriptStep> &steps,
                 ScriptError &error);

// "500ms", "5s", "1.5s", "2m": milliseconds, or false.
bool parse_duration(const std::string &text, uint64_t &ms);
// The step as a script line would give it, for the timeline ("expect voip line 0 hd").
std::string describe_step(const ScriptStep &step);
