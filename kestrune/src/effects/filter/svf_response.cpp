/*
 * Evaluates the filter's magnitude in closed form, without running samples through it. The
 * resonance version only converts to damping; the damped version does the work, taking g from
 * svf_update_gain so that the curve shares the audio path's prewarping.
 */
#include "kestrune/src/effects/filter/svf_response.hpp"

#include <cmath>

#include "kestrune/src/effects/filter/svf.hpp"

namespace kestrune::effects::filter {

float svf_magnitude(std::uint8_t mode, float cutoff_hz, float resonance, float freq_hz, float sample_rate) noexcept {
    return svf_magnitude_damped(mode, cutoff_hz, svf_damping(resonance), freq_hz, sample_rate);
}

float svf_magnitude_damped(std::uint8_t mode, float cutoff_hz, float damping, float freq_hz,
                           float sample_rate) noexcept {
    // The gain of the filter's own step.
    SvfFilter f;
    const float rate = max_safe(sample_rate, 1.0f);
    svf_update_gain(f, min_safe(max_safe(cutoff_hz, kSvfMinCutoffHz), kSvfMaxCutoffRatio * rate), rate);
    const double k = damping;
    constexpr double kPi = 3.14159265358979323846;
    // Just below Nyquist, where the tangent is still finite.
    const double w = clamp_safe(static_cast<double>(freq_hz) / rate, 0.0, 0.4999999) * kPi;
    // At the cutoff b is 1, so c is 0 and d is k: with k = 0.02, low, high and band all give 50
    // and notch gives 0.
    const double b = std::tan(w) / static_cast<double>(f.g);
    const double c = 1.0 - b * b;
    const double d = std::sqrt(b * b * k * k + c * c);
    // Zero damping at the cutoff can make d 0; the negated test also turns a NaN into 0.
    if (!(d > 1e-30)) return 0.0f;
    double m = 0.0;
    switch (mode) {
        case 1:
            m = b * b / d;
            break;
        case 2:
            m = b / d;
            break;
        case 3:
            m = std::fabs(c) / d;
            break;
        default:
            m = 1.0 / d;
            break;
    }
    return static_cast<float>(m);
}

}  // namespace kestrune::effects::filter
