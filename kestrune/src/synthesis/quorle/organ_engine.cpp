// Real time: `organ_tick`, the key entry points and `organ_reset` run on the audio thread and
// touch only the engine's fixed storage; the bank's pow calls run only when the controls
// change. Building an engine runs on the main thread.
#include "kestrune/src/synthesis/quorle/organ_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/synthesis/quorle/bus_pass.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::synthesis::quorle {
namespace {

constexpr float kMinRate = 8000.0f;  // Hz
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kOrganLevel = 0.028f;
constexpr float kSwellRangeDb = -40.0f;
constexpr float kPercNormalDrawbars = 0.60512f;  // about -4.36 dB on the upper manual
constexpr float kPercSoftFactor = 0.5012f;       // about -6 dB
constexpr float kPercFastLevel = 4.5f;
constexpr float kPercSlowLevel = 3.0f;
constexpr double kEnvelopeFloor = 1e-7;
constexpr float kFilterFloor = 1e-20f;
constexpr double kLn1000 = 6.907755278982137;  // 60 dB as a natural log
constexpr std::size_t kOneFootBus = 8;
constexpr std::size_t kFourFootBus = 3;
constexpr std::size_t kTwoThirdsBus = 4;
constexpr std::size_t kCompKeys = 10;

// Key compression in dB by the number of keys down (0..10 and more).
constexpr std::array<float, kCompKeys + 1> kCompDb = {0.0f,     0.0f,     -1.1598f, -2.0291f, -2.4987f, -2.9952f,
                                                      -3.5218f, -4.0823f, -4.6815f, -4.9975f, -4.9998f};

const std::array<float, kCompKeys + 1> kCompGain = [] {
    std::array<float, kCompKeys + 1> g{};
    for (std::size_t n = 0; n < g.size(); ++n) g[n] = std::pow(10.0f, kCompDb[n] / 20.0f);
    return g;
}();

// One step of a one-pole towards `target`; the new value is used at once.
inline float glide(float& value, float target, float coeff) noexcept {
    value += (target - value) * coeff;
    return value;
}

inline float flush_tiny(float x) noexcept { return std::fabs(x) < kFilterFloor ? 0.0f : x; }

// The members of the controls lie back to back from `perc_on` to `vintage`, so equal bytes
// over that span with no NaN among the floats mean equal controls.
constexpr std::size_t kControlBytes = offsetof(OrganControls, vintage) + sizeof(bool);
static_assert(kControlBytes == 6 * sizeof(bool) + (2 * kManualBuses + 2 + 2) * sizeof(float));

bool has_nan(const OrganControls& c) noexcept {
    bool nan = std::isnan(c.tuning) || std::isnan(c.swell);
    for (float v : c.upper) nan = nan || std::isnan(v);
    for (float v : c.lower) nan = nan || std::isnan(v);
    for (float v : c.pedal) nan = nan || std::isnan(v);
    return nan;
}

// Byte equality over the control span, in six 16-byte loads per side (the last one overlaps
// the fifth) instead of a library call per sample.
typedef std::uint64_t ControlWords __attribute__((vector_size(16)));
static_assert(kControlBytes > 5 * sizeof(ControlWords) && kControlBytes <= 6 * sizeof(ControlWords));

inline ControlWords control_words(const OrganControls& c, std::size_t offset) noexcept {
    ControlWords v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&c) + offset, sizeof v);
    return v;
}

inline bool same_bytes(const OrganControls& a, const OrganControls& b) noexcept {
    constexpr std::size_t kLast = kControlBytes - sizeof(ControlWords);
    ControlWords diff = control_words(a, kLast) ^ control_words(b, kLast);
    for (std::size_t o = 0; o < 5 * sizeof(ControlWords); o += sizeof(ControlWords)) {
        diff |= control_words(a, o) ^ control_words(b, o);
    }
    return (diff[0] | diff[1]) == 0;
}

// The same answer as `prev == c`, without the member-wise walk when nothing changed.
bool same_controls(const OrganEngine& e, const OrganControls& c) noexcept {
    if (!e.prev_controls) return false;
    if (!e.prev_has_nan && same_bytes(*e.prev_controls, c)) return true;
    return *e.prev_controls == c;
}

