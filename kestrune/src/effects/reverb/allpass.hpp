// Allpass: a Schroeder all-pass on a delay line (q = x + g y, out = y - g q, y the sample D
// back). Used by the Hall and Plate input diffusers. Allocates nothing after construction.
#pragma once

#include <cstddef>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/delay/delay_line.hpp"

namespace kestrune::effects::reverb {

struct Allpass {
    delay::DelayLine line;  // delay + 4 samples
    std::size_t delay = 0;  // samples
    float gain = 0.0f;
};

[[nodiscard]] inline Allpass allpass_new(std::size_t delay_samples, float gain) {
    return Allpass{delay::DelayLine(delay_samples + 4), delay_samples, gain};
}

// The sample D back, read before this sample's push.
[[nodiscard]] inline float sample_back(const delay::DelayLine& line, std::size_t d) noexcept {
    const std::size_t n = line.size();
    return delay::delay_tap(line, (d < n ? d : n) - 1);
}

inline float allpass_tick(Allpass& a, float x) noexcept {
    const float y = sample_back(a.line, a.delay);
    const float q = x + a.gain * y;
    delay::delay_push(a.line, flush_normal(q));
    return y - a.gain * q;
}

}  // namespace kestrune::effects::reverb
