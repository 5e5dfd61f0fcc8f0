#include "bridge/params/range.hpp"

#include <cmath>

namespace bridge::params {

namespace {
float clamp01(float n) noexcept {
    if (!(n >= 0.0f)) return 0.0f;  // also catches NaN
    return n > 1.0f ? 1.0f : n;
}
}  // namespace

float FloatRange::clamp(float plain) const noexcept {
    if (!(plain >= min)) return min;  // NaN goes to the minimum
    return plain > max ? max : plain;
}

float FloatRange::normalize(float plain) const noexcept {
    if (!(max > min)) return 0.0f;
    const float x = (clamp(plain) - min) / (max - min);
    if (kind == Kind::Linear) return clamp01(x);
    return clamp01(std::pow(x, factor));
}

float FloatRange::unnormalize(float normalized) const noexcept {
    const float n = clamp01(normalized);
    if (kind == Kind::Linear) return clamp(min + n * (max - min));
    return clamp(min + std::pow(n, 1.0f / factor) * (max - min));
}

std::int32_t IntRange::clamp(std::int32_t plain) const noexcept {
    if (plain < min) return min;
    return plain > max ? max : plain;
}

float IntRange::normalize(std::int32_t plain) const noexcept {
    if (max <= min) return 0.0f;
    return static_cast<float>(clamp(plain) - min) / static_cast<float>(max - min);
}

std::int32_t IntRange::unnormalize(float normalized) const noexcept {
    const float n = clamp01(normalized);
    const auto steps = static_cast<double>(max) - static_cast<double>(min);
    return clamp(static_cast<std::int32_t>(std::lround(n * steps + min)));
}

}  // namespace bridge::params
