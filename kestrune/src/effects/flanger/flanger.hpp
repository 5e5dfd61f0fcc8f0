// The Flanger effect: each channel reads its own short delay line at a delay swept by a sine
// or triangle LFO (the right channel's LFO ahead by a phase angle), feeds the read back through
// an optional one-pole damping low-pass, and mixes the undamped read with the dry signal.
//
// Real-time rules: `flanger_state_new` allocates both lines; `process_flanger`,
// `process_flanger_run` and `flanger_reset` never allocate, lock or throw. Audio thread only (plus construction and
// reset, which the host bridge serialises with processing).
#pragma once

#include <cstddef>

#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::flanger {

inline constexpr float kFlangerMaxDelayS = 0.03f;  // line length, before 4 samples of headroom
inline constexpr float kDampBypassHz = 20000.0f;   // at or above: undamped feedback
inline constexpr float kLineLimit = 32.0f;         // bound of every value written into a line

struct FlangerState {
    delay::DelayLine line_left;  // floor(0.03 rate) + 4 samples (at least 2)
    delay::DelayLine line_right;
    double lfo_phase = 0.0;  // turns, 0..1
    float damp_left = 0.0f;
    float damp_right = 0.0f;
    float damp_cutoff_seen = kDampBypassHz;  // Hz; key of damp_coeff
    float damp_rate_seen = 0.0f;             // Hz; key of damp_coeff
    float damp_coeff = 1.0f;
    float sample_rate = 0.0f;  // Hz
};

[[nodiscard]] FlangerState flanger_state_new(float sample_rate);

// Clears both lines, the LFO phase, the damping memories and the damping cache key; keeps
// `damp_coeff` (recomputed at the next damped sample).
void flanger_reset(FlangerState& s) noexcept;

// One stereo sample through the Flanger; returns dry + (wet - dry) x the frame's flanger mix.
[[nodiscard]] StereoSample process_flanger(FlangerState& s, StereoSample in, const FxFrame& frame) noexcept;

// n consecutive samples, out[i] from in[i] with frames[i]: exactly what n calls of process_flanger
// give. The LFO and the delays' interpolation weights of a run are worked out together, ahead of
// its reads.
void process_flanger_run(FlangerState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out,
                         std::size_t n) noexcept;

}  // namespace kestrune::effects::flanger
