#include "dialplan/plan_text.h"

#include <cstring>

std::string_view bounded_text(const char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return {};
    return std::string_view(buffer, strnlen(buffer, size));
}

bool append_plan_text(char *out, size_t out_size, std::string_view text) {
    if (out == nullptr || out_size == 0) return text.empty();
    const size_t used = strnlen(out, out_size);
    if (used == out_size) {  // not terminated: start over rather than run past the buffer
        out[0] = '\0';
        return false;
    }
    const size_t room = out_size - 1 - used;
    size_t taken = text.size();
    bool whole = true;
    if (taken > room) {
        whole = false;
        const size_t last_bar = text.substr(0, room).rfind('|');
        taken = last_bar == std::string_view::npos ? 0 : last_bar + 1;
    }
    if (taken > 0) std::memcpy(out + used, text.data(), taken);
    out[used + taken] = '\0';
    return whole;
}

bool copy_whole_text(char *out, size_t out_size, std::string_view text) {
    if (out == nullptr || out_size == 0) return false;
    if (text.size() >= out_size) {
        out[0] = '\0';
        return false;
    }
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}
