// What an expectation of a script looks for.
#pragma once

#include <string>

#include "sim_script.h"
#include "sim_timeline.h"

// True when `pattern` stands for `text`: each '*' stands for any run of characters, every
// other character for itself.
bool expect_text_matches(const std::string &pattern, const std::string &text);

// True when `event` is what the expectation `step` (EXPECT or EXPECT_NO) looks for: something
// the daemon did on the step's side, on its line when it names one, whose text matches the
// step's pattern, alone or followed by " ~ " and what the module answered
// ("AT+CREG? ~ +CREG: 0,1*").
bool expect_event_matches(const ScriptStep &step, const TimelineEvent &event);
