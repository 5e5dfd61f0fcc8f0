// One stereo sample, the unit every effect consumes and produces.
#pragma once

namespace kestrune::effects {

struct StereoSample {
    float l = 0.0f;
    float r = 0.0f;
};

}  // namespace kestrune::effects
