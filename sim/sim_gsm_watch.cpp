/*
 * Rebuilds a timeline of AT commands and their answers from the modem's transcript. When the
 * modem's descriptor is readable, the modem serves it and flush passes the new bytes on by
 * direction: from_daemon cuts them into commands queued in open_, from_module into lines that
 * mostly answer the oldest of these. A command is put on the timeline at its final result, at the
 * prompt for a PDU, when the echo of a later command overtakes it, or at the end of flush.
 * Unfinished input waits in command_bytes_ and module_bytes_ for the next call.
 */
#include "sim_gsm_watch.h"

#include <strings.h>

#include <cstring>

#include "platform/event_loop.h"
#include "sim_sms_pdu.h"
#include "sms/pdu_decode.h"
#include "sms/sms_record.h"

namespace {

constexpr char CTRL_Z = 0x1a;
constexpr char ESCAPE = 0x1b;
// What the module sends before the PDU of "AT+CMGS=%d".
constexpr const char *SMS_PROMPT = "> ";

bool starts_with(const std::string &text, const char *prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool starts_with_nocase(const std::string &text, const char *prefix) {
    const size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// Lines the module sends by itself, whatever command waits for its answer.
bool unsolicited(const std::string &line) {
    return line == "RING" || starts_with(line, "+CLIP:") || starts_with(line, "+CMT:");
}

std::string deliver_text(const std::string &hex) {
    SmsRecord record{};
    pdu_decode_to_utf8(hex.c_str(), &record);
    return std::string("SMS from ") + record.sender + ": " + record.text;
}

}  // namespace

// These lines close a command, while other lines are collected as part of its answer. The two
// error forms are matched by their start because a code follows, as in "+CMS ERROR: 500".
bool gsm_final_result(const std::string &line) {
    return line == "OK" || line == "ERROR" || line == "NO CARRIER" || line == "BUSY" ||
           line == "NO ANSWER" || line == "NO DIALTONE" || starts_with(line, "+CME ERROR") ||
           starts_with(line, "+CMS ERROR");
}

std::string gsm_submit_text(const std::string &hex) {
    SimSubmit submit;
    // A PDU that cannot be read is shown as its hex text, so the command still appears on the
    // timeline.
    if (!sim_read_submit(hex, submit)) return "SMS PDU " + hex;
    return "SMS to " + submit.number + ": " + submit.text;
}

SimGsmWatch::SimGsmWatch(SimModem &modem, Timeline &timeline)
    : modem_(modem), timeline_(timeline) {}

SimGsmWatch::~SimGsmWatch() {
    // The modem is held by reference and asked for its descriptor here, so it must outlive this
    // object.
    if (attached_) unregister_sock(modem_.master_fd());
}

void SimGsmWatch::attach() {
    if (modem_.master_fd() < 0) return;
    attached_ = register_sock(modem_.master_fd(), 1, this, on_readable) == 0;
}

void SimGsmWatch::on_readable(void *context, int, int) {
    auto *watch = static_cast<SimGsmWatch *>(context);
    // The modem has to read first: flush looks at the transcript alone, not at the descriptor.
    watch->modem_.serve();
    watch->flush();
}

void SimGsmWatch::flush() {
    const auto &entries = modem_.transcript().entries();
    // The transcript grows its last entry with the bytes that follow in the same millisecond:
    // the bytes of that entry already taken are skipped.
    for (size_t i = seen_; i < entries.size(); ++i) {
        const SimTranscript::Entry &entry = entries[i];
        // If 4 bytes of the entry at seen_ were taken and it now holds 10, only the last 6 are
        // passed on; later entries are taken from their start.
        const size_t from = i == seen_ ? seen_bytes_ : 0;
        if (from >= entry.bytes.size()) continue;
        const std::string bytes = entry.bytes.substr(from);
        seen_ = i;
        seen_bytes_ = entry.bytes.size();
        switch (entry.direction) {
            case SimTranscript::Direction::TO_SIMULATOR:
                from_daemon(bytes);
                break;
            case SimTranscript::Direction::FROM_SIMULATOR:
                from_module(bytes);
                break;
            case SimTranscript::Direction::NOTE:
                timeline_.add(SimSide::GSM, SimFlow::NOTE, -1, bytes);
                break;
        }
    }
    // The module answers within the read that brought the command: what is open now got none.
    emit_unanswered();
}

void SimGsmWatch::from_daemon(const std::string &bytes) {
    for (char byte : bytes) {
        // in_pdu_ lasts across calls, so a PDU may arrive in several pieces; while it is set, a
        // carriage return no longer ends the input.
        if (in_pdu_) {
            // The line feed of the command before it, then the PDU up to Ctrl-Z.
            if (command_bytes_.empty() && (byte == '\r' || byte == '\n')) continue;
            if (byte != CTRL_Z && byte != ESCAPE) {
                command_bytes_ += byte;
                continue;
            }
            in_pdu_ = false;
            command_done(std::move(command_bytes_), true);
            // A string that was moved from has no promised content, and the next command relies on
            // starting empty.
            command_bytes_.clear();
            continue;
        }
        // Dropping line feeds makes CR LF end one command, not two.
        if (byte == '\n') continue;
        if (byte != '\r') {
            command_bytes_ += byte;
            continue;
        }
        if (!command_bytes_.empty()) command_done(std::move(command_bytes_), false);
        command_bytes_.clear();
    }
}

void SimGsmWatch::command_done(std::string text, bool pdu) {
    // Set as soon as the command ends, so PDU bytes that follow in the same read are already
    // collected as a PDU.
    if (!pdu && starts_with_nocase(text, "AT+CMGS=")) in_pdu_ = true;
    Command command;
    command.pdu = pdu;
    command.ms = timeline_.now();
    command.text = std::move(text);
    open_.push_back(std::move(command));
}

void SimGsmWatch::from_module(const std::string &bytes) {
    module_bytes_ += bytes;
    size_t begin = 0;
    for (size_t i = 0; i < module_bytes_.size(); ++i) {
        if (module_bytes_[i] != '\r' && module_bytes_[i] != '\n') continue;
        if (i > begin) module_line(module_bytes_.substr(begin, i - begin));
        begin = i + 1;
    }
    // What follows the last line end is kept: "OK\r\n+CR" yields the line OK and leaves +CR until
    // the rest comes.
    module_bytes_.erase(0, begin);
    // The SMS prompt ends without a line feed: it answers "AT+CMGS=%d" at once.
    if (prompt_answers(module_bytes_)) module_bytes_.erase(0, std::strlen(SMS_PROMPT));
}

bool SimGsmWatch::prompt_answers(const std::string &text) {
    if (!starts_with(text, SMS_PROMPT) || open_.empty() ||
        !starts_with_nocase(open_.front().text, "AT+CMGS="))
        return false;
    // The prompt is the whole answer of this command. The final result that comes later belongs to
    // the PDU, which gets an entry of its own in open_.
    open_.front().answer.assign(1, '>');
    emit_command(open_.front());
    open_.erase(open_.begin());
    return true;
}

void SimGsmWatch::module_line(const std::string &line) {
    // This test comes first because the hex line after "+CMT:" would otherwise be taken for part
    // of an open command's answer. The "+CMT:" line itself is not put on the timeline.
    if (pdu_follows_) {
        pdu_follows_ = false;
        timeline_.add(SimSide::GSM, SimFlow::TO_DAEMON, -1, deliver_text(line));
        return;
    }
    // With no command open, any line counts as sent by the module itself, even a final result.
    if (unsolicited(line) || open_.empty()) {
        if (starts_with(line, "+CMT:")) {
            pdu_follows_ = true;
            return;
        }
        timeline_.add(SimSide::GSM, SimFlow::TO_DAEMON, -1, line);
        return;
    }
    answer_part(line);
}

// open_ must not be empty here, which module_line has checked.
void SimGsmWatch::answer_part(const std::string &line) {
    // The prompt, and what the module echoed of the PDU after it.
    if (prompt_answers(line)) {
        const std::string rest = line.substr(std::strlen(SMS_PROMPT));
        // The rest goes back through module_line because the prompt has just removed a command and
        // open_ may now be empty.
        if (!rest.empty()) module_line(rest);
        return;
    }
    // An echo of a later command: the commands before it got no answer.
    for (size_t i = 0; i < open_.size(); ++i) {
        // A command takes its echo once, so when the same text is queued twice the second echo
        // finds the second command.
        if (open_[i].echoed || open_[i].text != line) continue;
        for (size_t j = 0; j < i; ++j) emit_command(open_[j]);
        // With A, B and C open, the echo of B writes A to the timeline and leaves B as the oldest,
        // ready for the answer lines that follow.
        open_.erase(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(i));
        open_.front().echoed = true;
        return;
    }
    Command &oldest = open_.front();
    // Lines are joined by a space: "+CREG: 0,1" and then "OK" give "+CREG: 0,1 OK", the form a
    // script's pattern has to match after " ~ ".
    oldest.answer += (oldest.answer.empty() ? "" : " ") + line;
    if (!gsm_final_result(line)) return;
    // The reference points into open_, so the command must be written out before it is erased.
    emit_command(oldest);
    open_.erase(open_.begin());
}

void SimGsmWatch::emit_command(Command &command) {
    std::string text = command.pdu ? gsm_submit_text(command.text) : command.text;
    // The answer is never passed on empty, so a script can also expect "(no answer)" after " ~ ".
    std::string answer = command.answer.empty() ? "(no answer)" : command.answer;
    timeline_.add(SimSide::GSM, SimFlow::FROM_DAEMON, -1, std::move(text), std::move(answer));
}

void SimGsmWatch::emit_unanswered() {
    // Oldest first, so the timeline keeps the order in which the commands were sent.
    for (Command &command : open_) emit_command(command);
    open_.clear();
}
