#include "bridge/params/smoother.hpp"

#include <cmath>

namespace bridge::params {

void Smoother::set_sample_rate(float rate) noexcept {
    sample_rate = (std::isfinite(rate) && rate > 0.0f) ? rate : 44100.0f;
}

void Smoother::reset(float value) noexcept {
    current = value;
    target = value;
    steps_left = 0;
}

void Smoother::set_target(float value) noexcept {
    target = value;
    const double steps = std::round(static_cast<double>(time_ms) / 1000.0 * sample_rate);
    if (style == SmoothingStyle::None || !(steps >= 1.0)) {
        reset(value);
        return;
    }
    steps_left = steps > 1e7 ? 10000000 : static_cast<std::int32_t>(steps);
    switch (style) {
        case SmoothingStyle::Linear:
            step = (target - current) / static_cast<float>(steps_left);
            break;
        case SmoothingStyle::Logarithmic:
            // A ratio needs both ends on the same side of zero.
            if (current > 0.0f && target > 0.0f) {
                step = static_cast<float>(std::pow(static_cast<double>(target) / current, 1.0 / steps_left));
            } else {
                reset(value);
            }
            break;
        case SmoothingStyle::Exponential:
            // Reaches 99.99 % of the way within the smoothing time.
            step = static_cast<float>(std::pow(0.0001, 1.0 / steps_left));
            break;
        case SmoothingStyle::None:
            break;
    }
}

}  // namespace bridge::params
