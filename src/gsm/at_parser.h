// The response parser: every line the module sends is recognised by its first characters,
// rule by rule in a fixed order (at_rules), and turned into events for the channel and the
// module, published status values, follow-up commands and the end of a command wait.
#pragma once

#include <cstddef>

#include "core/line_channel.h"

// What a rule did with its line.
enum class AtRuleResult {
    PASS,     // not this rule's line: the next rule is tried
    HANDLED,  // done; the closing steps follow (SMS body, heartbeat)
    END,      // done, without the closing steps
};

// One rule: a line beginning with `prefix` (letter case ignored; "" takes any line) is the
// rule's line.  `channel` is the context of the port (the first channel).
struct AtRule {
    const char *prefix;
    AtRuleResult (*handler)(LineChannel *channel, char *line);
};

extern const AtRule at_rules[];
extern const size_t at_rule_count;

// Handles one line (it may be changed in place).
void parse_tty_info(LineChannel *channel, char *line);
// The operator list, the answer to "AT+COPS=?".
void handle_cops(const char *line);
// The current operator, the answer to "AT+COPS?".
void handle_cops2(const char *line);
