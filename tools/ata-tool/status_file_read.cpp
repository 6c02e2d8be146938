// The status file's text.
#include <sstream>

#include "status_report.h"

// Splits status text into key and value pairs, one per row, skipping rows without '=' or without a
// key.
std::map<std::string, std::string> parse_status_file(const std::string &text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string row;
    while (std::getline(in, row)) {
        const size_t equals = row.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        // The first '=' splits, so "a=b=c" gives "b=c"; a repeated key keeps its last value.
        values[row.substr(0, equals)] = row.substr(equals + 1);
    }
    return values;
}