// Bitwise equality of two plain values: equal bits convert to equal gains, NaN included.
template <typename T>
bool same_bits(const T& a, const T& b) noexcept {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void apply_controls(OrganEngine& e, const OrganControls& c) noexcept {
    const std::optional<OrganControls>& prev = e.prev_controls;
    const float drawbar_before = e.perc_drawbar_target;
    const float level_before = e.perc_level_target;
    bool targets_changed = false;
    // The drawbar conversions call the power function: only when a drawbar or the percussion
    // switch changed (the swell moves far more often). Equal bits convert to equal gains.
    if (!prev || !same_bits(prev->upper, c.upper) || !same_bits(prev->lower, c.lower) ||
        !same_bits(prev->pedal, c.pedal) || prev->perc_on != c.perc_on) {
        const auto upper_before = e.upper_targets;
        const auto lower_before = e.lower_targets;
        const auto pedal_before = e.pedal_targets;
        for (std::size_t k = 0; k < kManualBuses; ++k) {
            e.upper_targets[k] = drawbar_gain(c.upper[k]);
            e.lower_targets[k] = drawbar_gain(c.lower[k]);
        }
        // The percussion takes over the 1' drawbar's contacts.
        if (c.perc_on) e.upper_targets[kOneFootBus] = 0.0f;
        for (std::size_t k = 0; k < e.pedal_targets.size(); ++k) e.pedal_targets[k] = drawbar_gain(c.pedal[k]);
        targets_changed = !same_bits(upper_before, e.upper_targets) || !same_bits(lower_before, e.lower_targets) ||
                          !same_bits(pedal_before, e.pedal_targets);
    }

    if (c.perc_on) {
        e.perc_drawbar_target = c.perc_soft ? 1.0f : kPercNormalDrawbars;
        e.perc_level_target = (c.perc_fast ? kPercFastLevel : kPercSlowLevel) * (c.perc_soft ? kPercSoftFactor : 1.0f);
    } else {
        e.perc_drawbar_target = 1.0f;
        e.perc_level_target = 0.0f;
    }

    if (!prev || !same_bits(prev->swell, c.swell)) {
        e.swell_gain =
            std::isnan(c.swell)
                ? 1.0f
                : std::pow(10.0f, ((1.0f - effects::clamp_safe(c.swell, 0.0f, 1.0f)) * kSwellRangeDb) / 20.0f);
    }

    // Gains that stood still on unchanged targets stay still.
    if (targets_changed || !same_bits(drawbar_before, e.perc_drawbar_target) ||
        !same_bits(level_before, e.perc_level_target)) {
        e.gains_settled = false;
    }
    const bool retune = !prev || prev->tuning != c.tuning;
    const bool revoice = !prev || prev->vintage != c.vintage;
    if (retune || revoice) {
        // The samples rendered ahead used the old wheels: take them back first.
        tonewheel_rewind(e.bank, e.wheel_count - e.wheel_pos);
        e.wheel_count = 0;
        e.wheel_pos = 0;
    }
    if (retune) set_tuning(e.bank, c.tuning);
    if (revoice) set_vintage(e.bank, vintage_settings(c.vintage));
    e.prev_controls = c;
    e.prev_has_nan = has_nan(c);
}

// Bus signals of one sample, read in place: bus k at p[k x stride].
struct BusView {
    const float* p;
    std::size_t stride;
    float operator[](std::size_t k) const noexcept { return p[k * stride]; }
};

const BusArray kSilentBuses{};

// A division at rest: its bus signals for the whole current wheel block, formed once per block
// and matrix version. Only the buses in `needed` are formed; the others keep whatever finite
// values they held.
const BusBlock& held_block(const OrganEngine& e, const Division& d, HeldBuses& held, std::uint32_t needed) noexcept {
    if (held.block_serial != e.wheel_serial || held.matrix_version != d.matrix_version ||
        (needed & ~held.formed_mask) != 0) {
        if (!held.taps_ready || held.taps_version != d.matrix_version) {
            bus_taps_build(d, held.taps);
            held.taps_version = d.matrix_version;
            held.taps_ready = true;
        }
        bus_pass_taps(held.taps, e.wheels, held.buses, needed);
        held.block_serial = e.wheel_serial;
        held.matrix_version = d.matrix_version;
        held.formed_mask = needed;
    }
    return held.buses;
}

// One division's bus signals for the current sample of the wheel block; `scratch` holds them
// while contacts move.
// Buses outside `needed` are read but only ever multiplied by a gain of 0: a bus signal is
// finite, so the product is a zero, and adding a zero to a sum that started at +0 changes
// nothing; they keep whatever finite values they held.
[[gnu::always_inline]] inline BusView division_buses(OrganEngine& e, const Division& d, HeldBuses& held,
                                                     BusArray& scratch, std::uint32_t needed) noexcept {
    if (!division_busy(d)) return BusView{kSilentBuses.data(), 1};
    if (d.active_count != 0) {
        tonewheel_cross_block(e.wheels);
        scratch = bus_pass_sample(d, e.wheels, e.wheel_pos);
        return BusView{scratch.data(), 1};
    }
    // The matrix holds still until a contact moves: form the rest of the block at once.
    return BusView{held_block(e, d, held, needed).bus[0].data() + e.wheel_pos, kWheelBlock};
}

// Eight consecutive samples of a mix; lane-wise IEEE operations, the per-sample sums' own.
typedef float MixLanes __attribute__((vector_size(32)));
constexpr std::size_t kMixGroup = 8;
static_assert(kWheelBlock % kMixGroup == 0);

inline MixLanes load_mix(const float* p) noexcept {
    MixLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_mix(float* p, MixLanes v) noexcept { std::memcpy(p, &v, sizeof v); }

// Sum over the buses in `mask` of bus x gain, in bus order from +0, for the groups from
// `first`. A bus whose gain is 0 is left out: its term is a zero, which leaves a sum that
// started at +0 as it is (the sum is never -0).
[[gnu::always_inline]] inline void mix_division(const BusBlock* buses, const float* gains, std::uint32_t mask,
                                                std::size_t first, float* out) noexcept {
    for (std::size_t i = first; i < kWheelBlock; i += kMixGroup) {
        MixLanes sum = {};
        if (buses != nullptr) {
            for (std::size_t k = 0; k < kManualBuses; ++k) {
                if ((mask >> k & 1u) != 0) sum += load_mix(buses->bus[k].data() + i) * gains[k];
            }
        }
        store_mix(out + i, sum);
    }
}

// The upper and lower mixes, the percussion source and the two pedal blends of samples
// `first`.. of the block (whole groups); a null division is silent.
QUORLE_SIMD_BODY void mix_block_body(const BusBlock* up, const BusBlock* lo, const BusBlock* pd, const OrganEngine& e,
                                     std::size_t source_bus, std::size_t first, HeldMix& mix) noexcept {
    mix_division(up, e.upper_gains.data(), e.upper_gain_mask, first, mix.upper.data());
    mix_division(lo, e.lower_gains.data(), e.lower_gain_mask, first, mix.lower.data());
    for (std::size_t i = first; i < kWheelBlock; i += kMixGroup) {
        store_mix(mix.source.data() + i, up != nullptr ? load_mix(up->bus[source_bus].data() + i) : MixLanes{});
        MixLanes m16 = {};
        MixLanes m8 = {};
        if (pd != nullptr) {
            const auto q = [&](std::size_t k) { return load_mix(pd->bus[k].data() + i); };
            m16 = q(0) + 0.5f * q(1) + 0.3f * q(2) + 0.15f * q(3) + 0.06f * q(4);
            m8 = q(1) + 0.25f * q(2) + 0.5f * q(3) + 0.25f * q(4) + 0.2f * q(5) + 0.1f * q(6) + 0.08f * q(7);
        }
        store_mix(mix.m16.data() + i, m16);
        store_mix(mix.m8.data() + i, m8);
    }
}

QUORLE_AVX2 static void mix_block_avx2(const BusBlock* up, const BusBlock* lo, const BusBlock* pd, const OrganEngine& e,
                                       std::size_t source_bus, std::size_t first, HeldMix& mix) noexcept {
    return mix_block_body(up, lo, pd, e, source_bus, first, mix);
}

void mix_block(const BusBlock* up, const BusBlock* lo, const BusBlock* pd, const OrganEngine& e, std::size_t source_bus,
               std::size_t first, HeldMix& mix) noexcept {
    if (simd_wide()) return mix_block_avx2(up, lo, pd, e, source_bus, first, mix);
    return mix_block_body(up, lo, pd, e, source_bus, first, mix);
}

inline std::uint8_t busy_mask(const OrganEngine& e) noexcept {
    return static_cast<std::uint8_t>((division_busy(e.upper_manual) ? 1u : 0u) |
                                     (division_busy(e.lower_manual) ? 2u : 0u) |
                                     (division_busy(e.pedal_division) ? 4u : 0u));
}

// Whether `e.mix` holds the current sample's sums (no contact moves, the gains stand still).
inline bool mix_current(const OrganEngine& e, const OrganControls& c) noexcept {
    const HeldMix& m = e.mix;
    return m.block_serial == e.wheel_serial && m.gains_version == e.gains_version && m.perc_third == c.perc_third &&
           m.matrix_version[0] == e.upper_manual.matrix_version &&
           m.matrix_version[1] == e.lower_manual.matrix_version &&
           m.matrix_version[2] == e.pedal_division.matrix_version && m.busy_mask == busy_mask(e);
}

std::uint32_t nonzero_mask(const std::array<float, kManualBuses>& gains) noexcept {
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < kManualBuses; ++k) mask |= (gains[k] != 0.0f ? 1u : 0u) << k;  // NaN too
    return mask;
}

constexpr std::uint32_t kAllBuses = (1u << kBusStride) - 1;

// Forms `e.mix` from the current sample's group to the end of the block; every division at
// rest (no contact in motion).
void form_mix(OrganEngine& e, const OrganControls& c) noexcept {
    const std::size_t source_bus = c.perc_third ? kTwoThirdsBus : kFourFootBus;
    const std::uint32_t upper_needed = e.upper_gain_mask | 1u << source_bus;
    const BusBlock* up =
        division_busy(e.upper_manual) ? &held_block(e, e.upper_manual, e.held[0], upper_needed) : nullptr;
    const BusBlock* lo =
        division_busy(e.lower_manual) ? &held_block(e, e.lower_manual, e.held[1], e.lower_gain_mask) : nullptr;
    const BusBlock* pd =
        division_busy(e.pedal_division) ? &held_block(e, e.pedal_division, e.held[2], kAllBuses) : nullptr;
    HeldMix& m = e.mix;
    mix_block(up, lo, pd, e, source_bus, e.wheel_pos / kMixGroup * kMixGroup, m);
    m.block_serial = e.wheel_serial;
    m.gains_version = e.gains_version;
    m.perc_third = c.perc_third;
    m.matrix_version = {e.upper_manual.matrix_version, e.lower_manual.matrix_version, e.pedal_division.matrix_version};
    m.busy_mask = busy_mask(e);
}

}  // namespace

