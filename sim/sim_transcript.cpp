/*
 * Collects the traffic of a link as entries stamped with the event loop's clock and renders them
 * as text. Bytes are stored raw and escaped only when text builds its lines, so entries still
 * holds exactly what crossed.
 */
#include "sim/sim_transcript.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "platform/event_loop.h"

SimTranscript::SimTranscript(std::string to_label, std::string from_label)
    : to_label_(std::move(to_label)), from_label_(std::move(from_label)) {}

void SimTranscript::add(Direction direction, const char *bytes, size_t size) {
    // Bytes that follow each other at the same moment in the same direction form one entry.
    if (!entries_.empty() && entries_.back().direction == direction &&
        entries_.back().ms == loop_now_ms() && direction != Direction::NOTE) {
        // A message handed over in several pieces within one millisecond thus prints as one line;
        // a change of direction or a remark in between starts a new entry.
        entries_.back().bytes.append(bytes, size);
        return;
    }
    entries_.push_back({loop_now_ms(), direction, std::string(bytes, size)});
}

void SimTranscript::note(const std::string &text) {
    entries_.push_back({loop_now_ms(), Direction::NOTE, text});
}

std::string SimTranscript::text() const {
    std::string out;
    for (const Entry &entry : entries_) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%8" PRIu64 " ms ", entry.ms);
        out += stamp;
        if (entry.direction == Direction::NOTE) {
            out += "[" + entry.bytes + "]\n";
            continue;
        }
        out += entry.direction == Direction::TO_SIMULATOR ? to_label_ : from_label_;
        out += " " + sim_escape(entry.bytes) + "\n";
    }
    return out;
}

std::string sim_escape(const std::string &bytes, bool keep_utf8) {
    std::string out;
    for (char c : bytes) {
        // Where plain char is signed, an octet such as 0xe9 would be negative and pass for a
        // control character below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            // Doubling the backslash keeps a literal backslash followed by "r" in the data
            // distinct from an escaped CR.
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f || (byte > 0x7f && !keep_utf8)) {
            char piece[8];
            std::snprintf(piece, sizeof piece, "\\x%02x", byte);
            out += piece;
        } else {
            out += c;
        }
    }
    return out;
}
