#include "kestrune/src/effects/smoothing/smoothing_coeff.hpp"

#include <algorithm>
#include <cmath>

namespace kestrune::effects::smoothing {

float smoothing_coeff(float sample_rate) noexcept {
    float e = -1.0f / 240.0f;  // the value for 48,000 Hz
    if (std::isfinite(sample_rate) && sample_rate > 0.0f) {
        e = -1.0f / (std::max(sample_rate, 1.0f) * kSmoothingTimeS);
    }
    return 1.0f - std::exp(e);
}

}  // namespace kestrune::effects::smoothing
