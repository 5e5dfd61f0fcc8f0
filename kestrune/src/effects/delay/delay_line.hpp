// DelayLine: the ring buffer every time-based effect is built on, its readers, the Plate
// reverb's tank half and the one-pole loop-filter coefficients.
//
// Real-time rules: a line is allocated once, when it is made (`DelayLine(n)`,
// `alloc_reverb_lines`); push, tap, `delay_read`, `delay_clear`, `diffuser_tick` and
// `cut_coeffs` never allocate, lock or throw. Everything here is pure apart from the object
// passed in: no hidden state, so the editor's displays may call these functions on their own
// objects from the GUI thread.
//
// Ages: the sample pushed last has age 0, the oldest (at `write_pos`) age n - 1. A user that
// reads before it pushes the current sample and wants a delay of D samples reads age D - 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrune::effects::delay {

struct DelayLine {
    std::vector<float> buffer;  // n samples; the length never changes after construction
    std::size_t write_pos = 0;  // index of the next write, 0..n-1

    DelayLine() : DelayLine(1) {}
    // n zero samples (a length of 0 is taken as 1 so that every read has a sample).
    explicit DelayLine(std::size_t n) : buffer(n > 0 ? n : 1, 0.0f) {}

    [[nodiscard]] std::size_t size() const noexcept { return buffer.size(); }
};

// Stores x at the write position and advances it, wrapping at the length.
inline void delay_push(DelayLine& line, float x) noexcept {
    line.buffer[line.write_pos] = x;
    if (++line.write_pos == line.buffer.size()) line.write_pos = 0;
}

// The sample of age min(age, n - 1); integer read, no interpolation.
[[nodiscard]] inline float delay_tap(const DelayLine& line, std::size_t age) noexcept {
    const std::size_t n = line.buffer.size();
    if (age > n - 1) age = n - 1;
    std::size_t idx = line.write_pos + (n - 1 - age);
    if (idx >= n) idx -= n;
    return line.buffer[idx];
}

// The signal at fractional age d with four-point cubic Lagrange interpolation; d is held to
// [1, n - 3] (to 1 when n < 4; NaN reads as 1). A whole d returns exactly tap(d).
[[nodiscard]] float delay_read(const DelayLine& line, float d) noexcept;

// delay_read of two lines at the same d, as {a, b}. Lines of the same length and write position
// (a stereo pair pushed together) share the index and the weights.
[[nodiscard]] std::pair<float, float> delay_read_pair(const DelayLine& a, const DelayLine& b, float d) noexcept;

// Every sample 0 and the write position 0; keeps the length, allocates nothing.
void delay_clear(DelayLine& line) noexcept;

// Clears `count` samples starting at buffer index `from` (wrapping), for clearing a long line
// piecewise over several calls. Allocates nothing.
void delay_clear_range(DelayLine& line, std::size_t from, std::size_t count) noexcept;

// A length given at `reference_rate` scaled to `rate`: rounded to nearest in single precision
// (halves away from zero), saturated to an unsigned size (negative gives 0), and any result
// below 3 becomes 2.
[[nodiscard]] std::size_t scale_length(float length, float reference_rate, float rate) noexcept;

// Rounds a sample count to nearest (halves away from zero) in single precision and converts it
// saturating to an unsigned size; negative and NaN give 0. No minimum is applied.
[[nodiscard]] std::size_t round_to_size(float samples) noexcept;

// Decay parameters of one tank half: the loop gain, the blend between damped and undamped
// signal (0 = fully damped), and the damping low-pass pole.
struct DecayParams {
    float gain = 0.0f;
    float mix = 0.0f;
    float damp = 0.0f;
};

// One half of the Plate reverb's figure-of-eight tank: a modulated all-pass, a plain delay,
// a damping low-pass, a second all-pass and a second plain delay.
struct TankHalf {
    DelayLine mod_line;           // L0 + extra + 4 samples
    std::size_t mod_delay = 0;    // L0, nominal delay of the modulated all-pass (samples)
    float mod_gain = -0.7f;
    DelayLine line1;              // L1 + 4 samples
    std::size_t delay1 = 0;       // L1
    DelayLine ap_line;            // L2 + 4 samples
    std::size_t ap_delay = 0;     // L2
    float ap_gain = 0.5f;         // the reverb replaces it with its decay-dependent value
    DelayLine line2;              // L3 + 4 samples
    std::size_t delay2 = 0;       // L3
    float damp_state = 0.0f;
    float output = 0.0f;          // last value read from line2
};

inline constexpr float kTankReferenceRate = 29761.0f;  // Hz, the rate the tank lengths are given at

// Builds a tank half with zeroed lines from four lengths given at 29,761 Hz; `extra` samples
// of headroom on the modulated line for its excursion.
[[nodiscard]] TankHalf alloc_reverb_lines(const std::uint32_t (&lengths_29761)[4], float rate,
                                          std::size_t extra);

// Advances a tank half by one sample with input x and all-pass modulation `mod` (samples);
// the result is in half.output. Every read of a line happens before that line's push.
void diffuser_tick(TankHalf& half, float x, float mod, const DecayParams& params) noexcept;

// One-pole coefficients of a feedback loop's cuts: (high-cut coefficient, low-cut coefficient),
// in that order. A low cut at or below 20 Hz gives 0 (no cut), a high cut at or above
// 20,000 Hz gives 1 (no cut); otherwise 1 - exp(-2 pi f / rate) with f held to
// [10, 0.45 rate] (to 0.45 rate alone when that range is empty).
[[nodiscard]] std::pair<float, float> cut_coeffs(float low_cut_hz, float high_cut_hz,
                                                 float rate) noexcept;

}  // namespace kestrune::effects::delay
