// What "ata-tool status" shows, in an operator's terms: the store's published keys and the
// daemon's status file (daemon/status_file.h), read under the root.  A value that is not known
// is empty (no key in the store; no running daemon for the file's values).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The status file's "key=value" lines.  Lines without "=" are skipped; a key given twice
// keeps its last value.
std::map<std::string, std::string> parse_status_file(const std::string &text);

struct CallNow {
    std::string direction;  // gsm-to-voip, voip-to-gsm
    std::optional<std::string> gsm_number;
    std::optional<std::string> voip_number;
};

struct LineReport {
    int line = 0;
    std::optional<std::string> registration;  // STATUS_LINE%d in lower case: login, logout, down
    // From the daemon:
    std::optional<std::string> state;    // in words
    std::optional<std::string> machine;  // the state machine's state name
    std::optional<bool> off_hook;
    std::optional<bool> agent_logged_in;
    std::optional<bool> agent_off_hook;  // "hd" sent to the VoIP agent
    std::optional<bool> ringing;
    std::optional<int64_t> since;
    std::optional<CallNow> call;
    std::optional<std::string> last_end;  // outcome name
    std::optional<std::string> last_reason;
};

struct SignalReport {
    int csq = 99;                // 0-31, 99 unknown
    std::optional<int> dbm;      // -113 to -51
    std::optional<int> percent;  // 0-100
};

struct ModuleReport {
    std::optional<bool> port_open;
    std::optional<bool> present;
    std::optional<std::string> state;          // in words
    std::optional<std::string> machine;        // the state machine's state name
    std::optional<bool> registered;            // GSM_STATUS
    std::optional<std::string> model;          // GSM_MODULE without its line end
    std::optional<std::string> sim;            // GSM_SIM in lower case: inserted, not inserted
    std::optional<SignalReport> signal;        // GSM_SIGNAL
    std::optional<std::string> operator_name;  // GSM_CUR_OPER
    std::optional<std::string> operator_code;  // its GSM_OPER_CODE%d
    std::optional<int64_t> started;
    std::optional<int> restarts;
};

struct MemberReport {
    std::string number;
    int state = 0;  // 0 idle, 1 in use
    bool forward_target = false;
};

struct GroupReport {
    std::optional<std::string> configured;  // GROUP_MODE as stored
    std::optional<std::string> role;        // off, server, client
    std::optional<std::string> reason;      // off: why
    std::optional<std::string> server;      // client: ADDR:PORT
    std::optional<int> member_count;
    std::vector<MemberReport> members;
    std::optional<std::string> forwarded_to;
};

struct SmsServerReport {
    std::string state;                  // off, registering, registered
    std::optional<std::string> reason;  // off: why
    std::optional<std::string> server;  // ADDR:PORT in use, else as configured
    std::optional<int> sends;
    std::optional<bool> busy;
};

struct CountsReport {
    std::map<std::string, int64_t> calls;  // by outcome name
    std::optional<int64_t> sms_received, sms_sent, sms_failed;
    std::optional<int64_t> refused_strangers, refused_malformed;
};

struct StatusReport {
    std::string root;
    int64_t now = 0;  // the reading's time, for "since" in the text
    // The daemon: its status file, and whether its process runs.
    bool file_found = false;
    bool file_broken = false;  // found, but with no process id: not the daemon's
    int pid = 0;
    bool running = false;
    std::optional<int64_t> started;

    std::vector<LineReport> lines;
    ModuleReport module;
    GroupReport group;
    SmsServerReport sms;
    CountsReport counts;
    std::optional<int> watchdog_ms;  // WD_TIMER
};

// The exit status of "ata-tool status": 0 the daemon runs, 3 it does not (no file, or a file
// left behind), 1 the status file is broken.
constexpr int STATUS_RUNNING = 0;
constexpr int STATUS_BROKEN = 1;
constexpr int STATUS_NOT_RUNNING = 3;
int status_exit(const StatusReport &report);

// Reads the report under the current root (platform/paths.h) at time `now`.
StatusReport read_status_report(int64_t now);

// The module's store values in an operator's terms.
std::optional<SignalReport> signal_of(const std::string &gsm_signal);  // " 23" -> 23, -67, 74
std::string model_of(const std::string &gsm_module);                   // line end removed
// Why the SMS server client is off, from its keys; null when they would start it.
std::optional<std::string> sms_off_reason();
// Why group mode is off, from its keys; null when they would start it.
std::optional<std::string> group_off_reason();

// One screen of text, and one JSON object (with a final line feed).
std::string status_text(const StatusReport &report);
void print_status_json(FILE *out, const StatusReport &report);
