// The Delay effect: a stereo echo of up to `max_time` seconds with feedback, a one-pole
// low/high-cut pair inside the loop and four models (Digital, Ping-Pong, Tape, BBD) that
// crossfade when the model changes; the delay time glides at 0.5 s per second.
//
// Real-time rules: `delay_state_new` allocates every line; `process_delay` and `delay_reset`
// never allocate, lock or throw. Audio thread only (plus construction and reset, which the
// host bridge serialises with processing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrune/src/effects/delay/bbd_voice.hpp"
#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::delay {

inline constexpr float kDelayMaxTime = 2.5f;        // s, what the chain builds for
inline constexpr float kWowFlutterMaxS = 0.00165f;  // largest wow + flutter offset, 0.0015 + 0.00015 s

struct DelayState {
    DelayLine line_l;  // main lines (Digital, Ping-Pong, Tape)
    DelayLine line_r;
    BbdVoice bbd_l;
    BbdVoice bbd_r;
    float loop_state[4] = {};    // left high-cut, left low-cut, right high-cut, right low-cut
    float last_low_cut = 0.0f;   // Hz; NaN when built
    float last_high_cut = 0.0f;  // Hz; NaN when built
    float high_coef = 1.0f;      // no high cut
    float low_coef = 0.0f;       // no low cut
    float rate = 0.0f;           // Hz
    float max_time = 0.0f;       // s
    float time = 0.3f;           // current (gliding) delay time, s
    float tape_mix = 0.0f;
    float pingpong_mix = 0.0f;
    float bbd_mix = 0.0f;
    float wow_phase = 0.0f;      // turns
    float flutter_phase = 0.0f;  // turns
    bool main_active = true;
    bool bbd_active = true;
    bool first_sample = true;
    std::uint8_t last_plain_type = 0;  // last DelayType that was not Bbd
    ReadPoint main_point;              // read point of the main lines while both read one delay

    // Derived from the rate when built.
    float glide_step = 0.0f;     // 0.5 / rate: s of time change per sample
    float bbd_step = 0.0f;       // 1 / (0.02 rate)
    float tape_step = 0.0f;      // 1 / (0.2 rate)
    float pingpong_step = 0.0f;  // 1 / (0.01 rate)
};

// A Delay for `sample_rate`, every line allocated and zeroed for `max_time` seconds.
[[nodiscard]] DelayState delay_state_new(float sample_rate, float max_time = kDelayMaxTime);

// What the chain clears when the Delay slot starts: the main and BBD lines, loop and filter
// memories, the wow and flutter phases and the state flags. Keeps the time, the model weights,
// the cut coefficients and the voices' cached coefficients. The lines of each path are cleared
// by the first sample that uses that path (cleared before they are read), so a start clears
// only the lines in use.
void delay_reset(DelayState& s) noexcept;

// One stereo sample through the Delay; returns dry + (wet - dry) x the frame's delay mix.
[[nodiscard]] StereoSample process_delay(DelayState& s, StereoSample in, const FxFrame& frame) noexcept;

// process_delay over n consecutive samples: out[i] from in[i] with frames[i], exactly what
// sample-by-sample calls give. Once a plain model (Digital, Ping-Pong) has settled (time at its
// target, weights at theirs, loop coefficients current), the samples that follow with the same
// delay values run only the signal path. `same_frame`: all n frames are equal (nothing to compare).
void process_delay_run(DelayState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out, std::size_t n,
                       bool same_frame = false) noexcept;

}  // namespace kestrune::effects::delay
