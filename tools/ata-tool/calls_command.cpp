// ata-tool calls [--root DIR] [--json]
//
// The last calls of the running daemon (its call history, daemon/call_history.h), oldest
// first: when each began, was answered and ended, its line, direction and numbers, how it
// ended and how long it took.  Exit status 0, or 1 when the history file cannot be read.
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "daemon/call_history.h"
#include "json_members.h"
#include "platform/paths.h"
#include "time_text.h"
#include "tool_root.h"

namespace {

// Turns the tab-separated call history into a table or a JSON array. Control runs from the options
// to the choice of root, then the file is read into a vector of calls, and only after that is
// anything printed, so a malformed row leaves no partial report on `out`. Each row is split and
// its numbers checked before it becomes a Call. Both printers take an answer time of 0 as a call
// that was not answered, and an empty number as absent.
constexpr const char *USAGE =
    "usage: ata-tool calls [--root DIR] [--json]\n"
    "  --root DIR  the board's files under DIR (also ATA_ROOT=DIR; the option wins)\n"
    "  --json      one JSON array instead of the text\n";

// Bytes read at most; whatever follows them in the file is not looked at.
constexpr size_t HISTORY_READ_MAX = 64 * 1024;
constexpr int FIELDS = 9;

// parse_call fills this by position, so the order of the members must stay in step with its
// initializer. The times count seconds: duration_s is their plain difference.
struct Call {
    int64_t start = 0, answer = 0, end = 0;
    int line = 0;
    std::string direction, outcome, gsm_number, voip_number, reason;
};

// Keeps empty fields, so an absent number does not shift the fields after it: "a", tab, tab, "b"
// gives "a", "" and "b". A row without tabs comes back as one field.
std::vector<std::string> split_tabs(const std::string &row) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab = row.find('\t'); tab != std::string::npos; tab = row.find('\t', from)) {
        fields.push_back(row.substr(from, tab - from));
        from = tab + 1;
    }
    fields.push_back(row.substr(from));
    return fields;
}

// Takes digits only, so a sign or a blank gives nothing. The limit of 18 digits keeps the
// arithmetic from overflowing, since 999999999999999999 is still below INT64_MAX.
std::optional<int64_t> whole_number(const std::string &text, int64_t max) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

std::optional<Call> parse_call(const std::string &row) {
    const std::vector<std::string> f = split_tabs(row);
    if (f.size() != FIELDS) return std::nullopt;
    // Lines count from 0 to 7, so a row with line "8" is refused; the text fields are taken
    // unchecked.
    const auto start = whole_number(f[0], INT64_MAX), answer = whole_number(f[1], INT64_MAX),
               end = whole_number(f[2], INT64_MAX), line = whole_number(f[3], 7);
    if (!start || !answer || !end || !line) return std::nullopt;
    return Call{*start, *answer, *end, static_cast<int>(*line), f[4], f[5], f[6], f[7], f[8]};
}

// The calls of the file at `path`; false (with `problem` set) when it cannot be read or a
// line is no call.  No file is no call.
bool read_calls(const std::string &path, std::vector<Call> &calls, std::string &problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // `calls` stays empty here, so the command reports no calls and exits with 0.
        if (errno == ENOENT) return true;
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text(HISTORY_READ_MAX, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cut to the bytes that arrived; otherwise the zero bytes left in the buffer would be parsed
    // as a row.
    text.resize(static_cast<size_t>(in.gcount()));
    std::istringstream rows(text);
    std::string row;
    for (int number = 1; std::getline(rows, row); ++number) {
        // Skipped rows still raise `number`, so a complaint gives the line's true place in the
        // file.
        if (row.empty() || row[0] == '#') continue;
        const std::optional<Call> call = parse_call(row);
        if (!call) {
            problem = path + ": line " + std::to_string(number) + " is no call";
            return false;
        }
        calls.push_back(*call);
    }
    return true;
}

std::optional<std::string> or_null(const std::string &text) {
    if (text.empty()) return std::nullopt;
    return text;
}

void print_json(FILE *out, const std::vector<Call> &calls) {
    std::fputc('[', out);
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call &c = calls[i];
        std::fputs(i == 0 ? "{" : ",{", out);
        JsonMembers m(out);
        m.number("start", c.start);
        // Without an answer both this and talk_s have no value, which keeps 0 from being read as a
        // time.
        m.number("answer", c.answer != 0 ? std::optional<int64_t>(c.answer) : std::nullopt);
        m.number("end", c.end);
        m.number("duration_s", c.end - c.start);
        m.number("talk_s", c.answer != 0 ? std::optional<int64_t>(c.end - c.answer) : std::nullopt);
        m.number("line", c.line);
        m.text("direction", c.direction);
        m.text("gsm_number", or_null(c.gsm_number));
        m.text("voip_number", or_null(c.voip_number));
        m.text("outcome", c.outcome);
        m.text("reason", c.reason);
        std::fputc('}', out);
    }
    std::fputs("]\n", out);
}

void print_text(FILE *out, const std::vector<Call> &calls) {
    if (calls.empty()) {
        std::fputs("no calls since the daemon started\n", out);
        return;
    }
    std::fprintf(out, "%-19s  %-4s  %-11s  %-16s  %-16s  %-10s  %-10s  %s\n", "start", "line",
                 "direction", "GSM number", "VoIP number", "rang", "talked", "how it ended");
    for (const Call &c : calls) {
        // An unanswered call rang until its end. With start 100, answer 110 and end 170 it rang 10
        // s and talked 60 s; with answer 0 it rang 70 s and talked shows "-".
        const int64_t answered = c.answer != 0 ? c.answer : c.end;
        std::fprintf(out, "%-19s  %-4d  %-11s  %-16s  %-16s  %-10s  %-10s  %s: %s\n",
                     time_text(c.start).c_str(), c.line, c.direction.c_str(),
                     c.gsm_number.empty() ? "-" : c.gsm_number.c_str(),
                     c.voip_number.empty() ? "-" : c.voip_number.c_str(),
                     length_text(answered - c.start).c_str(),
                     c.answer != 0 ? length_text(c.end - c.answer).c_str() : "-", c.outcome.c_str(),
                     c.reason.c_str());
    }
}

}  // namespace

int calls_command(int argc, char **argv, FILE *out, FILE *err) {
    ReportOptions options;
    const int status = read_report_options(argc, argv, "calls", USAGE, options, out, err);
    // A status of 0 or more ends the command with that exit status; only a negative one goes on to
    // the report.
    if (status >= 0) return status;
    const bool json = options.json;
    // Must come before root_path, so that the history is looked up under the chosen root.
    RootScope scope(options.root);
    std::vector<Call> calls;
    std::string problem;
    if (!read_calls(root_path(CALL_HISTORY_PATH), calls, problem)) {
        std::fprintf(err, "ata-tool calls: %s\n", problem.c_str());
        return 1;
    }
    if (json)
        print_json(out, calls);
    else
        print_text(out, calls);
    return 0;
}
