// Times and lengths of time in the operator's tools' text: UTC, so that two gateways' texts
// compare without knowing their zones.
#pragma once

#include <cstdint>
#include <string>

// "2027-01-04 22:44:41" for seconds since 1970; "-" for 0 or a time the system cannot show.
std::string time_text(int64_t epoch_s);
// "45 s", "12 min 3 s", "3 h 12 min", "2 d 3 h"; negative lengths count as 0.
std::string length_text(int64_t seconds);