void percussion_set_rate(Percussion& p, float sample_rate) noexcept {
    p.coeff_rate = sample_rate;
    const double r = static_cast<double>(sample_rate) >= 1.0 ? static_cast<double>(sample_rate) : 1.0;
    p.fast_decay = std::exp(-kLn1000 / r);
    p.slow_decay = std::exp(-kLn1000 / (4.0 * r));
    p.recharge = 1.0 - std::exp(-1.0 / (0.03 * r));
    const float rf = sample_rate >= 1.0f ? sample_rate : 1.0f;
    p.lowpass_coeff = 1.0f - std::exp(-kTwoPi * 100.0f / rf);
}

void organ_engine_build(OrganEngine& e, float sample_rate) noexcept {
    const float rate = sample_rate >= kMinRate ? sample_rate : kMinRate;  // NaN too
    e.bank = tonewheel_bank_new(rate, vintage_settings(true));
    manual_build(e.upper_manual, kUpperTag);
    manual_build(e.lower_manual, kLowerTag);
    pedal_build(e.pedal_division, kPedalTag);
    e.pedal_lp_coeff = -std::expm1(-kTwoPi * 250.0f / rate);
    e.gain_coeff = -std::expm1(-1.0f / (0.01f * rate));
    e.comp_coeff = -std::expm1(-1.0f / (0.005f * rate));
    e.wheel_count = 0;
    e.wheel_pos = 0;
    e.wheel_serial = 0;
    e.held = {};
    e.mix.block_serial = 0;
    e.gains_settled = false;
    e.comp_settled = false;
    e.prev_has_nan = true;
    e.sample_rate = rate;
    e.sample_period = 1.0f / rate;
    // Coefficients 1.0/0: the first rendered sample computes the real ones.
    e.percussion = Percussion{};
    e.prev_controls.reset();
    e.upper_targets.fill(0.0f);
    e.upper_gains.fill(0.0f);
    e.lower_targets.fill(0.0f);
    e.lower_gains.fill(0.0f);
    e.pedal_targets.fill(0.0f);
    e.pedal_gains.fill(0.0f);
    e.perc_drawbar_target = 1.0f;
    e.perc_drawbar_level = 1.0f;
    e.perc_level_target = 0.0f;
    e.perc_level = 0.0f;
    e.swell_gain = 1.0f;
    e.comp_gain = 1.0f;
    e.pedal_lp = 0.0f;
}

