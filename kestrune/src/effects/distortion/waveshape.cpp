/*
 * Computes the mean of a distortion curve over the step between two inputs. Soft and Hard divide
 * the difference of an antiderivative by the step, while Fold uses a closed form. Small steps take
 * separate branches, because there the division would lose its precision or become 0 / 0. The
 * caller supplies the previous input, so no state is held here.
 */
#include "kestrune/src/effects/distortion/waveshape.hpp"

#include <cmath>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::distortion {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHardSmallStep = 1e-6f;
constexpr float kFoldSmallH = 0.001f;

float hard_antiderivative(float v) noexcept {
    const float a = std::fabs(v);
    // The -0.5 joins the two pieces: both give 0.5 at |v| = 1.
    return a <= 1.0f ? v * v / 2.0f : a - 0.5f;
}

float soft(float x, float xp) noexcept {
    if (std::fabs(x - xp) <= kSoftSmallStep) return std::tanh((x + xp) / 2.0f);
    return (soft_antiderivative(x) - soft_antiderivative(xp)) / (x - xp);
}

float hard(float x, float xp) noexcept {
    if (std::fabs(x) <= 1.0f && std::fabs(xp) <= 1.0f) return (x + xp) / 2.0f;
    if (x >= 1.0f && xp >= 1.0f) return 1.0f;
    if (x <= -1.0f && xp <= -1.0f) return -1.0f;
    if (std::fabs(x - xp) <= kHardSmallStep) return clamp_safe((x + xp) / 2.0f, -1.0f, 1.0f);
    // From xp = 0 to x = 2 this gives (1.5 - 0) / 2 = 0.75.
    return (hard_antiderivative(x) - hard_antiderivative(xp)) / (x - xp);
}

float fold(float x, float xp) noexcept {
    const float m = (x + xp) / 2.0f;
    const float h = (x - xp) * (kPi / 4.0f);
    // Near h = 0 the series 1 - h^2 / 6 replaces sin(h) / h, which would be 0 / 0 when x equals
    // xp.
    const float s = std::fabs(h) >= kFoldSmallH ? std::sin(h) / h : 1.0f - h * h / 6.0f;
    return std::sin(kPi / 2.0f * m) * s;
}

}  // namespace

float shape_offset(DistShape shape, float bias) noexcept {
    if (bias == 0.0f) return 0.0f;
    switch (shape) {
        case DistShape::Soft:
            return std::tanh(bias);
        case DistShape::Hard:
            return bias;
        case DistShape::Fold:
            return std::sin(kPi / 2.0f * bias);
    }
    return 0.0f;
}

float waveshape(DistShape shape, float x, float x_prev) noexcept {
    switch (shape) {
        case DistShape::Hard:
            return hard(x, x_prev);
        case DistShape::Fold:
            return fold(x, x_prev);
        case DistShape::Soft:
            break;
    }
    return soft(x, x_prev);
}

}  // namespace kestrune::effects::distortion
