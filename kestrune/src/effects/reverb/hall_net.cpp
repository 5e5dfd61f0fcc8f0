// Real-time rules: only `hall_net_new` allocates.
#include "kestrune/src/effects/reverb/hall_net.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::effects::reverb {

namespace {

// Lengths are in samples at kHallReferenceRate. hall_net_new scales them to the running rate and
// then moves each line length up to a prime, so the lines stay prime at other rates too. Index k
// means the same line here, in kLfoHz and in the lane arrays of the net.
constexpr float kLineLengths[kHallLines] = {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
constexpr float kLfoHz[kHallLines] = {0.31f, 0.37f, 0.43f, 0.53f, 0.59f, 0.67f, 0.71f, 0.79f};
constexpr float kDiffuserLengthsL[kHallDiffusers] = {210, 159, 562, 410};
constexpr float kDiffuserLengthsR[kHallDiffusers] = {233, 173, 541, 389};
constexpr float kDiffuserGain = 0.6f;

bool is_prime(std::size_t n) noexcept {
    if (n < 2) return false;
    if (n % 2 == 0) return n == 2;
    // Even numbers are settled above, so odd divisors up to the square root are enough: 1201 is
    // tried with 3 to 33, since 35 * 35 = 1225 is past it.
    for (std::size_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

using Vec8 = float __attribute__((vector_size(32)));
using Mask8 = std::int32_t __attribute__((vector_size(32)));

inline void load(Vec8& v, const float* p) noexcept { std::memcpy(&v, p, sizeof v); }
inline void store(float* p, const Vec8& v) noexcept { std::memcpy(p, &v, sizeof v); }

// flush_normal on every lane, in place.
inline void flush_lanes(Vec8& v) noexcept {
    // Without the sign bit, float bit patterns order like magnitudes, so two integer comparisons
    // find the normal numbers. A true comparison is all ones and keeps the lane; subnormals,
    // infinities and NaN become +0.
    const Mask8 bits = reinterpret_cast<Mask8>(v) & 0x7fffffff;
    v = reinterpret_cast<Vec8>(reinterpret_cast<Mask8>(v) & ((bits >= 0x00800000) & (bits < 0x7f800000)));
}

// The Sylvester-Hadamard transform in natural order, scaled by 1 / sqrt(8): three butterfly
// stages (x + y, x - y with x - y taken as x + (-y), which is the same IEEE operation).
inline void hadamard8(Vec8& v) noexcept {
    // The stages combine lanes one, two and four apart. Each shuffle copies both partners into
    // both lanes, and the sign vector turns the second copy into the difference.
    const Vec8 a1 = __builtin_shufflevector(v, v, 0, 0, 2, 2, 4, 4, 6, 6);
    const Vec8 b1 = __builtin_shufflevector(v, v, 1, 1, 3, 3, 5, 5, 7, 7);
    v = a1 + b1 * Vec8{1, -1, 1, -1, 1, -1, 1, -1};
    const Vec8 a2 = __builtin_shufflevector(v, v, 0, 1, 0, 1, 4, 5, 4, 5);
    const Vec8 b2 = __builtin_shufflevector(v, v, 2, 3, 2, 3, 6, 7, 6, 7);
    v = a2 + b2 * Vec8{1, 1, -1, -1, 1, 1, -1, -1};
    const Vec8 a3 = __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
    const Vec8 b3 = __builtin_shufflevector(v, v, 4, 5, 6, 7, 4, 5, 6, 7);
    v = a3 + b3 * Vec8{1, 1, 1, 1, -1, -1, -1, -1};
    // This scale makes the transform keep energy: a lone 1 in lane 0 becomes about 0.354 in all
    // eight lanes, whose squares add up to 1. The loop's decay is then left to the line gains and
    // the damping.
    v *= 1.0f / std::sqrt(8.0f);
}

// Rotates the eight oscillators (rotation_osc_step on each).
inline void rotate(HallLfos& o) noexcept {
    Vec8 s, c, ss, cs;
    load(s, o.s.data());
    load(c, o.c.data());
    load(ss, o.sin_step.data());
    load(cs, o.cos_step.data());
    // Both results use the s and c loaded above; reading o.s again after this store would mix old
    // and new phases.
    store(o.s.data(), c * ss + s * cs);
    store(o.c.data(), c * cs - s * ss);
    // Rounding lets the radius of each (s, c) pair drift from 1, so it is pulled back at
    // intervals. A zero or non-finite length is left alone, as dividing by it would spread NaN.
    if (++o.counter >= kOscRenormSteps) {
        o.counter = 0;
        for (std::size_t k = 0; k < kHallLines; ++k) {
            const float len = std::sqrt(o.s[k] * o.s[k] + o.c[k] * o.c[k]);
            if (len > 0.0f && std::isfinite(len)) {
                o.s[k] /= len;
                o.c[k] /= len;
            }
        }
    }
}

// The four samples of ages i - 1 .. i + 2 of a line of at least 4 samples, 1 <= i <= n - 3.
inline void taps4(const delay::DelayLine& line, std::size_t i, float (&p)[4]) noexcept {
    const std::size_t n = line.buffer.size();
    // write_pos is the next slot to fill, so age 0 lies just before it. With n = 10, write_pos = 2
    // and i = 3, j is 9, and the four reads take slots 9, 8, 7 and 6.
    std::size_t j = line.write_pos + n - i;  // age i - 1
    if (j >= n) j -= n;
    const float* b = line.buffer.data();
    p[0] = b[j];
    p[1] = b[j >= 1 ? j - 1 : j + n - 1];
    p[2] = b[j >= 2 ? j - 2 : j + n - 2];
    p[3] = b[j >= 3 ? j - 3 : j + n - 3];
}

}  // namespace

std::size_t next_prime(std::size_t n) noexcept {
    while (!is_prime(n)) ++n;
    return n;
}

HallNet hall_net_new(float rate) {
    HallNet net;
    // Room for the modulation peak, rounded up: at 44100 Hz the depth is 11.025 samples and the
    // headroom 12. The test below keeps a zero, negative or NaN value out of the integer
    // conversion.
    const float headroom = std::ceil(kHallDepthS * rate);
    const std::size_t extra = headroom > 0.0f ? static_cast<std::size_t>(headroom) : 0;
    constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
    for (std::size_t k = 0; k < kHallLines; ++k) {
        net.delays[k] = next_prime(delay::scale_length(kLineLengths[k], kHallReferenceRate, rate));
        net.lines[k] = delay::DelayLine(net.delays[k] + extra + 4);
        // The start phases are 45 degrees apart, a full circle over the eight lines, so the lines
        // do not stretch and shrink together.
        const RotationOsc osc = rotation_osc_new(static_cast<float>(k) * 45.0f * kDegToRad, kLfoHz[k], rate);
        net.lfos.s[k] = osc.s;
        net.lfos.c[k] = osc.c;
        net.lfos.sin_step[k] = osc.sin_step;
        net.lfos.cos_step[k] = osc.cos_step;
        net.lane_delay[k] = static_cast<float>(net.delays[k]);
        // The cubic read reaches two ages past its whole part, so n - 3 is the last whole age that
        // stays in the line. A delay of 1201 at 44100 Hz gets 1217 samples and a limit of 1214,
        // while the modulated age peaks near 1211.
        net.read_limit[k] = static_cast<float>(net.lines[k].size() - 3);
    }
    for (std::size_t k = 0; k < kHallDiffusers; ++k) {
        net.diffusers_l[k] =
            allpass_new(delay::scale_length(kDiffuserLengthsL[k], kHallReferenceRate, rate), kDiffuserGain);
        net.diffusers_r[k] =
            allpass_new(delay::scale_length(kDiffuserLengthsR[k], kHallReferenceRate, rate), kDiffuserGain);
    }
    net.depth = kHallDepthS * rate;
    return net;
}

void hall_net_reset(HallNet& net) noexcept {
    for (delay::DelayLine& line : net.lines) delay::delay_clear(line);
    for (Allpass& a : net.diffusers_l) delay::delay_clear(a.line);
    for (Allpass& a : net.diffusers_r) delay::delay_clear(a.line);
    // The damping memory is part of the feedback loop; left as it was, it would feed the old tail
    // into the cleared lines.
    net.lp.fill(0.0f);
}

void hall_net_set_coefs(HallNet& net) noexcept {
    for (std::size_t k = 0; k < kHallLines; ++k) {
        // The tick reads only these copies, so a change to coefs has no effect until this runs.
        // net.gain is read directly and needs no copy.
        net.lane_gain[k] = net.coefs[k].gain;
        net.lane_mix[k] = net.coefs[k].mix;
        net.lane_damp[k] = net.coefs[k].damp;
    }
}

// The eight lines run as the lanes of one vector: delay_read's clamp, split and cubic weights
// (same operations, same order), the damping and the mixing matrix; only the sample reads and
// the pushes go line by line.
QUORLE_SIMD_BODY StereoSample hall_net_tick_body(HallNet& net, float a, float b) noexcept {
    float dl = a;
    float dr = b;
    for (std::size_t k = 0; k < kHallDiffusers; ++k) {
        dl = allpass_tick(net.diffusers_l[k], dl);
        dr = allpass_tick(net.diffusers_r[k], dr);
    }

    rotate(net.lfos);
    Vec8 s, limit, lp, damp, mix, gain;
    load(s, net.lfos.s.data());
    load(limit, net.read_limit.data());
    load(lp, net.lp.data());
    Vec8 d;
    load(d, net.lane_delay.data());
    load(damp, net.lane_damp.data());
    load(mix, net.lane_mix.data());
    load(gain, net.lane_gain.data());
    // Minus 1 because ages count from 0 and the read comes before this sample's push: a delay of
    // 1201 is age 1200.
    d = d + net.depth * s - 1.0f;
    d = d >= 1.0f ? d : 1.0f;  // NaN reads as 1
    // The clamps must come before the integer conversion: they keep the ages whole - 1 to whole +
    // 2 inside the line.
    d = d > limit ? limit : d;
    const auto whole = __builtin_convertvector(d, Mask8);
    const Vec8 x = d - __builtin_convertvector(whole, Vec8);
    Vec8 p0, p1, p2, p3;
    for (std::size_t k = 0; k < kHallLines; ++k) {
        float p[4];
        taps4(net.lines[k], static_cast<std::size_t>(whole[k]), p);
        p0[k] = p[0];
        p1[k] = p[1];
        p2[k] = p[2];
        p3[k] = p[3];
    }
    // Cubic Lagrange weights for ages -1, 0, 1 and 2 around the whole part. They sum to 1: x = 0
    // gives 0, 1, 0, 0 and x = 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625.
    const Vec8 w0 = -x * (x - 1.0f) * (x - 2.0f) / 6.0f;
    const Vec8 w1 = (x + 1.0f) * (x - 1.0f) * (x - 2.0f) / 2.0f;
    const Vec8 w2 = -(x + 1.0f) * x * (x - 2.0f) / 2.0f;
    const Vec8 w3 = (x + 1.0f) * x * (x - 1.0f) / 6.0f;
    const Vec8 r = w0 * p0 + w1 * p1 + w2 * p2 + w3 * p3;

    lp = (1.0f - damp) * r + damp * lp;
    flush_lanes(lp);
    store(net.lp.data(), lp);
    // mix lets part of the undamped read past the low-pass, and gain sets the loss of one pass
    // through the line.
    Vec8 h = ((1.0f - mix) * lp + mix * r) * gain;
    hadamard8(h);
    const float hl = 0.5f * dl;
    const float hr = 0.5f * dr;
    Vec8 push = Vec8{hl, hl, hl, hl, hr, hr, hr, hr} + h;
    flush_lanes(push);
    for (std::size_t k = 0; k < kHallLines; ++k) delay::delay_push(net.lines[k], push[k]);
    // h was taken before the input was added, so the output holds only what has already been
    // through a line. Lanes 1 and 2 are differently signed sums of all eight lines.
    return {h[1] * net.gain, h[2] * net.gain};
}

QUORLE_AVX2 static StereoSample hall_net_tick_avx2(HallNet& net, float a, float b) noexcept {
    return hall_net_tick_body(net, a, b);
}

StereoSample hall_net_tick(HallNet& net, float a, float b) noexcept {
    if (synthesis::quorle::simd_wide()) return hall_net_tick_avx2(net, a, b);
    return hall_net_tick_body(net, a, b);
}

QUORLE_SIMD_BODY void hall_net_run_body(HallNet& net, const float* a, const float* b, float* out_l, float* out_r,
                                        std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        // Calls the body directly, since hall_net_tick would repeat the instruction set test for
        // each sample. Each input pair is read before its outputs are written.
        const StereoSample o = hall_net_tick_body(net, a[i], b[i]);
        out_l[i] = o.l;
        out_r[i] = o.r;
    }
}

QUORLE_AVX2 static void hall_net_run_avx2(HallNet& net, const float* a, const float* b, float* out_l, float* out_r,
                                          std::size_t n) noexcept {
    hall_net_run_body(net, a, b, out_l, out_r, n);
}

void hall_net_run(HallNet& net, const float* a, const float* b, float* out_l, float* out_r, std::size_t n) noexcept {
    if (synthesis::quorle::simd_wide()) return hall_net_run_avx2(net, a, b, out_l, out_r, n);
    hall_net_run_body(net, a, b, out_l, out_r, n);
}

}  // namespace kestrune::effects::reverb
