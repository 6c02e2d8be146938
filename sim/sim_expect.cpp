/*
 * Decides whether a timeline event satisfies a script step, by its flow, side and line first and
 * then by its text against the step's pattern.
 */
#include "sim_expect.h"

namespace {

// '*' stands for any run of characters, everything else for itself.
bool glob_matches(const char *pattern, const char *text) {
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*text != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == *text) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            // After a mismatch the last star takes one more character and matching restarts behind
            // it: "*ab" on "aab" fails at the second a, restarts there and succeeds. Earlier stars
            // need no second try.
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

}  // namespace

bool expect_text_matches(const std::string &pattern, const std::string &text) {
    return glob_matches(pattern.c_str(), text.c_str());
}

bool expect_event_matches(const ScriptStep &step, const TimelineEvent &event) {
    if (event.flow != SimFlow::FROM_DAEMON || event.side != step.side) return false;
    // A negative line in the step accepts an event of any line.
    if (step.line >= 0 && event.line != step.line) return false;
    if (expect_text_matches(step.text, event.text)) return true;
    // "COMMAND ~ ANSWER": what the module answered matters too.
    return !event.detail.empty() &&
           expect_text_matches(step.text, event.text + " ~ " + event.detail);
}
