// Real time: `tonewheel_step` is the per-sample path (no allocation, no locks, no math
// library); `rebuild_wheels` calls pow per wheel and runs only when tuning or character change.
#include "kestrune/src/synthesis/quorle/tonewheel_bank.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/synthesis/quorle/rng.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::synthesis::quorle {
namespace {

struct GearPair {
    std::uint32_t num;
    std::uint32_t den;
};

// Driving-gear / driven-gear teeth per semitone of the octave.
constexpr std::array<GearPair, 12> kGears = {{
    {85, 104},
    {71, 82},
    {67, 73},
    {105, 108},
    {69, 67},
    {84, 77},
    {74, 64},
    {98, 80},
    {96, 74},
    {88, 64},
    {67, 46},
    {108, 70},
}};

constexpr double kSqrtWheelCount = 9.539392;  // sqrt(91): leakage normalised to the wheel count
constexpr std::size_t kPartnerDistance = 48;  // crosstalk partner four octaves away

// sin(2 pi t) for t in -0.25..0.25 turns.
inline float odd_sine(float t) noexcept {
    const float t2 = t * t;
    return t * (6.283164f + t2 * (-41.33713f + t2 * (81.340355f + t2 * -70.989624f)));
}

// Folds a phase into a quarter turn around 0 and evaluates the polynomial. Outside
// -2^30..2^30 the folded phase is -2^31 - p taken modulo 2^32 (for p > 2^30 that equals
// 2^31 - p); it is formed on unsigned 32 bits so that nothing overflows.
inline float folded_sine(std::uint32_t phase) noexcept {
    const auto p = static_cast<std::int32_t>(phase);
    const auto mirrored = static_cast<std::int32_t>(0x80000000u - phase);
    const std::int32_t x = (p < -0x40000000 || p > 0x40000000) ? mirrored : p;
    return odd_sine(static_cast<float>(x) * 0x1.0p-32f);
}

// Wheels that may carry a 5th harmonic (1..12), rounded up to whole vector groups.
constexpr std::size_t kFifthSlots = 16;

// Advances slots [begin, end) and writes their outputs.
template <bool kWithFifth>
inline void render_wheels(ToneWheelBank& bank, std::size_t begin, std::size_t end) noexcept {
    std::uint32_t* __restrict phases = bank.phases.data();
    const std::uint32_t* __restrict inc = bank.increments.data();
    const float* __restrict lv = bank.levels.data();
    const float* __restrict h2 = bank.harm2.data();
    const float* __restrict h3 = bank.harm3.data();
    const float* __restrict h5 = bank.harm5.data();
    float* __restrict out = bank.outputs.data();
    for (std::size_t w = begin; w < end; ++w) {
        const std::uint32_t ph = phases[w] + inc[w];
        phases[w] = ph;
        const float s = folded_sine(ph);
        const float s2 = s * s;
        const float second = 1.0f - 2.0f * s2;       // cos 2θ
        const float third = s * (3.0f - 4.0f * s2);  // sin 3θ
        float v = s + h2[w] * second + h3[w] * third;
        if constexpr (kWithFifth) v = v + h5[w] * (s * (5.0f - 20.0f * s2 + 16.0f * (s2 * s2)));  // sin 5θ
        out[w] = lv[w] * v;
    }
}

// Eight consecutive samples of one wheel, one per lane; GCC and Clang vector extensions, so the
// lanes perform exactly the scalar loop's IEEE operations.
typedef float Samples __attribute__((vector_size(32)));
typedef std::uint32_t PhaseLanes __attribute__((vector_size(32)));
typedef std::int32_t IntLanes __attribute__((vector_size(32)));
constexpr std::size_t kGroup = 8;
static_assert(kWheelBlock % kGroup == 0);

// The scalar fold with a cheaper test: p + (2^30 - 1) is negative (wrapping) exactly when p
// lies outside -2^30..2^30, or is -2^30, whose mirror is itself.
inline Samples folded_sine_lanes(PhaseLanes phase) noexcept {
    const auto p = reinterpret_cast<IntLanes>(phase);
    const auto mirrored = reinterpret_cast<IntLanes>(0x80000000u - phase);
    const auto outside = reinterpret_cast<IntLanes>(phase + 0x3FFFFFFFu);
    const IntLanes x = outside < 0 ? mirrored : p;
    const Samples t = __builtin_convertvector(x, Samples) * 0x1.0p-32f;
    const Samples t2 = t * t;
    return t * (6.283164f + t2 * (-41.33713f + t2 * (81.340355f + t2 * -70.989624f)));
}

inline Samples load_samples(const float* p) noexcept {
    Samples v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline void store_samples(float* p, Samples v) noexcept { __builtin_memcpy(p, &v, sizeof v); }

// One wheel's samples, eight at a time: lane k of the j-th group is sample 8j + k + 1 after
// the stored phase, with the same operations as `render_wheels` per lane (phase + m x
// increment wraps like m single steps).
template <bool kWithFifth>
struct WheelLanes {
    PhaseLanes ph;
    std::uint32_t group_step;
    float h2, h3, h5, level;

    WheelLanes(const ToneWheelBank& bank, std::size_t w) noexcept
        : group_step(bank.increments[w] * static_cast<std::uint32_t>(kGroup)),
          h2(bank.harm2[w]),
          h3(bank.harm3[w]),
          h5(bank.harm5[w]),
          level(bank.levels[w]) {
        constexpr PhaseLanes kSteps = {1, 2, 3, 4, 5, 6, 7, 8};
        ph = bank.phases[w] + kSteps * bank.increments[w];
    }

    [[gnu::always_inline]] Samples next() noexcept {
        const Samples s = folded_sine_lanes(ph);
        const Samples s2 = s * s;
        const Samples second = 1.0f - 2.0f * s2;
        const Samples third = s * (3.0f - 4.0f * s2);
        Samples v = s + h2 * second + h3 * third;
        if constexpr (kWithFifth) v = v + h5 * (s * (5.0f - 20.0f * s2 + 16.0f * (s2 * s2)));
        ph += group_step;
        return level * v;
    }
};

// Adds one wheel's group to the running leakage sums, which so keep the wheel order.
[[gnu::always_inline]] inline void add_leak(float* leak, Samples out) noexcept {
    store_samples(leak, load_samples(leak) + out);
}

void seed_phases(ToneWheelBank& bank) noexcept {
    for (std::size_t i = 0; i < kWheelSlots; ++i) {
        bank.phases[i] = static_cast<std::uint32_t>(wheel_hash(bank.vintage_settings.seed ^ (i + 1)) >> 32);
    }
}

float db_to_gain(float db) noexcept { return std::pow(10.0f, db / 20.0f); }

}  // namespace

VintageSettings vintage_settings(bool vintage_on) noexcept {
    constexpr float kNone = -std::numeric_limits<float>::infinity();
    return VintageSettings{
        .seed = kTonewheelSeed,
        .crosstalk_db = vintage_on ? -40.0f : kNone,
        .leakage_db = vintage_on ? -70.0f : kNone,
        .spread_db = vintage_on ? 0.5f : 0.0f,
        .vintage_on = vintage_on,
    };
}

float wheel_sine(std::uint32_t phase) noexcept { return folded_sine(phase); }

double wheel_frequency(int wheel, double tuning_hz) noexcept {
    const int m = (wheel - 1) % 12;
    std::size_t index = 0;
    double base = 0.0;
    if (wheel <= 84) {
        index = static_cast<std::size_t>(m);
        base = 40.0 * std::ldexp(1.0, (wheel - 1) / 12);
    } else {
        // The top wheels run on the gears of the seventh octave shifted by five semitones.
        index = static_cast<std::size_t>(m < 7 ? m + 5 : m - 7);
        base = 3840.0;
    }
    const GearPair g = kGears[index];
    return static_cast<double>(g.num) * base / static_cast<double>(g.den) * tuning_hz / 440.0;
}

ToneWheelBank tonewheel_bank_new(float sample_rate, const VintageSettings& settings) noexcept {
    ToneWheelBank bank{};
    bank.partner[0] = 0;
    for (std::size_t i = 1; i <= kWheelCount; ++i) {
        if (i + kPartnerDistance <= kWheelCount) {
            bank.partner[i] = static_cast<std::uint8_t>(i + kPartnerDistance);
        } else if (i >= kPartnerDistance) {
            bank.partner[i] = static_cast<std::uint8_t>(i - kPartnerDistance);
        } else {
            bank.partner[i] = 0;
        }
    }
    const double rate = static_cast<double>(sample_rate);
    bank.sample_rate = rate >= 1.0 ? rate : 1.0;  // NaN too
    bank.tuning_hz = 440.0;
    bank.vintage_settings = settings;
    seed_phases(bank);
    rebuild_wheels(bank);
    return bank;
}

void rebuild_wheels(ToneWheelBank& bank) noexcept {
    const VintageSettings& vs = bank.vintage_settings;
    const double limit = 0.45 * bank.sample_rate;
    const std::uint64_t level_seed = std::rotl(vs.seed, 17);
    const float h13_3 = db_to_gain(-12.0f);
    const float h1343_3 = db_to_gain(-38.0f);
    const float h4448 = db_to_gain(-50.0f);
    const float h4991 = db_to_gain(-60.0f);
    for (std::size_t w = 1; w <= kWheelCount; ++w) {
        const double f = wheel_frequency(static_cast<int>(w), bank.tuning_hz);
        const bool audible = f < limit;
        if (audible) {
            const double inc = effects::clamp_safe(f / bank.sample_rate * 4294967296.0, 0.0, 4294967295.0);
            bank.increments[w] = static_cast<std::uint32_t>(inc);
            const auto u = static_cast<float>(hash_unit(wheel_hash((1000 + w) ^ level_seed)));
            bank.levels[w] = std::pow(10.0f, (2.0f * u - 1.0f) * vs.spread_db / 20.0f);
        } else {
            bank.increments[w] = 0;
            bank.levels[w] = 0.0f;
        }
        float h2 = 0.0f, h3 = 0.0f, h5 = 0.0f;
        if (vs.vintage_on) {
            if (w <= 12) {
                h3 = h13_3;
                h5 = 0.0794328f;
            } else if (w <= 43) {
                h2 = 0.01f;
                h3 = h1343_3;
            } else if (w <= 48) {
                h2 = h4448;
                h3 = h4448;
            } else {
                h2 = h4991;
                h3 = h4991;
            }
            if (!(2.0 * f < limit)) h2 = 0.0f;
            if (!(3.0 * f < limit)) h3 = 0.0f;
            if (!(5.0 * f < limit)) h5 = 0.0f;
        }
        bank.harm2[w] = h2;
        bank.harm3[w] = h3;
        bank.harm5[w] = h5;
    }
    bank.crosstalk_gain = db_to_gain(vs.crosstalk_db);
    bank.leakage_gain = db_to_gain(vs.leakage_db) / static_cast<float>(kSqrtWheelCount);
}

void set_tuning(ToneWheelBank& bank, float a_hz) noexcept {
    if (!std::isfinite(a_hz)) return;
    bank.tuning_hz = static_cast<double>(effects::clamp_safe(a_hz, 400.0f, 480.0f));
    rebuild_wheels(bank);
}

void set_vintage(ToneWheelBank& bank, const VintageSettings& settings) noexcept {
    const bool reseed = settings.seed != bank.vintage_settings.seed;
    bank.vintage_settings = settings;
    if (reseed) seed_phases(bank);
    rebuild_wheels(bank);
}

QUORLE_SIMD_BODY void tonewheel_advance_body(ToneWheelBank& bank) noexcept {
    // Passes over whole vector groups so that they vectorise; the unused slots have
    // increment, level and harmonics 0 and are set back to exactly 0 below. Only wheels 1..12
    // carry a 5th harmonic, so the 5th is left out of the pass over the wheels above.
    render_wheels<true>(bank, 0, kFifthSlots);
    render_wheels<false>(bank, kFifthSlots, kWheelSlots);
    float* __restrict out = bank.outputs.data();
    out[0] = 0.0f;
    for (std::size_t w = kWheelCount + 1; w < kWheelSlots; ++w) out[w] = 0.0f;

    // Crosstalk: the partner table pairs wheel w with w + 48 (w = 1..43), with w - 48
    // (w = 49..91) and with the silent wheel 0 (w = 44..48); written as three shifted passes
    // over the same pairs so that they vectorise.
    const float g = bank.crosstalk_gain;
    float* __restrict crossed = bank.crossed.data();
    for (std::size_t w = 1; w + kPartnerDistance <= kWheelCount; ++w) {
        crossed[w] = out[w] + g * out[w + kPartnerDistance];
    }
    for (std::size_t w = kWheelCount - kPartnerDistance + 1; w < kPartnerDistance + 1; ++w) {
        crossed[w] = out[w] + g * out[0];
    }
    for (std::size_t w = kPartnerDistance + 1; w <= kWheelCount; ++w) {
        crossed[w] = out[w] + g * out[w - kPartnerDistance];
    }
}

QUORLE_AVX2 static void tonewheel_advance_avx2(ToneWheelBank& bank) noexcept { return tonewheel_advance_body(bank); }

void tonewheel_advance(ToneWheelBank& bank) noexcept {
    if (simd_wide()) return tonewheel_advance_avx2(bank);
    return tonewheel_advance_body(bank);
}

// The running leakage sums of a render, one group of samples per entry: in registers when
// the block's length is known when compiling (every group loop then unrolls), else in the
// block's own row.
template <std::size_t kFixedGroups>
struct LeakSums {
    Samples sum[kFixedGroups] = {};
    [[gnu::always_inline]] void add(std::size_t j, Samples out) noexcept { sum[j] += out; }
    [[gnu::always_inline]] void finish(float* leak, std::size_t groups, float gain) noexcept {
        for (std::size_t j = 0; j < groups; ++j) store_samples(leak + j * kGroup, sum[j] * gain);
    }
};

template <>
struct LeakSums<0> {
    float* leak;
    std::size_t count;
    LeakSums(float* row, std::size_t n) noexcept : leak(row), count(n) {
        for (std::size_t i = 0; i < count; ++i) leak[i] = 0.0f;
    }
    [[gnu::always_inline]] void add(std::size_t j, Samples out) noexcept { add_leak(leak + j * kGroup, out); }
    [[gnu::always_inline]] void finish(float*, std::size_t groups, float gain) noexcept {
        for (std::size_t j = 0; j < groups; ++j)
            store_samples(leak + j * kGroup, load_samples(leak + j * kGroup) * gain);
    }
};

// The render of `count` samples; kFixedGroups > 0 is the count in groups known when compiling
// (the whole block, the organ's usual case), so that the group loops unroll without a test.
template <std::size_t kFixedGroups>
[[gnu::always_inline]] inline void render_block_groups(ToneWheelBank& bank, WheelBlock& block,
                                                       std::size_t count) noexcept {
    const std::size_t groups = kFixedGroups > 0 ? kFixedGroups : count / kGroup;
    const float g = bank.crosstalk_gain;
    const float leak_gain = bank.leakage_gain;
    // Wheel by wheel over the whole block, in wheel order for the leakage sums; the crosstalk
    // waits until a reader needs it.
    float* leak_row = block.leakage.data();
    LeakSums<kFixedGroups> leak = [&] {
        if constexpr (kFixedGroups > 0) {
            return LeakSums<kFixedGroups>{};
        } else {
            return LeakSums<0>(leak_row, count);
        }
    }();
    for (std::size_t w = 1; w <= kWheelCount; ++w) {
        float* row = block.outputs[w].data();
        if (w < kFifthSlots) {
            WheelLanes<true> wheel(bank, w);
#pragma GCC unroll 8
            for (std::size_t j = 0; j < groups; ++j) {
                const Samples out = wheel.next();
                store_samples(row + j * kGroup, out);
                leak.add(j, out);
            }
        } else {
            WheelLanes<false> wheel(bank, w);
#pragma GCC unroll 8
            for (std::size_t j = 0; j < groups; ++j) {
                const Samples out = wheel.next();
                store_samples(row + j * kGroup, out);
                leak.add(j, out);
            }
        }
    }
    block.count = count;
    block.crosstalk_gain = g;
    block.crossed_ready = false;
    leak.finish(leak_row, groups, leak_gain);
    const auto steps = static_cast<std::uint32_t>(count);
    for (std::size_t w = 0; w < kWheelSlots; ++w) bank.phases[w] += steps * bank.increments[w];
}

QUORLE_SIMD_BODY void tonewheel_render_block_body(ToneWheelBank& bank, WheelBlock& block, std::size_t n) noexcept {
    const std::size_t count = n < kWheelBlock ? n : kWheelBlock;
    if (count == kWheelBlock) return render_block_groups<kWheelBlock / kGroup>(bank, block, kWheelBlock);
    render_block_groups<0>(bank, block, count);
}

QUORLE_AVX2 static void tonewheel_render_block_avx2(ToneWheelBank& bank, WheelBlock& block, std::size_t n) noexcept {
    return tonewheel_render_block_body(bank, block, n);
}

void tonewheel_render_block(ToneWheelBank& bank, WheelBlock& block, std::size_t n) noexcept {
    if (simd_wide()) return tonewheel_render_block_avx2(bank, block, n);
    return tonewheel_render_block_body(bank, block, n);
}

QUORLE_SIMD_BODY void tonewheel_cross_block_body(WheelBlock& block) noexcept {
    static_assert(kWheelCount - kPartnerDistance + 1 == kLowWheelRows);
    const Samples g = Samples{} + block.crosstalk_gain;
    const std::size_t count = block.count < kWheelBlock ? block.count : kWheelBlock;
    for (std::size_t w = 1; w <= kWheelCount; ++w) {
        const float* own = block.outputs[w].data();
        const float* partner = block.outputs[wheel_partner(w)].data();  // row 0 is silent
        float* row = block.crossed[w].data();
        for (std::size_t i = 0; i < count; i += kGroup) {
            store_samples(row + i, load_samples(own + i) + g * load_samples(partner + i));
        }
    }
    block.crossed_ready = true;
}

QUORLE_AVX2 static void tonewheel_cross_block_avx2(WheelBlock& block) noexcept {
    return tonewheel_cross_block_body(block);
}

void tonewheel_cross_block(WheelBlock& block) noexcept {
    if (block.crossed_ready) return;
    if (simd_wide()) return tonewheel_cross_block_avx2(block);
    return tonewheel_cross_block_body(block);
}

void tonewheel_rewind(ToneWheelBank& bank, std::size_t samples) noexcept {
    const auto steps = static_cast<std::uint32_t>(samples);
    for (std::size_t w = 0; w < kWheelSlots; ++w) bank.phases[w] -= steps * bank.increments[w];
}

float leakage_sum(const WheelArray& outputs) noexcept {
    // The leakage sum keeps the wheel order, so it stays a plain running sum.
    float sum = 0.0f;
    for (std::size_t w = 1; w <= kWheelCount; ++w) sum += outputs[w];
    return sum;
}

void tonewheel_step(ToneWheelBank& bank) noexcept {
    tonewheel_advance(bank);
    bank.leakage_out = leakage_sum(bank.outputs) * bank.leakage_gain;
}

}  // namespace kestrune::synthesis::quorle
