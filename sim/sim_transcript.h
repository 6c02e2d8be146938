// A timestamped record of every byte that crossed a simulated link, both ways, and of the
// simulator's own remarks; a failing test prints it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SimTranscript {
  public:
    enum class Direction { TO_SIMULATOR, FROM_SIMULATOR, NOTE };
    struct Entry {
        uint64_t ms;  // the event loop's clock
        Direction direction;
        std::string bytes;
    };

    // `to_label` and `from_label` name the two directions ("ata>", "sim>").
    SimTranscript(std::string to_label, std::string from_label);

    void add(Direction direction, const char *bytes, size_t size);
    void note(const std::string &text);
    const std::vector<Entry> &entries() const { return entries_; }
    void clear() {
        entries_.clear();
        entries_.shrink_to_fit();
    }

    // One line per entry: "   5000 ms ata> AT+CSQ\r\n", control characters escaped.
    std::string text() const;

  private:
    std::string to_label_;
    std::string from_label_;
    std::vector<Entry> entries_;
};

// `bytes` with CR, LF, backslash and other control characters escaped; the octets from 0x7f
// on too, unless `keep_utf8` (text shown to a person, which may hold UTF-8).
std::string sim_escape(const std::string &bytes, bool keep_utf8 = false);
