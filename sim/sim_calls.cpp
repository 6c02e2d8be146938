/*
 * Rebuilds the calls and messages of a run from timeline events and turns them into summary lines.
 * A record is opened by gsm_rings() or voip_offers(); later events find it by kind or by line,
 * newest first, and fill in its line, numbers, keys and times. Each side's time is set once, with
 * 0 meaning not up yet, and the first hang-up closes the record. The text of an event decides what
 * it means, so a change in the timeline's wording has to be matched here.
 */
#include "sim_calls.h"

#include <cinttypes>
#include <cstdio>

#include "platform/chars.h"
#include "sim_transcript.h"

namespace {

// A plus sign counts only in front: "+4912" and "*21#" pass, "49+12" and an empty text do not.
bool number_like(const std::string &text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!char_is_digit(c) && c != '*' && c != '#' && !(c == '+' && i == 0)) return false;
    }
    return true;
}

bool starts_with(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The number of "ATD5550123;".
std::string dialled_number(const std::string &command) {
    std::string number = command.substr(3);
    if (!number.empty() && number.back() == ';') number.pop_back();
    return number;
}

std::string call_line(size_t index, const SimCallRecord &call, uint64_t end_ms) {
    const std::string line = call.line >= 0 ? "line " + std::to_string(call.line) : "no line";
    const std::string to = call.to.empty() ? "(none)" : call.to;
    std::string route = call.kind == CallKind::FROM_GSM ? "GSM " + call.from + " -> VoIP " + to
                                                        : "VoIP " + call.from + " -> GSM " + to;
    // A call that stayed with the gateway has no VoIP number, so this replaces the "-> VoIP
    // (none)" route built above.
    if (call.with_gateway()) route = "GSM " + call.from + " -> the gateway";
    if (!call.keys.empty()) route += " (keys " + call.keys + ")";
    const uint64_t stop = call.ended ? call.end_ms : end_ms;
    std::string outcome;
    if (call.connected()) {
        // The call counts as up from the later of the two sides. With start 1000, GSM up at 3000,
        // VoIP up at 4200 and end at 10000, the text is "connected after 3.2 s, 5.8 s long".
        const uint64_t up = call.connect_ms();
        outcome = "connected after " + seconds_text(up - call.start_ms) + ", " +
                  seconds_text(stop > up ? stop - up : 0) + " long";
    } else {
        outcome = "not connected (" + seconds_text(stop - call.start_ms) + ")";
    }
    if (!call.ended) outcome += ", still up at the end";
    return "  " + std::to_string(index + 1) + "  " + line + "  " + route + ": " + outcome;
}

}  // namespace

std::string seconds_text(uint64_t ms) {
    char text[32];
    if (ms < 1000)
        std::snprintf(text, sizeof text, "%" PRIu64 " ms", ms);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64 " s", ms / 1000, ms % 1000 / 100);
    return text;
}

SimCalls::SimCalls(Timeline &timeline) : timeline_(timeline) {
    // The listener keeps this object's address, so the object must stay where it is for as long as
    // the timeline reports events.
    timeline.add_listener([this](const TimelineEvent &event, size_t) { on_event(event); });
}

// The line stays -1 here, because it is known only once the daemon speaks to the agent about the
// call; on_voip() fills it in.
void SimCalls::gsm_rings(const std::string &caller) {
    SimCallRecord call;
    call.kind = CallKind::FROM_GSM;
    call.from = caller;
    call.start_ms = timeline_.now();
    calls_.push_back(call);
}

void SimCalls::gsm_party_answers() {
    SimCallRecord *call = open_call_of(CallKind::FROM_VOIP);
    // An answer counts only after the daemon has dialled, which is when on_gsm() sets `to`.
    if (call != nullptr && !call->to.empty() && call->gsm_up_ms == 0)
        call->gsm_up_ms = timeline_.now();
}

void SimCalls::voip_offers(int line) {
    SimCallRecord call;
    call.kind = CallKind::FROM_VOIP;
    call.line = line;
    call.from = "line " + std::to_string(line);
    call.start_ms = timeline_.now();
    calls_.push_back(call);
}

void SimCalls::sms_arrives(const std::string &sender, const std::string &text) {
    messages_.push_back({true, sender, text});
}

int SimCalls::connected_count() const {
    int count = 0;
    for (const SimCallRecord &call : calls_) count += call.connected() ? 1 : 0;
    return count;
}

void SimCalls::on_event(const TimelineEvent &event) {
    if (event.side == SimSide::GSM) on_gsm(event);
    if (event.side == SimSide::VOIP) on_voip(event);
    if (event.side == SimSide::DSP) on_dsp(event);
}

void SimCalls::on_dsp(const TimelineEvent &event) {
    constexpr const char *KEY = "key ";
    if (event.flow != SimFlow::TO_DAEMON || !starts_with(event.text, KEY)) return;
    SimCallRecord *call = open_call_of(CallKind::FROM_GSM);
    // Keys count only once the daemon has answered the caller, and only from the call's own line;
    // while that line is still unknown, keys from any line are taken.
    if (call != nullptr && call->gsm_up_ms != 0 && (call->line < 0 || call->line == event.line))
        call->keys += event.text.substr(std::char_traits<char>::length(KEY));
}