OrganEngine organ_engine_new(float sample_rate) noexcept {
    OrganEngine e;
    organ_engine_build(e, sample_rate);
    return e;
}

namespace {

// What the tail's recurrences leave for the sum of a run: per sample the percussion envelope,
// the percussion filter's low-passed source and the low-passed pedal 16' mix.
struct TailRun {
    alignas(32) std::array<double, kWheelBlock> envelope;
    alignas(32) std::array<float, kWheelBlock> lowpass;
    alignas(32) std::array<float, kWheelBlock> pedal_lp;
    alignas(32) std::array<float, kWheelBlock> comp;  // only while the compression glides
};

// The gains the sum of a run multiplies with; they hold for the run.
struct TailGains {
    float perc_level;
    float drawbar_level;
    float pedal16;
    float pedal8;
    float comp;  // when `TailRun::comp` is not used
    float swell;
};

// The organ sum of sample i from the recurrences' results, the per-sample expression's own
// operations in its own order.
template <bool kCompGlides>
[[gnu::always_inline]] inline float tail_sum(const TailRun& r, const TailGains& g, const float* upper,
                                             const float* lower, const float* source, const float* m8,
                                             const float* leakage, std::size_t i) noexcept {
    // The source above 100 Hz.
    const float percussion = static_cast<float>(r.envelope[i]) * (source[i] - r.lowpass[i]);
    const float pedal = r.pedal_lp[i] * g.pedal16 + m8[i] * g.pedal8;
    const float comp = kCompGlides ? r.comp[i] : g.comp;
    // The leakage is not compressed; the swell acts on everything.
    return ((percussion * g.perc_level + lower[i] + upper[i] * g.drawbar_level + pedal) * comp + leakage[i]) *
           kOrganLevel * g.swell;
}

typedef double EnvelopeLanes __attribute__((vector_size(32)));
typedef float HalfLanes __attribute__((vector_size(16)));

template <bool kCompGlides>
QUORLE_SIMD_BODY void tail_sum_run_body(const TailRun& r, const TailGains& g, const float* upper, const float* lower,
                                        const float* source, const float* m8, const float* leakage, float* out,
                                        std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + kMixGroup <= n; i += kMixGroup) {
        EnvelopeLanes e0, e1;
        std::memcpy(&e0, r.envelope.data() + i, sizeof e0);
        std::memcpy(&e1, r.envelope.data() + i + 4, sizeof e1);
        const MixLanes envelope = __builtin_shufflevector(
            __builtin_convertvector(e0, HalfLanes), __builtin_convertvector(e1, HalfLanes), 0, 1, 2, 3, 4, 5, 6, 7);
        const MixLanes percussion = envelope * (load_mix(source + i) - load_mix(r.lowpass.data() + i));
        const MixLanes pedal = load_mix(r.pedal_lp.data() + i) * g.pedal16 + load_mix(m8 + i) * g.pedal8;
        MixLanes organ =
            percussion * g.perc_level + load_mix(lower + i) + load_mix(upper + i) * g.drawbar_level + pedal;
        if constexpr (kCompGlides) {
            organ = organ * load_mix(r.comp.data() + i);
        } else {
            organ = organ * g.comp;
        }
        store_mix(out + i, (organ + load_mix(leakage + i)) * kOrganLevel * g.swell);
    }
    for (; i < n; ++i) out[i] = tail_sum<kCompGlides>(r, g, upper, lower, source, m8, leakage, i);
}

