// SvfFilter: the trapezoidal (topology-preserving) state-variable filter shared by the Filter
// effect, the Distortion's sections and the rotary speaker.
//
// Real-time rules: every function here runs on the audio thread; none allocates, locks or
// throws. The per-sample steps are inline so that callers in other files can inline them;
// the tangent (only when the clamped cutoff or the rate changes) is out of line.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::filter {

// Which response svf_tick returns; the values are the FilterMode variant numbers.
enum class SvfMode : std::uint8_t { Lowpass = 0, Highpass = 1, Bandpass = 2, Notch = 3 };

struct SvfFilter {
    float state1 = 0.0f;  // first integrator (band-pass memory)
    float state2 = 0.0f;  // second integrator (low-pass memory)
    // The clamped cutoff (Hz) and rate that g was computed for; NaN forces the first computation.
    float cached_cutoff = std::numeric_limits<float>::quiet_NaN();
    float cached_rate = std::numeric_limits<float>::quiet_NaN();
    float g = 0.0f;  // tan(pi fc / rate)
    // The damping the step factors below were computed for, with the current g; NaN forces the
    // first computation (a new g resets it).
    float cached_k = std::numeric_limits<float>::quiet_NaN();
    float a1 = 0.0f;        // 1 / (1 + g (g + k))
    float a2 = 0.0f;        // g a1
    float a3 = 0.0f;        // g a2
    std::uint8_t mode = 0;  // FilterMode: 0 Lowpass, 1 Highpass, 2 Bandpass, 3 Notch
};

// All three outputs of ONE filter step. Callers that need several responses (band split,
// all-pass, high-pass by subtraction) take them from here instead of stepping twice.
struct SvfOutputs {
    float low = 0.0f;
    float band = 0.0f;
    float high = 0.0f;
};

inline constexpr float kSvfMinCutoffHz = 20.0f;
inline constexpr float kSvfMaxCutoffRatio = 0.45f;  // of the sample rate
inline constexpr float kSvfMaxResonance = 0.99f;    // Q 50
inline constexpr float kSvfTinyState = 1e-24f;
inline constexpr float kSqrt2 = 1.41421356f;

// Recomputes g for the clamped cutoff fc and rate (cold path).
void svf_update_gain(SvfFilter& f, float fc, float rate) noexcept;

// Damping k = 2 (1 - r) for the resonance r held to 0..0.99 (NaN gives 0): k 2 is Q 0.5, k 0.02 Q 50.
inline float svf_damping(float resonance) noexcept {
    return 2.0f * (1.0f - clamp_safe(resonance, 0.0f, kSvfMaxResonance));
}

// The arithmetic of one step on the states s1 and s2 with the step factors a1..a3 and damping k.
// T is float, or a GCC vector of floats holding one filter per lane: each lane performs exactly
// the scalar operations in the same order, so filters stepped side by side give the same results
// as each stepped alone.
template <typename T>
struct SvfTaps {
    T low;
    T band;
    T high;
};
template <typename T>
[[gnu::always_inline]] inline SvfTaps<T> svf_advance(T& s1, T& s2, T a1, T a2, T a3, T k, T input) noexcept {
    const T t = input - s2;
    const T band = a1 * s1 + a2 * t;
    const T low = s2 + a2 * s1 + a3 * t;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return SvfTaps<T>{low, band, input - k * band - low};
}

// svf_step for a filter whose step factors are already cached for damping k and whose states
// are finite: no checks (callers with a fixed cutoff and rate, primed once).
[[gnu::always_inline]] inline SvfOutputs svf_step_cached(SvfFilter& f, float input, float k) noexcept {
    const SvfTaps<float> o = svf_advance(f.state1, f.state2, f.a1, f.a2, f.a3, k, input);
    return SvfOutputs{o.low, o.band, o.high};
}

// The gain and step factors for the cutoff, damping k and rate, recomputed only when they
// change. The cutoff is held to 20 Hz .. 0.45 x rate (NaN gives 20 Hz; at a rate below 44.4 Hz
// the upper bound wins) and the rate to at least 1 (NaN gives 1). The states are not touched, so
// a run with one cutoff prepares once and then only advances.
inline void svf_prepare(SvfFilter& f, float cutoff_hz, float k, float sample_rate) noexcept {
    const float rate = max_safe(sample_rate, 1.0f);
    const float fc = min_safe(max_safe(cutoff_hz, kSvfMinCutoffHz), kSvfMaxCutoffRatio * rate);
    if (fc != f.cached_cutoff || rate != f.cached_rate) {
        svf_update_gain(f, fc, rate);
    }
    if (k != f.cached_k) {
        const float g = f.g;
        f.cached_k = k;
        f.a1 = 1.0f / (1.0f + g * (g + k));
        f.a2 = g * f.a1;
        f.a3 = g * f.a2;
    }
}

// One step with damping k, prepared as svf_prepare does. Non-finite states are cleared first.
// Tiny states are left alone (see svf_flush_tiny).
inline SvfOutputs svf_step(SvfFilter& f, float input, float cutoff_hz, float k, float sample_rate) noexcept {
    if (!std::isfinite(f.state1) || !std::isfinite(f.state2)) {
        f.state1 = 0.0f;
        f.state2 = 0.0f;
    }
    svf_prepare(f, cutoff_hz, k, sample_rate);
    return svf_step_cached(f, input, k);
}

// Sets both states to 0 when both are below 1e-24 in magnitude (denormal guard).
inline void svf_flush_tiny(SvfFilter& f) noexcept {
    if (std::fabs(f.state1) < kSvfTinyState && std::fabs(f.state2) < kSvfTinyState) {
        f.state1 = 0.0f;
        f.state2 = 0.0f;
    }
}

// Picks the response of f.mode from one step's outputs (notch = low + high).
inline float svf_select(const SvfOutputs& o, std::uint8_t mode) noexcept {
    switch (mode) {
        case 1:
            return o.high;
        case 2:
            return o.band;
        case 3:
            return o.low + o.high;
        default:
            return o.low;
    }
}

// Advances the filter by one sample and returns the response selected by f.mode.
inline float svf_tick(SvfFilter& f, float input, float cutoff_hz, float resonance, float sample_rate) noexcept {
    return svf_select(svf_step(f, input, cutoff_hz, svf_damping(resonance), sample_rate), f.mode);
}

// Clears the integrator states; the cached gain stays valid (it depends on cutoff and rate only).
inline void svf_clear(SvfFilter& f) noexcept {
    f.state1 = 0.0f;
    f.state2 = 0.0f;
}

}  // namespace kestrune::effects::filter
