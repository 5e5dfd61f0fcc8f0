// The Chorus effect: one to four modulated taps per sample read from a short delay line per
// channel, panned with equal power, with a sine/triangle LFO offset from voice to voice, a
// random drift of the base delay, a one-pole tone filter on the wet signal and a dry/wet mix.
// Voice-count changes crossfade over 10 ms, shape changes morph over 20 ms, and the input
// fades in over 10 ms after a reset.
//
// Real-time rules: `chorus_state_new` allocates both lines; `process_chorus`,
// `process_chorus_run`, `chorus_reset` and `chorus_voice_sum` never allocate, lock or throw. Audio thread only (plus construction
// and reset, which the host bridge serialises with processing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrune/src/effects/chorus/chorus_drift.hpp"
#include "kestrune/src/effects/chorus/voice_pan.hpp"
#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::chorus {

inline constexpr float kChorusMaxDelayS = 0.045f;  // line length, before 4 samples of headroom
inline constexpr float kToneBypassHz = 20000.0f;   // at or above: no tone filter

struct ChorusState {
    delay::DelayLine line_left;  // floor(0.045 rate) + 4 samples (at least 2)
    delay::DelayLine line_right;
    double lfo_phase = 0.0;  // turns, 0..1
    float tone_left = 0.0f;
    float tone_right = 0.0f;
    float tone_cutoff_seen = kToneBypassHz;               // Hz; key of tone_coeff
    float tone_rate_seen = 0.0f;                          // Hz; key of tone_coeff
    ChorusDrift drift_a = chorus_drift_new(kDriftSeedA);  // even voices
    ChorusDrift drift_b = chorus_drift_new(kDriftSeedB);  // odd voices
    VoicePans pans{};
    std::uint8_t pan_voices = 0;  // key of pans; 0 = none
    float pan_spread = -1.0f;     // key of pans
    float tone_coeff = 1.0f;
    std::uint32_t drift_interval = 1;  // samples between drift targets
    float drift_coeff = 0.0f;
    float voice_fade = 1.0f;   // voice-count crossfade progress; 1 = none running
    float shape_morph = 0.0f;  // 0 sine .. 1 triangle
    float input_ramp = 0.0f;   // gain of the input written into the lines
    float fade_step_10ms = 0.0f;
    float fade_step_20ms = 0.0f;
    bool tone_active = false;
    std::uint8_t voices = 0;           // 0 = not yet set
    std::uint8_t previous_voices = 0;  // the count being faded out
    float sample_rate = 0.0f;          // Hz
};

[[nodiscard]] ChorusState chorus_state_new(float sample_rate);

// Clears the lines and every memory and cache the chain's reset covers; keeps the line lengths,
// `tone_coeff`, `pans`, `previous_voices` and the rate-derived constants.
void chorus_reset(ChorusState& s) noexcept;

// The summed voices for this sample (delays in samples, phases in turns).
[[nodiscard]] StereoSample chorus_voice_sum(const ChorusState& s, std::uint8_t voices, const VoicePans& pans,
                                            float base, float offset_a, float offset_b, float morph, float lfo_phase,
                                            float phase_offset, float depth) noexcept;

// One stereo sample through the Chorus; returns dry + (wet - dry) x the frame's chorus mix.
[[nodiscard]] StereoSample process_chorus(ChorusState& s, StereoSample in, const FxFrame& frame) noexcept;

// n consecutive samples, out[i] from in[i] with frames[i]: exactly what n calls of process_chorus
// give. The LFO and the delays' interpolation weights of a run are worked out together, ahead of
// its reads. `same_frame`: all n frames are equal, so once nothing fades or morphs the control
// state is taken once per run instead of once per sample.
void process_chorus_run(ChorusState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out, std::size_t n,
                        bool same_frame = false) noexcept;

}  // namespace kestrune::effects::chorus