template <bool kCompGlides>
QUORLE_AVX2 void tail_sum_run_avx2(const TailRun& r, const TailGains& g, const float* upper, const float* lower,
                                   const float* source, const float* m8, const float* leakage, float* out,
                                   std::size_t n) noexcept {
    tail_sum_run_body<kCompGlides>(r, g, upper, lower, source, m8, leakage, out, n);
}

template <bool kCompGlides>
void tail_sum_run(const TailRun& r, const TailGains& g, const float* upper, const float* lower, const float* source,
                  const float* m8, const float* leakage, float* out, std::size_t n) noexcept {
    if (n == 1) {
        out[0] = tail_sum<kCompGlides>(r, g, upper, lower, source, m8, leakage, 0);
    } else if (simd_wide()) {
        tail_sum_run_avx2<kCompGlides>(r, g, upper, lower, source, m8, leakage, out, n);
    } else {
        tail_sum_run_body<kCompGlides>(r, g, upper, lower, source, m8, leakage, out, n);
    }
}

inline HalfLanes load_half(const float* p) noexcept {
    HalfLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether every x[0..n) lies in `lowest`..`highest` in magnitude (NaN does not).
inline bool magnitudes_within(const float* x, std::size_t n, float lowest, float highest) noexcept {
    typedef std::int32_t HalfMask __attribute__((vector_size(16)));
    const HalfLanes sign = reinterpret_cast<HalfLanes>(HalfMask{} + 0x7fffffff);
    HalfMask inside = HalfMask{} - 1;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const HalfLanes a = reinterpret_cast<HalfLanes>(reinterpret_cast<HalfMask>(load_half(x + i)) &
                                                        reinterpret_cast<HalfMask>(sign));
        inside &= (a >= lowest) & (a <= highest);
    }
    bool all = (inside[0] & inside[1] & inside[2] & inside[3]) != 0;
    for (; i < n; ++i) all = all && std::fabs(x[i]) >= lowest && std::fabs(x[i]) <= highest;
    return all;
}

// Whether every x[0..n) is a zero of either sign.
inline bool all_zero(const float* x, std::size_t n) noexcept {
    typedef std::int32_t HalfMask __attribute__((vector_size(16)));
    HalfMask nonzero = {};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) nonzero |= load_half(x + i) != 0.0f;
    bool zero = (nonzero[0] | nonzero[1] | nonzero[2] | nonzero[3]) == 0;
    for (; i < n; ++i) zero = zero && x[i] == 0.0f;
    return zero;
}

// The filter state after one step: a non-finite result restarts the filter at 0 and one below
// the floor settles on 0 (both tests in one: NaN fails both comparisons).
inline float settle_filter(float x) noexcept {
    const float a = std::fabs(x);
    return a >= kFilterFloor && a <= std::numeric_limits<float>::max() ? x : 0.0f;
}

