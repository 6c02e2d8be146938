// What an expectation of a script looks for.
#pragma once

#include <string>

#include "sim_script.h"
#include "sim_timeline.h"

// True when `pattern` stands for `text`: equal, or `text` begins with the pattern's text
// before a final '*'.
bool expect_text_matches(const std::string &pattern, const std::string &text);

// True when `event` is what the expectation `step` (EXPECT or EXPECT_NO) looks for: something
// the daemon did on the step's side, on its line when it names one, with the step's text.
bool expect_event_matches(const ScriptStep &step, const TimelineEvent &event);
