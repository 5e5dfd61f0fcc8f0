// The Distortion effect: a 2x-oversampled overdrive with three anti-aliased curves, a
// Linkwitz-Riley crossover that can keep the low band clean, low cut, bias, tone, presence shelf,
// DC blocker and automatic make-up gain. Every path, the dry one included, is delayed by exactly
// kDistortionLatency samples (the plug-in reports it while the effect is on).
//
// Real-time rules: distortion_tick, distortion_tick_stereo, process_distortion,
// process_distortion_run and distortion_reset run on the audio thread; the state is fixed-size
// (no heap), nothing allocates, locks or throws. The two channel states share nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kestrune/src/effects/distortion/waveshape.hpp"
#include "kestrune/src/effects/eq/biquad.hpp"
#include "kestrune/src/effects/filter/svf.hpp"
#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::distortion {

inline constexpr std::size_t kDistortionLatency = 31;  // samples: 15 + 16 of the two half-band stages
inline constexpr std::size_t kDistRing = 32;

// The frame's distortion values.
struct DistParams {
    float drive = 1.0f;      // factor, at least 1 is used
    float tone = 0.5f;       // 0..1
    float mix = 0.0f;        // 0..1
    float bias = 0.0f;       // -1..1
    float low_cut = 20.0f;   // Hz
    float presence = 0.0f;   // dB, -12..12
    float xover = 150.0f;    // Hz
    float keep = 0.0f;       // 0..1
    std::uint8_t shape = 0;  // DistShape
};

DistParams dist_params_from(const FxFrame& frame) noexcept;

// The values as the effect uses them: non-finite ones replaced, ranges applied, cutoffs clamped.
struct DistSettings {
    float drive = 1.0f;
    float tone = 0.5f;
    float mix = 0.0f;
    float bias = 0.0f;
    float low_cut_hz = 20.0f;
    float xover_hz = 150.0f;
    float keep = 0.0f;
    float fs1 = 1.0f;  // the rate held to >= 1
    std::uint8_t shape = 0;
};

struct DistortionState {
    // Compensation delays of the low band, the dry path and the curve's input (shared index).
    std::array<float, kDistRing> low_ring{};
    std::array<float, kDistRing> dry_ring{};
    std::array<float, kDistRing> drive_ring{};
    std::uint32_t ring_pos = 0;
    // Upsampler input history, stored twice (at i and i + 32) so that the 32 newest values are
    // always contiguous for the dot product.
    std::array<float, 2 * kDistRing> up_ring{};
    std::uint32_t up_pos = 0;
    // Curve outputs of the odd and even oversampled phases (decimator history), stored twice.
    std::array<float, 2 * kDistRing> odd_ring{};
    std::array<float, 2 * kDistRing> even_ring{};
    std::uint32_t down_pos = 0;
    filter::SvfFilter low_cut;  // input high-pass
    filter::SvfFilter xover_a;  // crossover sections
    filter::SvfFilter xover_b;
    float last_in = 0.0f;      // the current curve's previous input
    float last_in_old = 0.0f;  // the previous input of the curve being faded out
    // Soft curve's antiderivative at soft_key (NaN: none yet); saves one evaluation per phase.
    float soft_key = std::numeric_limits<float>::quiet_NaN();
    float soft_f = 0.0f;
    // Each shape's curve offset at the bias it was computed for (NaN: none yet), by DistShape.
    std::array<float, 3> offset_bias{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::quiet_NaN()};
    std::array<float, 3> offset{};
    std::uint8_t shape = 0;
    std::uint8_t old_shape = 0;
    float shape_fade = 1.0f;  // 0..1 from old_shape to shape
    float tone_state = 0.0f;
    eq::Biquad presence;  // coefficients and the two states of the presence shelf
    float presence_db = std::numeric_limits<float>::quiet_NaN();
    float presence_rate = 0.0f;
    float dc_x = 0.0f;
    float dc_y = 0.0f;
    float slow_in = 0.0f;  // mean squares, 50 ms and 5 ms
    float slow_out = 0.0f;
    float fast_in = 0.0f;
    float fast_out = 0.0f;
    float gain_log = 0.0f;  // ln of the make-up gain
    // Presence as given and its rounded value (NaN: none yet).
    float presence_key = std::numeric_limits<float>::quiet_NaN();
    float presence_rounded = 0.0f;
    // Rate-derived coefficients, filled at the first sample (coef_rate 0 forces it).
    float coef_rate = 0.0f;
    float tone_pole = 0.0f;
    float c50 = 0.0f;
    float c5 = 0.0f;
    float c2 = 0.0f;
    float c1 = 0.0f;
    float fade_step = 0.0f;
    float dc_pole = 0.0f;
    // Clamped low cut, crossover and rate (>= 1) the three sections' coefficients were made for
    // (NaN: none yet).
    float section_cut = std::numeric_limits<float>::quiet_NaN();
    float section_xover = std::numeric_limits<float>::quiet_NaN();
    float section_rate = std::numeric_limits<float>::quiet_NaN();
    bool first_sample = true;
    // The bits of the previous sample's parameters and rate, and the settings made from them:
    // while they repeat, the per-sample clamping and cache checks are skipped.
    std::array<std::uint32_t, 10> params_key{};
    bool params_known = false;
    DistSettings settings;
};

// Back to the built state, so the next sample recomputes the coefficients and primes the curve.
inline void distortion_reset(DistortionState& s) noexcept { s = DistortionState{}; }

// One sample of one channel, already mixed with the channel's 31-sample delayed dry path.
float distortion_tick(DistortionState& s, float input, const DistParams& p, float sample_rate) noexcept;

// One sample of both channels with the same parameters; each channel's result equals what
// distortion_tick gives for it (the curves of both channels run side by side in vector lanes).
StereoSample distortion_tick_stereo(std::array<DistortionState, 2>& s, StereoSample in, const DistParams& p,
                                    float sample_rate) noexcept;

// Both channels with the same parameters; no further mix.
inline StereoSample process_distortion(std::array<DistortionState, 2>& s, StereoSample in, const FxFrame& frame,
                                       float sample_rate) noexcept {
    return distortion_tick_stereo(s, in, dist_params_from(frame), sample_rate);
}

// n consecutive samples of both channels, out[i] from in[i] with frames[i]: exactly what n calls
// of process_distortion give. Stretches whose parameters repeat bit for bit are taken in passes
// over the samples, so that the work of different samples overlaps. `same_frame`: all n frames are
// equal (nothing to compare).
void process_distortion_run(std::array<DistortionState, 2>& s, const FxFrame* frames, const StereoSample* in,
                            StereoSample* out, std::size_t n, float sample_rate, bool same_frame = false) noexcept;

}  // namespace kestrune::effects::distortion