// The percussion envelope over a run: falling while the upper manual is played (`kBusy`),
// recharging once it is fully released.
template <bool kBusy>
[[gnu::always_inline]] inline void envelope_run(Percussion& p, double decay, TailRun& r, std::size_t n) noexcept {
    double envelope = p.envelope;
    if constexpr (kBusy) {
        // The falling envelope only decreases, so if its last value stands at or above the
        // floor (or it started at 0) the floor test of each sample would have changed nothing.
        const double start = envelope;
#pragma GCC unroll 4
        for (std::size_t i = 0; i < n; ++i) {
            envelope *= decay;
            r.envelope[i] = envelope;
        }
        if (n > 0 && !(envelope >= kEnvelopeFloor) && start != 0.0) [[unlikely]] {
            envelope = start;
            for (std::size_t i = 0; i < n; ++i) {
                envelope *= decay;
                if (envelope < kEnvelopeFloor) envelope = 0.0;
                r.envelope[i] = envelope;
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            envelope += (1.0 - envelope) * p.recharge;
            r.envelope[i] = envelope;
        }
    }
    p.envelope = envelope;
}

// The percussion filter over a run; released, it starts from 0 at every sample.
template <bool kBusy>
[[gnu::always_inline]] inline void percussion_filter_run(Percussion& p, const float* source, TailRun& r,
                                                         std::size_t n) noexcept {
    const float coeff = p.lowpass_coeff;
    float lowpass = p.lowpass_state;
    if constexpr (kBusy) {
        // Without the settle test first; it changes nothing unless some step fell below the
        // floor or left the finite range, and then the run is done again with it.
        const float start = lowpass;
#pragma GCC unroll 4
        for (std::size_t i = 0; i < n; ++i) {
            lowpass = lowpass + (source[i] - lowpass) * coeff;
            r.lowpass[i] = lowpass;
        }
        if (!magnitudes_within(r.lowpass.data(), n, kFilterFloor, std::numeric_limits<float>::max())) [[unlikely]] {
            lowpass = start;
            for (std::size_t i = 0; i < n; ++i) {
                lowpass = settle_filter(lowpass + (source[i] - lowpass) * coeff);
                r.lowpass[i] = lowpass;
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            lowpass = settle_filter(0.0f + (source[i] - 0.0f) * coeff);
            r.lowpass[i] = lowpass;
        }
    }
    p.lowpass_state = lowpass;
}

// The pedal 16' low-pass over a run.
[[gnu::always_inline]] inline void pedal_filter_run(OrganEngine& e, const float* m16, TailRun& r,
                                                    std::size_t n) noexcept {
    float pedal_lp = e.pedal_lp;
    // At rest on silence the filter stays at +0.
    if (pedal_lp == 0.0f && all_zero(m16, n)) {
        std::fill_n(r.pedal_lp.data(), n, 0.0f);
        return;
    }
    const float coeff = e.pedal_lp_coeff;
    const float start = pedal_lp;
    // Without the flush first, as for the percussion filter (a NaN passes the flush unchanged).
#pragma GCC unroll 4
    for (std::size_t i = 0; i < n; ++i) {
        pedal_lp = pedal_lp + (m16[i] - pedal_lp) * coeff;
        r.pedal_lp[i] = pedal_lp;
    }
    if (!magnitudes_within(r.pedal_lp.data(), n, kFilterFloor, std::numeric_limits<float>::infinity())) [[unlikely]] {
        pedal_lp = start;
        for (std::size_t i = 0; i < n; ++i) {
            pedal_lp = flush_tiny(pedal_lp + (m16[i] - pedal_lp) * coeff);
            r.pedal_lp[i] = pedal_lp;
        }
    }
    e.pedal_lp = pedal_lp;
}

// Percussion, pedal low-pass, key compression and the organ sum of n (at most kWheelBlock)
// consecutive samples from their bus mixes; `busy`: the upper manual is busy (it holds for the
// run, as do the controls and the keys down). The recurrences run first, each along the run;
// the sum then runs over the whole stretch.
[[gnu::always_inline]] inline void organ_tail_run(OrganEngine& e, const OrganControls& c, const float* upper,
                                                  const float* lower, const float* source, const float* m16,
                                                  const float* m8, const float* leakage, bool busy, float* out,
                                                  std::size_t n) noexcept {
    TailRun r;
    // Percussion: one strike per legato phrase.
    Percussion& p = e.percussion;
    if (p.coeff_rate != e.sample_rate) percussion_set_rate(p, e.sample_rate);
    const double decay = c.perc_fast ? p.fast_decay : p.slow_decay;
    if (busy) {
        envelope_run<true>(p, decay, r, n);
        percussion_filter_run<true>(p, source, r, n);
    } else {
        envelope_run<false>(p, decay, r, n);
        percussion_filter_run<false>(p, source, r, n);
    }
    pedal_filter_run(e, m16, r, n);

    // Key compression over the keys of all three divisions.
    float comp_target = 1.0f;
    if (c.key_comp) {
        const std::uint32_t keys = organ_keys_down(e);
        comp_target = kCompGain[keys < kCompKeys ? keys : kCompKeys];
    }
    // Skipped, like the drawbar gains, once a step towards the same target changed nothing.
    const bool comp_glides = !(e.comp_settled && std::memcmp(&comp_target, &e.comp_settled_target, sizeof(float)) == 0);
    if (comp_glides && n > 0) [[unlikely]] {
        float comp_gain = e.comp_gain;
        bool settled = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!settled) {
                const float before = comp_gain;
                glide(comp_gain, comp_target, e.comp_coeff);
                settled = std::memcmp(&before, &comp_gain, sizeof(float)) == 0;
            }
            r.comp[i] = comp_gain;
        }
        e.comp_gain = comp_gain;
        e.comp_settled = settled;
        e.comp_settled_target = comp_target;
    }

    const TailGains g{e.perc_level,     e.perc_drawbar_level, e.pedal_gains[0],
                      e.pedal_gains[1], e.comp_gain,          e.swell_gain};
    if (comp_glides) {
        tail_sum_run<true>(r, g, upper, lower, source, m8, leakage, out, n);
    } else {
        tail_sum_run<false>(r, g, upper, lower, source, m8, leakage, out, n);
    }
    if (n > 0) e.bank.leakage_out = leakage[n - 1];
}

