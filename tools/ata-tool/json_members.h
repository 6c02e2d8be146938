// The members of one JSON object, written as they come: a comma before every member but the
// first, null for a value that is not known.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

class JsonMembers {
  public:
    explicit JsonMembers(FILE *out) : out_(out) {}
    // The name of the next member; its value follows (an object or array the caller writes).
    void key(const char *name);
    void text(const char *name, const std::optional<std::string> &value);
    void number(const char *name, const std::optional<int64_t> &value);
    void flag(const char *name, const std::optional<bool> &value);
    void null(const char *name);

  private:
    FILE *out_;
    bool first_ = true;
};
