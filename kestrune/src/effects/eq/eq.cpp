#include "kestrune/src/effects/eq/eq.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::effects::eq {

namespace {

constexpr double kEqTinyState = 1e-30;

bool same_band(const EqBand& a, const EqBand& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case EqBandKind::LowCut:
        case EqBandKind::HighCut:
            return a.freq == b.freq;
        case EqBandKind::LowShelf:
        case EqBandKind::HighShelf:
            return a.freq == b.freq && a.gain_db == b.gain_db;
        case EqBandKind::Peak:
            return a.freq == b.freq && a.gain_db == b.gain_db && a.q == b.q;
        case EqBandKind::None:
            return true;
    }
    return true;
}

bool same_settings(const EqSettings& a, const EqSettings& b) noexcept {
    return a.low_cut == b.low_cut && a.low_freq == b.low_freq && a.low_gain == b.low_gain && a.mid_freq == b.mid_freq &&
           a.mid_gain == b.mid_gain && a.mid_q == b.mid_q && a.high_freq == b.high_freq && a.high_gain == b.high_gain &&
           a.high_cut == b.high_cut;
}

EqSettings frame_settings(const FxFrame& f) noexcept {
    return EqSettings{f.eq_low_cut, f.eq_low_freq,  f.eq_low_gain,  f.eq_mid_freq, f.eq_mid_gain,
                      f.eq_mid_q,   f.eq_high_freq, f.eq_high_gain, f.eq_high_cut};
}

using Pair = double __attribute__((vector_size(16)));  // (left, right)
using PairMask = std::int64_t __attribute__((vector_size(16)));

static_assert(offsetof(EqBandState, right_s1) == offsetof(EqBandState, left_s1) + sizeof(double));
static_assert(offsetof(EqBandState, right_s2) == offsetof(EqBandState, left_s2) + sizeof(double));

inline Pair splat(double v) noexcept { return Pair{v, v}; }

// All-ones in the lanes where v is finite: v - v is 0 there and NaN for an infinity or a NaN.
inline PairMask finite_lanes(Pair v) noexcept { return (v - v) == splat(0.0); }

inline Pair select(PairMask m, Pair a, Pair b) noexcept {
    return reinterpret_cast<Pair>((reinterpret_cast<PairMask>(a) & m) | (reinterpret_cast<PairMask>(b) & ~m));
}

// One band on both channels (their coefficients are equal). Per lane: a non-finite result
// clears the states and passes u through; states below 1e-30 in magnitude become 0.
inline Pair band_tick(EqBandState& slot, Pair u) noexcept {
    const BiquadCoeffs& c = slot.left;
    Pair s1, s2;
    std::memcpy(&s1, &slot.left_s1, sizeof s1);
    std::memcpy(&s2, &slot.left_s2, sizeof s2);
    const Pair y = splat(c.b0) * u + s1;
    const Pair n1 = splat(c.b1) * u - splat(c.a1) * y + s2;
    const Pair n2 = splat(c.b2) * u - splat(c.a2) * y;
    const PairMask finite = finite_lanes(y) & finite_lanes(n1) & finite_lanes(n2);
    const PairMask abs_bits = PairMask{0x7fffffffffffffff, 0x7fffffffffffffff};
    const Pair tiny = splat(kEqTinyState);
    const PairMask small = (reinterpret_cast<Pair>(reinterpret_cast<PairMask>(n1) & abs_bits) < tiny) &
                           (reinterpret_cast<Pair>(reinterpret_cast<PairMask>(n2) & abs_bits) < tiny);
    const PairMask keep = finite & ~small;
    s1 = reinterpret_cast<Pair>(reinterpret_cast<PairMask>(n1) & keep);
    s2 = reinterpret_cast<Pair>(reinterpret_cast<PairMask>(n2) & keep);
    std::memcpy(&slot.left_s1, &s1, sizeof s1);
    std::memcpy(&slot.left_s2, &s2, sizeof s2);
    return select(finite, y, u);
}

double clean_input(float v) noexcept {
    return std::isfinite(v) ? clamp_safe(static_cast<double>(v), -kEqInputLimit, kEqInputLimit) : 0.0;
}

}  // namespace

EqState eq_state_new(float sample_rate) noexcept {
    EqState s;
    s.sample_rate = sample_rate;
    s.fade_step = 1.0 / max_safe(kEqFadeTimeS * static_cast<double>(sample_rate), 1.0);
    return s;
}

void eq_reset(EqState& s) noexcept {
    s.settings_valid = false;
    s.settings = EqSettings{};
    s.bands.fill(EqBandState{});
}