// The general path of `organ_tick`: control changes, block renders, contacts in motion and
// gliding gains. `same`: the controls equal the previous ones.
[[gnu::noinline]] float organ_tick_full(OrganEngine& e, OrganControls& c, bool same) noexcept {
    // While the swell moves this runs every sample.
    if (!same) apply_controls(e, c);

    // The same as tonewheel_step and render_division for each division: the wheels come from
    // the block rendered ahead, the buses of a division at rest from its held block.
    if (e.wheel_pos >= e.wheel_count) {
        tonewheel_render_block(e.bank, e.wheels, kWheelBlock);
        e.wheel_count = kWheelBlock;
        e.wheel_pos = 0;
        ++e.wheel_serial;
    }
    // Without contacts in motion a step changes nothing.
    const bool moving =
        (e.upper_manual.active_count | e.lower_manual.active_count | e.pedal_division.active_count) != 0;
    if (moving) {
        if (e.upper_manual.active_count != 0) step_contacts(e.upper_manual, e.sample_period);
        if (e.lower_manual.active_count != 0) step_contacts(e.lower_manual, e.sample_period);
        if (e.pedal_division.active_count != 0) step_contacts(e.pedal_division, e.sample_period);
    }
    // Drawbar gains, stepped before the buses are formed: they tell which buses count.
    // A step that changes no gain changes none the next time either (same state, same
    // targets), so once the gains stand still the steps are left out until the controls change.
    const float gc = e.gain_coeff;
    if (!e.gains_settled) {
        const auto upper_before = e.upper_gains;
        const auto lower_before = e.lower_gains;
        const auto pedal_before = e.pedal_gains;
        const float drawbar_before = e.perc_drawbar_level;
        const float level_before = e.perc_level;
        for (std::size_t k = 0; k < kManualBuses; ++k) glide(e.upper_gains[k], e.upper_targets[k], gc);
        for (std::size_t k = 0; k < kManualBuses; ++k) glide(e.lower_gains[k], e.lower_targets[k], gc);
        glide(e.perc_drawbar_level, e.perc_drawbar_target, gc);
        glide(e.perc_level, e.perc_level_target, gc);
        glide(e.pedal_gains[0], e.pedal_targets[0], gc);
        glide(e.pedal_gains[1], e.pedal_targets[1], gc);
        e.gains_settled = std::memcmp(&upper_before, &e.upper_gains, sizeof upper_before) == 0 &&
                          std::memcmp(&lower_before, &e.lower_gains, sizeof lower_before) == 0 &&
                          std::memcmp(&pedal_before, &e.pedal_gains, sizeof pedal_before) == 0 &&
                          std::memcmp(&drawbar_before, &e.perc_drawbar_level, sizeof(float)) == 0 &&
                          std::memcmp(&level_before, &e.perc_level, sizeof(float)) == 0;
        e.upper_gain_mask = nonzero_mask(e.upper_gains);
        e.lower_gain_mask = nonzero_mask(e.lower_gains);
        if (!e.gains_settled) ++e.gains_version;  // a step that changed nothing keeps the mixes
    }
    float upper = 0.0f;
    float lower = 0.0f;
    float source = 0.0f;
    float m16 = 0.0f;
    float m8 = 0.0f;
    const std::size_t i = e.wheel_pos;
    const bool at_rest =
        !moving || (e.upper_manual.active_count | e.lower_manual.active_count | e.pedal_division.active_count) == 0;
    if (at_rest && e.gains_settled) {
        // Everything holds still: the sums of the rest of the block are formed at once.
        if (!mix_current(e, c)) form_mix(e, c);
        upper = e.mix.upper[i];
        lower = e.mix.lower[i];
        source = e.mix.source[i];
        m16 = e.mix.m16[i];
        m8 = e.mix.m8[i];
    } else {
        // The percussion's source bus is always formed: it feeds the percussion filter.
        const std::uint32_t upper_needed = e.upper_gain_mask | 1u << (c.perc_third ? kTwoThirdsBus : kFourFootBus);
        BusArray scratch[kOrganDivisions];
        const BusView up = division_buses(e, e.upper_manual, e.held[0], scratch[0], upper_needed);
        const BusView lo = division_buses(e, e.lower_manual, e.held[1], scratch[1], e.lower_gain_mask);
        const BusView pd = division_buses(e, e.pedal_division, e.held[2], scratch[2], kAllBuses);
        for (std::size_t k = 0; k < kManualBuses; ++k) upper += up[k] * e.upper_gains[k];
        for (std::size_t k = 0; k < kManualBuses; ++k) lower += lo[k] * e.lower_gains[k];
        source = c.perc_third ? up[kTwoThirdsBus] : up[kFourFootBus];
        // Pedal: a low-passed 16' blend and an 8' blend of the pedal buses.
        m16 = pd[0] + 0.5f * pd[1] + 0.3f * pd[2] + 0.15f * pd[3] + 0.06f * pd[4];
        m8 = pd[1] + 0.25f * pd[2] + 0.5f * pd[3] + 0.25f * pd[4] + 0.2f * pd[5] + 0.1f * pd[6] + 0.08f * pd[7];
    }
    ++e.wheel_pos;
    float y = 0.0f;
    organ_tail_run(e, c, &upper, &lower, &source, &m16, &m8, &e.wheels.leakage[i], division_busy(e.upper_manual), &y,
                   1);
    return y;
}

}  // namespace

