// What "ata-tool status" shows: the store's published keys and the daemon's status file
// (daemon/status_file.h), read under the root.  A value that is not known is empty (no key in
// the store; no running daemon for the file's values).
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The status file's "key=value" lines.  Lines without "=" are skipped; a key given twice
// keeps its last value.
std::map<std::string, std::string> parse_status_file(const std::string &text);

struct LineReport {
    int line = 0;
    std::optional<std::string> login;  // STATUS_LINE%d: LOGIN, LOGOUT, DOWN
    // From the daemon:
    std::optional<std::string> state;
    std::optional<bool> off_hook;
    std::optional<bool> agent_off_hook;  // "hd" sent to the VoIP agent
    std::optional<bool> ringing;
};

struct StatusReport {
    std::string root;
    // The daemon: its status file, and whether its process runs.
    bool file_found = false;
    int pid = 0;
    bool running = false;

    std::vector<LineReport> lines;

    // The module: store keys, then the daemon's own values.
    std::optional<std::string> registration;  // GSM_STATUS
    std::optional<std::string> signal;        // GSM_SIGNAL
    std::optional<std::string> oper;          // GSM_CUR_OPER
    std::optional<std::string> sim;           // GSM_SIM
    std::optional<std::string> model;         // GSM_MODULE
    std::optional<std::string> gsm_state;
    std::optional<int> queue;

    std::optional<std::string> watchdog;  // WD_TIMER

    // Group mode: GROUP_MODE and GROUP_SVR as configured; what the daemon runs.
    std::optional<std::string> group_configured;
    std::optional<std::string> group_mode;  // off, server, client
    std::optional<int> group_members;
    std::optional<std::string> group_forwarded;
    std::optional<std::string> group_server;

    // The SMS server client: SMS_SERVER and SMS_PORT as configured; what the daemon runs.
    std::optional<std::string> sms_configured;
    std::optional<std::string> sms_server;
    std::optional<int> sms_sends;
    std::optional<bool> sms_busy;
};

// Reads the report under the current root (platform/paths.h).
StatusReport read_status_report();

// One screen of text, and one JSON object (with a final line feed).
std::string status_text(const StatusReport &report);
void print_status_json(FILE *out, const StatusReport &report);