namespace {

double eq_mix(const FxFrame& frame) noexcept {
    return std::isfinite(frame.eq_mix) ? clamp_safe(static_cast<double>(frame.eq_mix), 0.0, 1.0) : 0.0;
}

// Takes the frame's band settings, redesigning only the bands that changed.
void take_settings(EqState& s, const FxFrame& frame) noexcept {
    const EqSettings now = frame_settings(frame);
    if (s.settings_valid && same_settings(now, s.settings)) return;
    s.settings_valid = true;
    s.settings = now;
    const auto bands = eq_bands(now);
    for (std::size_t k = 0; k < kEqBandCount; ++k) {
        EqBandState& slot = s.bands[k];
        if (bands[k].kind == EqBandKind::None) {
            slot.fading_out = true;
            continue;
        }
        slot.fading_out = false;
        if (!same_band(bands[k], slot.key)) {
            slot.left = design_band(bands[k], s.sample_rate);
            slot.right = slot.left;
            slot.key = bands[k];
        }
    }
}

// One sample through the bands in series, each faded in or out; the settings are taken.
// Both channels run as the two lanes of a vector; the wider instruction set only saves register
// copies (no FMA, so both versions give the same results).
QUORLE_SIMD_BODY StereoSample eq_tick(EqState& s, StereoSample in, double mix) noexcept {
    const Pair dry = {clean_input(in.l), clean_input(in.r)};
    Pair u = dry;
    for (EqBandState& slot : s.bands) {
        if (slot.key.kind == EqBandKind::None) continue;
        if (slot.fading_out) {
            slot.fade = std::max(slot.fade - s.fade_step, 0.0);
            if (slot.fade <= 0.0) {
                slot = EqBandState{};
                continue;
            }
        } else {
            slot.fade = std::min(slot.fade + s.fade_step, 1.0);
        }
        const Pair y = band_tick(slot, u);
        u += (y - u) * slot.fade;
    }
    const Pair out = dry + (u - dry) * mix;
    return StereoSample{static_cast<float>(out[0]), static_cast<float>(out[1])};
}

QUORLE_SIMD_BODY StereoSample process_eq_body(EqState& s, StereoSample in, const FxFrame& frame) noexcept {
    const double mix = eq_mix(frame);
    take_settings(s, frame);
    return eq_tick(s, in, mix);
}

QUORLE_AVX2 StereoSample process_eq_avx2(EqState& s, StereoSample in, const FxFrame& frame) noexcept {
    return process_eq_body(s, in, frame);
}

// With no band holding a filter the effect passes its cleaned input: dry + (dry - dry) x mix is
// dry + 0 (a -0 comes out as +0, as there), and the clamp to +-100 is exact in single precision.
// Four lanes (two stereo samples) at a time.
using Quad = float __attribute__((vector_size(16)));
using QuadMask = std::int32_t __attribute__((vector_size(16)));

inline Quad pass_clean(Quad v) noexcept {
    constexpr float kLimit = 100.0f;
    static_assert(kEqInputLimit == kLimit);
    const Quad hi = {kLimit, kLimit, kLimit, kLimit};
    const Quad largest = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    Quad c = v > hi ? hi : v;  // a NaN stays NaN here and becomes 0 below
    c = c < -hi ? -hi : c;
    const Quad magnitude = reinterpret_cast<Quad>(reinterpret_cast<QuadMask>(v) & 0x7fffffff);
    return magnitude <= largest ? c + 0.0f : Quad{};  // false for NaN and infinities
}

void pass_clean_run(const StereoSample* in, StereoSample* out, std::size_t n) noexcept {
    static_assert(sizeof(StereoSample) == 2 * sizeof(float));
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        Quad v;
        std::memcpy(&v, in + i, sizeof v);
        v = pass_clean(v);
        std::memcpy(static_cast<void*>(out + i), &v, sizeof v);  // trivially copyable: two floats
    }
    if (i < n) {
        const Quad v = pass_clean(Quad{in[i].l, in[i].r, 0.0f, 0.0f});
        out[i] = StereoSample{v[0], v[1]};
    }
}

QUORLE_SIMD_BODY void eq_run_body(EqState& s, double mix, const StereoSample* in, StereoSample* out,
                                  std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) out[i] = eq_tick(s, in[i], mix);
}

QUORLE_AVX2 void eq_run_avx2(EqState& s, double mix, const StereoSample* in, StereoSample* out,
                             std::size_t n) noexcept {
    eq_run_body(s, mix, in, out, n);
}

}  // namespace

StereoSample process_eq(EqState& s, StereoSample in, const FxFrame& frame) noexcept {
    if (synthesis::quorle::simd_wide()) return process_eq_avx2(s, in, frame);
    return process_eq_body(s, in, frame);
}

void process_eq_run(EqState& s, const FxFrame& frame, const StereoSample* in, StereoSample* out,
                    std::size_t n) noexcept {
    const EqSettings now = frame_settings(frame);
    if (!same_settings(now, now)) {
        // A NaN setting never equals the taken one: every sample takes it again.
        for (std::size_t i = 0; i < n; ++i) out[i] = process_eq(s, in[i], frame);
        return;
    }
    // Only the first sample can find new settings; the others would find the same ones.
    const double mix = eq_mix(frame);
    take_settings(s, frame);
    const bool idle = std::all_of(s.bands.begin(), s.bands.end(),
                                  [](const EqBandState& slot) { return slot.key.kind == EqBandKind::None; });
    if (idle) {
        pass_clean_run(in, out, n);
        return;
    }
    if (synthesis::quorle::simd_wide()) return eq_run_avx2(s, mix, in, out, n);
    eq_run_body(s, mix, in, out, n);
}

}  // namespace kestrune::effects::eq
