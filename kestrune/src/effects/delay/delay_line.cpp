// Real-time rules: apart from `alloc_reverb_lines` (construction), nothing here allocates,
// locks or throws.
#include "kestrune/src/effects/delay/delay_line.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::delay {

// Needs n of at least 4: n - 3 is unsigned, so a shorter line would wrap or leave no room for four
// neighbours. Callers test this first.
ReadPoint read_point(std::size_t n, float d) noexcept {
    const auto m = static_cast<float>(static_cast<std::int64_t>(n - 3));
    float dd = d >= 1.0f ? d : 1.0f;  // NaN reads as 1
    // Holding the age to n - 3 keeps the furthest neighbour, i + 2, within the oldest age, n - 1.
    if (dd > m) dd = m;
    const auto whole = static_cast<std::int64_t>(dd);
    const float x = dd - static_cast<float>(whole);
    // The four weights side by side, each formed with the same operations in the same order as
    // in delay_read: w_k = (a_k b_k) c_k / e_k.
    const Lanes xs = splat(x);
    const Lanes xp1 = xs + 1.0f;
    const Lanes xm1 = xs - 1.0f;
    const Lanes xm2 = xs - 2.0f;
    const Lanes fa = Lanes{-x, xp1[0], -xp1[0], xp1[0]};
    const Lanes fb = __builtin_shufflevector(xm1, xs, 0, 1, 4, 5);   // x - 1, x - 1, x, x
    const Lanes fc = __builtin_shufflevector(xm2, xm1, 0, 1, 2, 4);  // x - 2 (three times), x - 1
    ReadPoint point;
    // The delay is kept as requested, before clamping, because update_read_point compares it with
    // the next request; a clamped value would force a recompute on each call with an out-of-range
    // delay.
    point.d = d;
    point.n = n;
    point.i = static_cast<std::size_t>(whole);
    // For x = 0.25 the weights are about -0.055, 0.820, 0.273 and -0.039, which sum to 1, so a
    // constant signal keeps its level.
    point.w = fa * fb * fc / Lanes{6.0f, 2.0f, 2.0f, 6.0f};
    return point;
}

std::pair<float, float> delay_read_pair(const DelayLine& a, const DelayLine& b, float d) noexcept {
    const std::size_t n = a.buffer.size();
    // Short lines need delay_read's tap path, and lines with different write positions cannot
    // share one index.
    if (n < 4 || b.buffer.size() != n || b.write_pos != a.write_pos) return {delay_read(a, d), delay_read(b, d)};
    return delay_read_pair_at(a, b, read_point(n, d));
}

void delay_clear(DelayLine& line) noexcept {
    std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
    line.write_pos = 0;
    line.wrapped = false;
}

void delay_clear_written(DelayLine& line) noexcept {
    // After exactly n pushes write_pos is 0 again, so without the wrapped flag a full line would
    // be taken for an empty one and keep its old samples.
    const std::size_t extent = line.wrapped ? line.buffer.size() : line.write_pos;
    std::fill_n(line.buffer.begin(), extent, 0.0f);
    line.write_pos = 0;
    line.wrapped = false;
}

std::size_t round_to_size(float samples) noexcept {
    const float r = std::round(samples);  // halves away from zero
    // Written as a negation so that NaN also gives 0.
    if (!(r > 0.0f)) return 0;
    constexpr float kMax = static_cast<float>(std::numeric_limits<std::size_t>::max());
    // With a 64-bit size, kMax rounds up to 2^64, which is itself out of range, so equality must
    // saturate too.
    if (r >= kMax) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(r);
}

std::size_t scale_length(float length, float reference_rate, float rate) noexcept {
    const std::size_t n = round_to_size(length * rate / reference_rate);
    // The minimum of 2 makes an unmodulated diffuser_tick read land on age 1, the lowest
    // delay_read accepts.
    return n < 3 ? 2 : n;
}

TankHalf alloc_reverb_lines(const std::uint32_t (&lengths_29761)[4], float rate, std::size_t extra) {
    std::size_t l[4];
    for (int k = 0; k < 4; ++k) l[k] = scale_length(static_cast<float>(lengths_29761[k]), kTankReferenceRate, rate);
    TankHalf half;
    // The spare samples keep a modulation of `extra` clear of delay_read's upper clamp: age l[0] +
    // extra - 1 against a limit of l[0] + extra + 1.
    half.mod_line = DelayLine(l[0] + extra + 4);
    half.mod_delay = l[0];
    half.mod_gain = -0.7f;
    half.line1 = DelayLine(l[1] + 4);
    half.delay1 = l[1];
    half.ap_line = DelayLine(l[2] + 4);
    half.ap_delay = l[2];
    half.ap_gain = 0.5f;
    half.line2 = DelayLine(l[3] + 4);
    half.delay2 = l[3];
    half.damp_state = 0.0f;
    half.output = 0.0f;
    return half;
}

namespace {

// The sample `d` back, read before this sample's push.
inline float back(const DelayLine& line, std::size_t d) noexcept {
    const std::size_t n = line.buffer.size();
    // Expects d of at least 1; 0 would wrap and be held to the oldest sample.
    return delay_tap(line, (d < n ? d : n) - 1);
}

}  // namespace

// The input passes through both plain delays in turn, so half.output carries earlier input, not x
// itself.
void diffuser_tick(TankHalf& half, float x, float mod, const DecayParams& params) noexcept {
    // Modulated all-pass.
    const float c = delay_read(half.mod_line, mod + static_cast<float>(half.mod_delay) - 1.0f);
    const float q = x + half.mod_gain * c;
    delay_push(half.mod_line, flush_normal(q));
    // With gain -0.7, x = 0 and c = 1, q is -0.7 and o is 1 - 0.49 = 0.51.
    const float o = c - half.mod_gain * q;

    // First plain delay, then damping.
    const float y1 = back(half.line1, half.delay1);
    delay_push(half.line1, flush_normal(o));
    const float s = (1.0f - params.damp) * y1 + params.damp * half.damp_state;
    half.damp_state = flush_normal(s);
    // A mix of 1 bypasses the damping, though damp_state still follows y1.
    const float u = ((1.0f - params.mix) * half.damp_state + params.mix * y1) * params.gain;

    // Second all-pass.
    const float y2 = back(half.ap_line, half.ap_delay);
    const float q2 = u + half.ap_gain * y2;
    delay_push(half.ap_line, flush_normal(q2));
    const float o2 = y2 - half.ap_gain * q2;

    // Second plain delay.
    const float y3 = back(half.line2, half.delay2);
    delay_push(half.line2, flush_normal(o2));
    half.output = y3;
}

std::pair<float, float> cut_coeffs(float low_cut_hz, float high_cut_hz, float rate) noexcept {
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    const float top = 0.45f * rate;
    float low_coef = 0.0f;
    if (!(low_cut_hz <= 20.0f)) {
        const float f = clamp_safe(low_cut_hz, 10.0f, top);
        // expm1 keeps precision when f is small against the rate, where 1 - exp would cancel. 1000
        // Hz at 48000 Hz gives about 0.123.
        low_coef = -std::expm1(-kTwoPi * f / rate);
    }
    float high_coef = 1.0f;
    if (!(high_cut_hz >= 20000.0f)) {
        const float f = clamp_safe(high_cut_hz, 10.0f, top);
        high_coef = -std::expm1(-kTwoPi * f / rate);
    }
    // The high cut comes first, the reverse of the parameter order; process_delay unpacks it that
    // way.
    return {high_coef, low_coef};
}

}  // namespace kestrune::effects::delay
