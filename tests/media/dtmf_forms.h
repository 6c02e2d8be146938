// What the tests of the resonators' forms share: the forms this processor has, a fixture part
// that puts back the form in use when a test ends, and the resonators' state of a detector as
// a value to compare and print.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "media/dtmf_detector.h"
#include "media/dtmf_resonators.h"

// The forms of the resonators that this processor has, the scalar one first.
inline std::vector<DtmfLanes> dtmf_lanes_here() {
    std::vector<DtmfLanes> lanes{DtmfLanes::SCALAR};
    const DtmfLanes before = dtmf_lanes();
    if (dtmf_use_lanes(DtmfLanes::VECTOR)) lanes.push_back(DtmfLanes::VECTOR);
    dtmf_use_lanes(before);
    return lanes;
}

inline const char *dtmf_lanes_name(DtmfLanes lanes) {
    return lanes == DtmfLanes::VECTOR ? "vector lanes" : "scalar lanes";
}

// A member of a fixture: the form in use when the test began is in use again after it.
class DtmfLanesKept {
  public:
    DtmfLanesKept() = default;
    DtmfLanesKept(const DtmfLanesKept &) = delete;
    DtmfLanesKept &operator=(const DtmfLanesKept &) = delete;
    ~DtmfLanesKept() { dtmf_use_lanes(before_); }

  private:
    DtmfLanes before_ = dtmf_lanes();
};

// The mean of the input and the values of the eight resonators.
struct ResonatorState {
    int32_t avg;
    int32_t u[DTMF_RESONATORS];
    int32_t v[DTMF_RESONATORS];
    int32_t energy[DTMF_RESONATORS];

    static ResonatorState of(const DtmfDetector &d) {
        ResonatorState s{};
        s.avg = d.avg;
        std::memcpy(s.u, d.u, sizeof s.u);
        std::memcpy(s.v, d.v, sizeof s.v);
        std::memcpy(s.energy, d.energy, sizeof s.energy);
        return s;
    }
    bool operator==(const ResonatorState &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const ResonatorState &s) {
    out << "avg " << s.avg;
    for (int i = 0; i < DTMF_RESONATORS; ++i)
        out << " | " << s.u[i] << " " << s.v[i] << " " << s.energy[i];
    return out;
}
