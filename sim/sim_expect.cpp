#include "sim_expect.h"

bool expect_text_matches(const std::string &pattern, const std::string &text) {
    if (!pattern.empty() && pattern.back() == '*')
        return text.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == text;
}

bool expect_event_matches(const ScriptStep &step, const TimelineEvent &event) {
    if (event.flow != SimFlow::FROM_DAEMON || event.side != step.side) return false;
    if (step.line >= 0 && event.line != step.line) return false;
    return expect_text_matches(step.text, event.text);
}
