#include "platform/config_defaults.h"

#include <cerrno>
#include <cstdio>

#include "platform/chars.h"
#include "platform/config_runtime_keys.h"
#include "platform/log.h"

namespace {

constexpr size_t DEFAULTS_LINE_MAX = 4096;

// Reads one line without its line feed; false at the end of the file.  The octets of a line
// beyond DEFAULTS_LINE_MAX are consumed and dropped, and `too_long` is set.
bool read_line(FILE *file, std::string &line, bool &too_long) {
    line.clear();
    too_long = false;
    int c = std::getc(file);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(file)) {
        if (line.size() < DEFAULTS_LINE_MAX)
            line.push_back(static_cast<char>(c));
        else
            too_long = true;
    }
    return true;
}

bool is_blank(const std::string &line) {
    for (char c : line)
        if (!char_is_space(c)) return false;
    return true;
}

bool is_valid_key(const std::string &key) {
    if (key.empty() || is_runtime_key(key.c_str())) return false;
    for (char c : key)
        if (char_is_space(c)) return false;
    return true;
}

// Adds the setting of one line to `settings`; false when the line does not parse.
bool parse_line(std::string line, ConfigSettings &settings) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (is_blank(line) || line[0] == '#') return true;
    if (line.find('\0') != std::string::npos) return false;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    std::string key = line.substr(0, equals);
    if (!is_valid_key(key)) return false;
    settings.emplace_back(std::move(key), line.substr(equals + 1));
    return true;
}

}  // namespace

int read_config_defaults(const std::string &path, ConfigSettings &settings) {
    settings.clear();
    FILE *file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        ATA_LOG(1, "SYS ERROR: cannot open %s: %m", path.c_str());
        return -1;
    }
    std::string line;
    bool too_long = false;
    for (int number = 1; read_line(file, line, too_long); ++number) {
        if (!too_long && parse_line(line, settings)) continue;
        ATA_LOG(2, "FAILED: %s line %d skipped: \"%.64s\"", path.c_str(), number, line.c_str());
    }
    const bool failed = std::ferror(file) != 0;
    const int saved_errno = errno;
    std::fclose(file);
    if (failed) {
        errno = saved_errno;
        ATA_LOG(1, "SYS ERROR: cannot read %s: %m", path.c_str());
        return -1;
    }
    return 0;
}