namespace {

// Whether the sums of the current sample come from the mix formed for the wheel block:
// nothing moves (same controls, no contact in motion, gains standing still).
inline bool mix_holds(const OrganEngine& e, const OrganControls& c, bool same) noexcept {
    const bool at_rest =
        (e.upper_manual.active_count | e.lower_manual.active_count | e.pedal_division.active_count) == 0;
    return same && at_rest && e.wheel_pos < e.wheel_count && e.gains_settled && mix_current(e, c);
}

// The samples wheel_pos .. wheel_pos + n - 1 from the held mix (mix_holds is true).
inline void held_mix_run(OrganEngine& e, const OrganControls& c, float* out, std::size_t n) noexcept {
    const std::size_t i = e.wheel_pos;
    const HeldMix& m = e.mix;
    organ_tail_run(e, c, &m.upper[i], &m.lower[i], &m.source[i], &m.m16[i], &m.m8[i], &e.wheels.leakage[i],
                   (m.busy_mask & 1u) != 0, out, n);
    e.wheel_pos += n;
}

}  // namespace

float organ_tick(OrganEngine& e, OrganControls& c, float swell) noexcept {
    c.swell = swell;
    const bool same = same_controls(e, c);
    if (mix_holds(e, c, same)) {
        float y = 0.0f;
        held_mix_run(e, c, &y, 1);
        return y;
    }
    return organ_tick_full(e, c, same);
}

void organ_run(OrganEngine& e, OrganControls& c, float swell, float* out, std::size_t n) noexcept {
    c.swell = swell;
    std::size_t i = 0;
    while (i < n) {
        const bool same = same_controls(e, c);
        if (mix_holds(e, c, same)) {
            // Up to the end of the wheel block, where the next block's mix is formed.
            const std::size_t m = std::min(n - i, e.wheel_count - e.wheel_pos);
            held_mix_run(e, c, out + i, m);
            i += m;
        } else {
            out[i++] = organ_tick_full(e, c, same);
        }
    }
}

Division& organ_division(OrganEngine& e, OrganDivision division) noexcept {
    switch (division) {
        case OrganDivision::Lower:
            return e.lower_manual;
        case OrganDivision::Pedal:
            return e.pedal_division;
        case OrganDivision::Upper:
            break;
    }
    return e.upper_manual;
}

const Division& organ_division(const OrganEngine& e, OrganDivision division) noexcept {
    return organ_division(const_cast<OrganEngine&>(e), division);
}

bool organ_key_down(OrganEngine& e, OrganDivision division, std::size_t key, float velocity,
                    const ContactTiming& timing) noexcept {
    return division_key_down(organ_division(e, division), key, velocity, timing);
}

bool organ_key_up(OrganEngine& e, OrganDivision division, std::size_t key, const ContactTiming& timing) noexcept {
    return division_key_up(organ_division(e, division), key, timing);
}

std::uint32_t organ_keys_down(const OrganEngine& e) noexcept {
    return e.upper_manual.keys_down + e.lower_manual.keys_down + e.pedal_division.keys_down;
}

void organ_reset(OrganEngine& e) noexcept {
    division_reset(e.upper_manual);
    division_reset(e.lower_manual);
    division_reset(e.pedal_division);
    e.percussion.envelope = 1.0;
    e.percussion.lowpass_state = 0.0f;
    e.pedal_lp = 0.0f;
    e.comp_gain = 1.0f;
    e.comp_settled = false;
}

}  // namespace kestrune::synthesis::quorle