void SimCalls::on_gsm(const TimelineEvent &event) {
    const std::string &text = event.text;
    if (event.flow == SimFlow::FROM_DAEMON) {
        // These pointers lead into calls_ and stay valid because nothing below adds a call.
        SimCallRecord *from_gsm = open_call_of(CallKind::FROM_GSM);
        SimCallRecord *from_voip = open_call_of(CallKind::FROM_VOIP);
        if (text == "ATA" && from_gsm != nullptr && from_gsm->gsm_up_ms == 0)
            from_gsm->gsm_up_ms = event.ms;
        if (starts_with(text, "ATD") && from_voip != nullptr && from_voip->to.empty())
            from_voip->to = dialled_number(text);
        // "ATH" names no call, so an open call from GSM is ended first and one from VoIP only when
        // there is none.
        if (text == "ATH") end(from_gsm != nullptr ? from_gsm : from_voip, event.ms);
        if (starts_with(text, "SMS to ")) {
            const size_t colon = text.find(": ");
            // "SMS to " is 7 characters long. In "SMS to 5551234: hi" the colon is at 14, so the
            // number is the 7 characters from 7 and the text starts at 16. Without a colon the
            // whole rest is the number and the text is empty.
            messages_.push_back({false, text.substr(7, colon - 7),
                                 colon == std::string::npos ? "" : text.substr(colon + 2)});
        }
        return;
    }
    if (event.flow == SimFlow::TO_DAEMON && (text == "NO CARRIER" || text == "BUSY")) {
        SimCallRecord *call = open_call_of(CallKind::FROM_GSM);
        end(call != nullptr ? call : open_call_of(CallKind::FROM_VOIP), event.ms);
    }
}

void SimCalls::on_voip(const TimelineEvent &event) {
    const std::string &text = event.text;
    if (event.flow == SimFlow::FROM_DAEMON) {
        SimCallRecord *from_gsm = open_call_of(CallKind::FROM_GSM);
        // The daemon's first message about a GSM call ("hd") names its line.
        if (from_gsm != nullptr && from_gsm->line < 0 && text == "hd") from_gsm->line = event.line;
        // The first number sent to the agent while a GSM call is open is the one it is forwarded
        // to, and its line replaces the one learned from "hd". Returning here keeps the number
        // from being read as a call state.
        if (number_like(text) && from_gsm != nullptr && from_gsm->to.empty()) {
            from_gsm->to = text;
            from_gsm->line = event.line;
            return;
        }
        SimCallRecord *call = open_call(event.line);
        if (call == nullptr) return;
        // For a call from GSM "hd" does not bring the VoIP side up; that waits for "CONNECTED"
        // from the agent.
        if (text == "hd" && call->kind == CallKind::FROM_VOIP && call->voip_up_ms == 0)
            call->voip_up_ms = event.ms;
        if (text == "hu") end(call, event.ms);
        return;
    }
    if (event.flow != SimFlow::TO_DAEMON) return;
    SimCallRecord *call = open_call(event.line);
    if (call == nullptr) return;
    if (text == "CONNECTED" && call->kind == CallKind::FROM_GSM && call->voip_up_ms == 0)
        call->voip_up_ms = event.ms;
    if (text == "idle" || text == "bz") end(call, event.ms);
}

// Searches from the newest call, so an older record on the same line cannot take its events. The
// pointer is good only until the next call is added, as calls_ may then move its records.
SimCallRecord *SimCalls::open_call(int line) {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (!it->ended && it->line == line) return &*it;
    return nullptr;
}

SimCallRecord *SimCalls::open_call_of(CallKind kind) {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (!it->ended && it->kind == kind) return &*it;
    return nullptr;
}

// Null is accepted, so callers can pass a lookup's result unchecked. A call already ended keeps
// its first end time.
void SimCalls::end(SimCallRecord *call, uint64_t ms) {
    if (call == nullptr || call->ended) return;
    call->ended = true;
    call->end_ms = ms;
}

std::vector<std::string> SimCalls::summary(uint64_t end_ms) const {
    std::vector<std::string> lines;
    lines.push_back("calls: " + std::to_string(connected_count()) + " of " +
                    std::to_string(calls_.size()) + " connected");
    for (size_t i = 0; i < calls_.size(); ++i) lines.push_back(call_line(i, calls_[i], end_ms));
    int received = 0;
    for (const SimSms &sms : messages_) received += sms.received ? 1 : 0;
    lines.push_back("SMS: " + std::to_string(received) + " received, " +
                    std::to_string(messages_.size() - static_cast<size_t>(received)) + " sent");
    for (const SimSms &sms : messages_) {
        lines.push_back(std::string("  ") + (sms.received ? "from " : "to ") + sms.number + ": " +
                        sim_escape(sms.text, true));
    }
    return lines;
}
