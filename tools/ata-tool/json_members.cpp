/*
 * Each value method calls key() first, which writes the comma, the name and the colon, and then
 * puts the value straight to the stream; the enclosing braces are the caller's to write.
 */
#include "json_members.h"

#include <cinttypes>

#include "json_text.h"

void JsonMembers::key(const char *name) {
    std::fputs(first_ ? "" : ",", out_);
    first_ = false;
    print_json_string(out_, name);
    std::fputc(':', out_);
}

void JsonMembers::text(const char *name, const std::optional<std::string> &value) {
    key(name);
    if (value)
        print_json_string(out_, value->c_str());
    else
        std::fputs("null", out_);
}

void JsonMembers::number(const char *name, const std::optional<int64_t> &value) {
    key(name);
    if (value)
        std::fprintf(out_, "%" PRId64, *value);
    else
        std::fputs("null", out_);
}

void JsonMembers::flag(const char *name, const std::optional<bool> &value) {
    key(name);
    // An unset optional is tested before its value is read, so unknown stays distinct from false.
    std::fputs(!value ? "null" : *value ? "true" : "false", out_);
}

void JsonMembers::null(const char *name) {
    key(name);
    std::fputs("null", out_);
}
