// BbdVoice: one channel of the bucket-brigade delay model: an emulated clock that drops with
// the delay time, input and output low-passes tied to it, clock noise and whine, a DC blocker
// and a saturating feedback loop with the Delay's own loop cuts.
//
// Real-time rules: `bbd_voice_new` allocates the line; `delay_voice` and `clear_voice` never
// allocate, lock or throw. Audio thread only (plus construction and reset).
#pragma once

#include <cstdint>
#include <utility>

#include "kestrune/src/effects/delay/delay_line.hpp"

namespace kestrune::effects::delay {

inline constexpr std::uint32_t kBbdNoiseSeedLeft = 0x1234ABCDu;
inline constexpr std::uint32_t kBbdNoiseSeedRight = 0x9E3779B9u;

struct BbdVoice {
    DelayLine line;        // ceil(max_time x rate) + 4 samples
    float loop_hc = 0.0f;  // loop high-cut memory
    float loop_lc = 0.0f;  // loop low-cut memory
    float dc_in = 0.0f;
    float dc_out = 0.0f;
    float coef[4] = {};     // one-poles at 1.0, 0.85, 0.7 and 1.2 x the filter frequency
    float rate = 0.0f;      // Hz
    float max_time = 0.0f;  // s
    float in_lp = 0.0f;
    float out_lp1 = 0.0f;
    float out_lp2 = 0.0f;
    float fb_lp = 0.0f;
    float dc_coef = 0.0f;  // pole of the 38 Hz DC blocker
    std::uint32_t noise_state = kBbdNoiseSeedLeft;
    float clock_phase = 0.0f;  // turns
    float cached_time = 0.0f;  // s; NaN when built so that the first sample computes `coef`
    float clock_freq = 0.0f;   // Hz
    ReadPoint read_point;      // where the line is read while the time holds still
};

// A voice for `rate` and a maximum delay of `max_time` seconds, its line zeroed.
[[nodiscard]] BbdVoice bbd_voice_new(float rate, float max_time, std::uint32_t noise_seed);

// Advances the voice by one sample with input x, delay time t (s), feedback fb and the loop's
// cut coefficients; returns the voice's output. The clock whine's sine and the saturation's tanh
// are the vector forms of turn_sine.hpp and lane_tanh.hpp.
float delay_voice(BbdVoice& voice, float x, float t, float fb, float high_coef, float low_coef) noexcept;

// delay_voice of two voices at once (`a` with input x_a, `b` with x_b), the same time, feedback
// and cuts; returns {a's output, b's output}, each exactly what delay_voice gives that voice.
std::pair<float, float> delay_voice_pair(BbdVoice& a, BbdVoice& b, float x_a, float x_b, float t, float fb,
                                         float high_coef, float low_coef) noexcept;

// Clears the line and every signal memory; keeps the cached coefficients, the clock frequency,
// the noise state and the DC-blocker pole.
void clear_voice(BbdVoice& voice) noexcept;

}  // namespace kestrune::effects::delay
