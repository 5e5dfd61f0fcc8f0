#include "kestrune/src/effects/rotary/rotary.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/eq/biquad_design.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::effects::rotary {

namespace {

constexpr double kLn20 = 2.99573227355;  // 95 % of a speed step after T
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kMaxTravelM = 6.0f;  // sound travel the lines hold
constexpr std::size_t kLineMargin = 8;
constexpr float kCrossoverHz = 800.0f;
constexpr float kLowSplitHz = 200.0f;
constexpr float kHornLowpassHz = 5500.0f;
constexpr float kButterworthResonance = 0.292893231f;  // 1 - 1/sqrt(2): k = sqrt(2)
constexpr float kCriticalK = 2.0f;                     // resonance 0
constexpr float kMaxCutRatio = 0.45f;
constexpr float kMinDistanceM = 0.4f;
constexpr float kMaxDistanceM = 2.0f;
constexpr float kBalanceDb = 6.0f;
constexpr float kTinyState = 1e-24f;
constexpr float kPeakHz = 2000.0f;
constexpr float kPeakDb = 5.0f;
constexpr float kWallOffsetM = 0.52f;  // twice the wall's distance (0.26 m) from the rotor axis

double speed_coeff(double time_s, double r) noexcept { return 1.0 - std::exp(-kLn20 / (time_s * r)); }

std::size_t line_length(float r) {
    const auto need = static_cast<std::size_t>(std::ceil(r * kMaxTravelM / kSpeedOfSound)) + kLineMargin;
    std::size_t n = 1;
    while (n < need) n <<= 1;
    return n;
}

// p - floor(p) without a library call: floor through an integer conversion where that is exact.
// A floor of zero is +0 except for p = -0, where p - floor(p) is +0; p + 0 gives the same in both cases.
double minus_floor(double p) noexcept {
    if (!(std::fabs(p) < 4503599627370496.0)) return p - std::floor(p);  // 2^52 and beyond, NaN
    double whole = static_cast<double>(static_cast<std::int64_t>(p));
    if (whole > p) whole -= 1.0;
    return whole == 0.0 ? p + 0.0 : p - whole;
}

// minus_floor for a phase that moved by less than a turn from 0..1, without the conversions: the
// same subtraction as minus_floor in each case (exact there).
[[gnu::always_inline]] inline double wrap_turns(double p) noexcept {
    if (p >= 1.0) return p < 2.0 ? p - 1.0 : minus_floor(p);
    if (p >= 0.0) return p + 0.0;
    return p >= -1.0 ? p + 1.0 : minus_floor(p);  // NaN also takes minus_floor
}

[[gnu::always_inline]] inline void step_rotor(double& speed, double& phase, double target, double accel, double decel,
                                              double brake_c, bool brake, double r) noexcept {
    const double c = brake ? brake_c : (std::fabs(target) <= std::fabs(speed) ? decel : accel);
    speed += (target - speed) * c;
    if (target == 0.0 && std::fabs(speed) < 0.01) speed = 0.0;
    phase += speed / r;
    phase = wrap_turns(phase);
}

// The rotors' motion: what step_rotors changes, held in registers over a run.
struct RotorMotion {
    double horn_speed = 0.0;
    double horn_phase = 0.0;
    double drum_speed = 0.0;
    double drum_phase = 0.0;
};

// Step 1: one step of both rotors for the frame's switches.
[[gnu::always_inline]] inline void step_rotors(const RotaryState& s, RotorMotion& m, std::uint8_t speed_switch,
                                               bool brake) noexcept {
    double horn_target = 0.0;
    double drum_target = 0.0;
    if (!brake) {
        if (speed_switch == 1) {
            horn_target = kHornSlowTurns;
            drum_target = kDrumSlowTurns;
        } else if (speed_switch == 2) {
            horn_target = kHornFastTurns;
            drum_target = kDrumFastTurns;
        }
    }
    const double rd = s.rate;
    step_rotor(m.horn_speed, m.horn_phase, horn_target, s.horn_accel_coeff, s.horn_decel_coeff, s.horn_brake_coeff,
               brake, rd);
    step_rotor(m.drum_speed, m.drum_phase, drum_target, s.drum_accel_coeff, s.drum_decel_coeff, s.drum_brake_coeff,
               brake, rd);
}

[[gnu::always_inline]] inline RotorMotion motion_of(const RotaryState& s) noexcept {
    return RotorMotion{s.horn_speed, s.horn_phase, s.drum_speed, s.drum_phase};
}
[[gnu::always_inline]] inline void store_motion(RotaryState& s, const RotorMotion& m) noexcept {
    s.horn_speed = m.horn_speed;
    s.horn_phase = m.horn_phase;
    s.drum_speed = m.drum_speed;
    s.drum_phase = m.drum_phase;
}

// Fills the filter's coefficient cache for a fixed cutoff and damping at rate r; the states stay 0.
void prime_svf(filter::SvfFilter& f, float cutoff_hz, float k, float r) noexcept {
    (void)filter::svf_step(f, 0.0f, cutoff_hz, k, r);
    filter::svf_clear(f);
}

// The band filters of a RotaryState, or local copies of them that a run keeps in registers.
struct BandFilters {
    filter::SvfFilter& crossover;
    filter::SvfFilter& low_split;
    filter::SvfFilter& horn_allpass;
    filter::SvfFilter& horn_lowpass;
    eq::Biquad& horn_peak;
};

// What svf_step does first, for the four band filters: a filter with a state that is not finite
// starts from cleared states. One test covers the usual case: the sum of all eight states is
// finite only when each of them is (a sum too large for a float only sends it the long way).
[[gnu::always_inline]] inline void clear_nonfinite_states(const BandFilters& b) noexcept {
    float sum = 0.0f;
    sum += b.crossover.state1 + b.crossover.state2;
    sum += b.low_split.state1 + b.low_split.state2;
    sum += b.horn_allpass.state1 + b.horn_allpass.state2;
    sum += b.horn_lowpass.state1 + b.horn_lowpass.state2;
    if (std::isfinite(sum)) [[likely]]
        return;
    for (filter::SvfFilter* f : {&b.crossover, &b.low_split, &b.horn_allpass, &b.horn_lowpass}) {
        if (!std::isfinite(f->state1) || !std::isfinite(f->state2)) filter::svf_clear(*f);
    }
}

// The larger state magnitude of a filter.
[[gnu::always_inline]] inline float larger_state(const filter::SvfFilter& f) noexcept {
    const float a = std::fabs(f.state1);
    const float b = std::fabs(f.state2);
    return a > b ? a : b;
}

// Step 5 for the four band filters: both states of a filter are set to 0 when both are below
// 1e-24 in magnitude. One test covers the usual case: the smallest over the filters of the larger
// state magnitude is at least 1e-24 (a filter with a NaN state is never flushed and drops out).
[[gnu::always_inline]] inline void flush_tiny_states(const BandFilters& b) noexcept {
    float smallest = std::numeric_limits<float>::infinity();
    for (const float larger : {larger_state(b.crossover), larger_state(b.low_split), larger_state(b.horn_allpass),
                               larger_state(b.horn_lowpass)}) {
        smallest = larger < smallest ? larger : smallest;
    }
    if (smallest >= kTinyState) [[likely]]
        return;
    for (filter::SvfFilter* f : {&b.crossover, &b.low_split, &b.horn_allpass, &b.horn_lowpass}) {
        if (std::fabs(f->state1) < kTinyState && std::fabs(f->state2) < kTinyState) filter::svf_clear(*f);
    }
}

// The presence peak under the band filters' rule: a peak with a state that is not finite starts
// from cleared states. Without it one overflow upstream (a non-finite all-pass output) would stay
// in the peak's states and silence the horn for good.
[[gnu::always_inline]] inline bool peak_finite(const eq::Biquad& f) noexcept {
    constexpr float kMax = std::numeric_limits<float>::max();
    return std::fabs(f.s1) <= kMax && std::fabs(f.s2) <= kMax;
}
[[gnu::always_inline]] inline float peak_step(eq::Biquad& f, float x) noexcept {
    if (!peak_finite(f)) [[unlikely]]
        eq::biquad_clear(f);
    return eq::biquad_step(f, x);
}

// The three bands of one input sample, before they are pushed.
struct Bands {
    float horn = 0.0f;
    float drum = 0.0f;
    float bass = 0.0f;
};

}  // namespace

RotaryState rotary_state_new(float sample_rate) {
    RotaryState s;
    const float r = max_safe(sample_rate, kRotaryMinRate);
    s.rate = r;
    const std::size_t n = line_length(r);
    s.horn_line = delay::DelayLine(n);
    s.drum_line = delay::DelayLine(n);
    s.bass_line = delay::DelayLine(n);
    for (std::size_t i = 0; i < kRotaryTableSize; ++i) {
        const float x = static_cast<float>(i) / 64.0f;
        s.gain_table[i] = std::pow(10.0f, -8.0f * x / 20.0f);
        const float fc = std::min(16000.0f * std::exp2(-2.4f * x), kMaxCutRatio * r);
        s.lowpass_table[i] = 1.0f - std::exp(-kTwoPi * fc / r);
    }
    const double rd = r;
    s.horn_accel_coeff = speed_coeff(1.8, rd);
    s.horn_decel_coeff = speed_coeff(2.4, rd);
    s.horn_brake_coeff = speed_coeff(0.6, rd);
    s.drum_accel_coeff = speed_coeff(7.0, rd);
    s.drum_decel_coeff = speed_coeff(5.5, rd);
    s.drum_brake_coeff = speed_coeff(1.375, rd);
    s.facing = facing_table(s.gain_table, s.lowpass_table);
    s.facing_columns = facing_columns(s.facing);
    s.samples_per_metre = r / kSpeedOfSound;
    s.horn_lowpass.mode = 0;  // Lowpass
    prime_svf(s.crossover, kCrossoverHz, kCriticalK, r);
    prime_svf(s.low_split, kLowSplitHz, kCriticalK, r);
    prime_svf(s.horn_allpass, kLowSplitHz, kCriticalK, r);
    prime_svf(s.horn_lowpass, kHornLowpassHz, filter::svf_damping(kButterworthResonance), r);
    eq::biquad_set(s.horn_peak, eq::design_biquad(eq::EqBand{eq::EqBandKind::Peak, kPeakHz, kPeakDb, 1.0f}, r));
    return s;
}

void rotary_reset(RotaryState& s) noexcept {
    filter::svf_clear(s.crossover);
    filter::svf_clear(s.low_split);
    filter::svf_clear(s.horn_allpass);
    filter::svf_clear(s.horn_lowpass);
    eq::biquad_clear(s.horn_peak);
    delay::delay_clear(s.horn_line);
    delay::delay_clear(s.drum_line);
    delay::delay_clear(s.bass_line);
    s.horn_mic_states.fill(0.0f);
    s.drum_mic_states.fill(0.0f);
}

namespace {

// Steps 2 to 5: the band split of one input sample. The filters' two states are not worth pairing
// in vector registers (GCC's pairing costs more shuffles than it saves arithmetic); the results
// are the same either way.
[[gnu::always_inline]] inline Bands band_split(const BandFilters& b, StereoSample in) noexcept {
    // 2. Mono input.
    const float m = finite_or_zero((in.l + in.r) * 0.5f);

    // 3. Band split, each filter stepped once with all outputs taken from that step.
    clear_nonfinite_states(b);
    const filter::SvfOutputs x = filter::svf_step_cached(b.crossover, m, kCriticalK);
    const filter::SvfOutputs ls = filter::svf_step_cached(b.low_split, x.low, kCriticalK);
    Bands out;
    out.bass = ls.low;
    out.drum = -ls.high;
    const filter::SvfOutputs ap = filter::svf_step_cached(b.horn_allpass, -x.high, kCriticalK);
    const float horn0 = ap.low - ap.high;

    // 4. Horn voicing: presence peak, then a Butterworth low-pass.
    const float horn1 = peak_step(b.horn_peak, horn0);
    out.horn = filter::svf_step_cached(b.horn_lowpass, horn1, filter::svf_damping(kButterworthResonance)).low;

    // 5. Denormal guard.
    flush_tiny_states(b);
    return out;
}

// Steps 2 to 6: the band split of one input sample, pushed into the three lines.
[[gnu::optimize("no-tree-slp-vectorize")]] void split_and_push(RotaryState& s, StereoSample in) noexcept {
    const Bands x = band_split(BandFilters{s.crossover, s.low_split, s.horn_allpass, s.horn_lowpass, s.horn_peak}, in);
    // 6. Push before any read of this sample.
    delay::delay_push(s.horn_line, x.horn);
    delay::delay_push(s.drum_line, x.drum);
    delay::delay_push(s.bass_line, x.bass);
}

// m samples pushed as m delay_push calls would push them.
void push_run(delay::DelayLine& line, const float* x, std::size_t m) noexcept {
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < m) {
        const std::size_t room = n - line.write_pos;
        const std::size_t k = m - i < room ? m - i : room;
        std::memcpy(line.buffer.data() + line.write_pos, x + i, k * sizeof(float));
        line.write_pos += k;
        if (line.write_pos == n) {
            line.write_pos = 0;
            line.wrapped = true;
        }
        i += k;
    }
}

// The run form of steps 1 to 6 keeps the four band filters side by side in one vector, one
// filter per lane (crossover, low split, horn all-pass, horn low-pass), and the two rotors in
// another (horn, drum). Each lane performs the scalar operations of its filter or rotor in the
// same order (no FMA), so the results are those of the sample-by-sample path bit for bit.
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));
using L2 = std::int64_t __attribute__((vector_size(16)));

constexpr std::size_t kXoverLane = 0;
constexpr std::size_t kLowSplitLane = 1;
constexpr std::size_t kAllpassLane = 2;
constexpr std::size_t kLowpassLane = 3;

[[gnu::always_inline]] inline F4 lanes_abs(F4 v) noexcept { return (F4)((I4)v & 0x7fffffff); }
[[gnu::always_inline]] inline D2 lanes_abs(D2 v) noexcept { return (D2)((L2)v & 0x7fffffffffffffff); }

// Four stereo samples from `in` as one vector of their left and one of their right values.
struct StereoLanes {
    F4 l;
    F4 r;
};
[[gnu::always_inline]] inline StereoLanes load_stereo4(const StereoSample* in) noexcept {
    F4 a;
    F4 b;
    std::memcpy(&a, in, sizeof a);
    std::memcpy(&b, in + 2, sizeof b);
    return {__builtin_shufflevector(a, b, 0, 2, 4, 6), __builtin_shufflevector(a, b, 1, 3, 5, 7)};
}

// What svf_step does first and step 5's flush, for all four filters at once and without a
// branch: a filter keeps its states only while both are finite and not both below 1e-24 in
// magnitude; otherwise both become +0, as svf_clear sets them. Applied after a step it is that
// step's flush and the next step's clearing of non-finite states (nothing runs in between).
[[gnu::always_inline]] inline void keep_or_clear(F4& s1, F4& s2) noexcept {
    const F4 m1 = lanes_abs(s1);
    const F4 m2 = lanes_abs(s2);
    constexpr float kMax = std::numeric_limits<float>::max();
    const I4 finite = (m1 <= kMax) & (m2 <= kMax);
    const I4 tiny = (m1 < kTinyState) & (m2 < kTinyState);
    const I4 keep = finite & ~tiny;
    s1 = (F4)((I4)s1 & keep);
    s2 = (F4)((I4)s2 & keep);
}

struct BandLanes {
    F4 s1, s2;         // the filters' states
    F4 a1, a2, a3, k;  // their cached step factors and dampings
};

BandLanes band_lanes(const RotaryState& s) noexcept {
    const filter::SvfFilter* f[4] = {&s.crossover, &s.low_split, &s.horn_allpass, &s.horn_lowpass};
    BandLanes b;
    for (int i = 0; i < 4; ++i) {
        b.s1[i] = f[i]->state1;
        b.s2[i] = f[i]->state2;
        b.a1[i] = f[i]->a1;
        b.a2[i] = f[i]->a2;
        b.a3[i] = f[i]->a3;
    }
    b.k = F4{kCriticalK, kCriticalK, kCriticalK, filter::svf_damping(kButterworthResonance)};
    return b;
}

void store_band_lanes(RotaryState& s, const BandLanes& b) noexcept {
    filter::SvfFilter* f[4] = {&s.crossover, &s.low_split, &s.horn_allpass, &s.horn_lowpass};
    for (int i = 0; i < 4; ++i) {
        f[i]->state1 = b.s1[i];
        f[i]->state2 = b.s2[i];
    }
}

// One step of the lanes that `valid` marks (all when kAll); the other lanes keep their states.
template <bool kAll>
[[gnu::always_inline]] inline filter::SvfTaps<F4> step_band_lanes(BandLanes& b, F4 input, I4 valid) noexcept {
    const F4 old1 = b.s1;
    const F4 old2 = b.s2;
    const filter::SvfTaps<F4> o = filter::svf_advance(b.s1, b.s2, b.a1, b.a2, b.a3, b.k, input);
    keep_or_clear(b.s1, b.s2);
    if constexpr (!kAll) {
        b.s1 = valid ? b.s1 : old1;
        b.s2 = valid ? b.s2 : old2;
    }
    return o;
}

// Steps 2 to 5 for m samples into horn, drum and bass. The filters form a chain, so the lanes
// are skewed: in pass i the crossover takes sample i, the low split and the all-pass its outputs
// of sample i - 1, and the low-pass the peaked all-pass output of sample i - 2.
// kCheckPeak: the presence peak's check before every step, as peak_step makes it; without it the
// pass fails (returns false, the state untouched) when the peak's states end the run not finite.
// They then have been so since the step that made them so: a non-finite state of the peak stays
// non-finite (it reaches the output, and the output both states), so a pass that ends finite
// never needed the check.
template <bool kCheckPeak>
[[gnu::always_inline]] inline bool split_run_pass(RotaryState& s, const StereoSample* in, std::size_t m, float* horn,
                                                  float* drum, float* bass) noexcept {
    BandLanes b = band_lanes(s);
    // Non-finite states left by the sample-by-sample path are cleared as its next step would.
    const F4 m1 = lanes_abs(b.s1);
    const F4 m2 = lanes_abs(b.s2);
    const I4 finite = (m1 <= std::numeric_limits<float>::max()) & (m2 <= std::numeric_limits<float>::max());
    b.s1 = (F4)((I4)b.s1 & finite);
    b.s2 = (F4)((I4)b.s2 & finite);
    eq::Biquad peak = s.horn_peak;
    // Step 2's mono input of every sample first, four at a time (finite_or_zero per lane).
    alignas(16) float mono_in[kRotorRunMax];
    std::size_t k = 0;
    for (; k + 4 <= m; k += 4) {
        const auto [l, r] = load_stereo4(in + k);
        const F4 mono = (l + r) * 0.5f;
        const I4 finite = lanes_abs(mono) <= std::numeric_limits<float>::max();
        const F4 kept = (F4)((I4)mono & finite);
        std::memcpy(mono_in + k, &kept, sizeof kept);
    }
    for (; k < m; ++k) mono_in[k] = finite_or_zero((in[k].l + in[k].r) * 0.5f);
    float x_low = 0.0f;
    float x_high_neg = 0.0f;
    float horn1 = 0.0f;
    const auto pass = [&](std::size_t i, auto all) {
        const float mono = i < m ? mono_in[i] : 0.0f;
        const F4 input{mono, x_low, x_high_neg, horn1};
        I4 valid{};
        if constexpr (!decltype(all)::value) {
            const I4 index = static_cast<std::int32_t>(i) - I4{0, 1, 1, 2};
            valid = (index >= 0) & (index < static_cast<std::int32_t>(m));
        }
        const filter::SvfTaps<F4> o = step_band_lanes<decltype(all)::value>(b, input, valid);
        x_low = o.low[kXoverLane];
        x_high_neg = -o.high[kXoverLane];
        if (i >= 1 && i <= m) {
            bass[i - 1] = o.low[kLowSplitLane];
            drum[i - 1] = -o.high[kLowSplitLane];
            // 4. Horn voicing: presence peak here, the Butterworth low-pass in the next pass.
            const float horn0 = o.low[kAllpassLane] - o.high[kAllpassLane];
            horn1 = kCheckPeak ? peak_step(peak, horn0) : eq::biquad_step(peak, horn0);
        }
        if (i >= 2) horn[i - 2] = o.low[kLowpassLane];
    };
    std::size_t i = 0;
    for (; i < 2; ++i) pass(i, std::false_type{});
    for (; i < m; ++i) pass(i, std::true_type{});
    for (; i < m + 2; ++i) pass(i, std::false_type{});
    if (!kCheckPeak && !peak_finite(peak)) [[unlikely]]
        return false;
    store_band_lanes(s, b);
    s.horn_peak = peak;
    return true;
}

QUORLE_SIMD_BODY void split_run_body(RotaryState& s, const StereoSample* in, std::size_t m, float* horn, float* drum,
                                     float* bass) noexcept {
    if (!split_run_pass<false>(s, in, m, horn, drum, bass)) [[unlikely]]
        (void)split_run_pass<true>(s, in, m, horn, drum, bass);
}

QUORLE_AVX2 void split_run_avx2(RotaryState& s, const StereoSample* in, std::size_t m, float* horn, float* drum,
                                float* bass) noexcept {
    split_run_body(s, in, m, horn, drum, bass);
}

void split_run(RotaryState& s, const StereoSample* in, std::size_t m, float* horn, float* drum, float* bass) noexcept {
    if (synthesis::quorle::simd_wide()) return split_run_avx2(s, in, m, horn, drum, bass);
    split_run_body(s, in, m, horn, drum, bass);
}

// One rotor setting of step 1 for both rotors (horn, drum): the targets and the coefficients
// towards a target farther from rest than the speed (up) and otherwise (down).
struct RotorSetting {
    D2 target;
    D2 up;
    D2 down;
};
constexpr std::size_t kBrakeSetting = 3;  // after Stop, Slow and Fast

// The setting a frame's switches select.
[[gnu::always_inline]] inline std::size_t setting_of(const FxFrame& f) noexcept {
    const std::uint8_t sw = f.rotary_speed;
    return f.rotary_brake ? kBrakeSetting : (sw <= 2 ? sw : 0);
}

// Step 1 for m samples, both rotors in one vector, recording the phases in `run`. kSteady: every
// frame has the switches of the first. The wrap takes no branch per sample: a phase outside
// -1..2 (never for a rotor, NaN aside) sends the run round again with the full wrap.
template <bool kSteady>
QUORLE_SIMD_BODY void rotors_run_body(RotaryState& s, const FxFrame* frames, std::size_t m, RotorRun& run) noexcept {
    const D2 accel{s.horn_accel_coeff, s.drum_accel_coeff};
    const D2 decel{s.horn_decel_coeff, s.drum_decel_coeff};
    const D2 brake{s.horn_brake_coeff, s.drum_brake_coeff};
    const auto setting = [&](std::size_t pick) {
        switch (pick) {
            case 1:
                return RotorSetting{D2{kHornSlowTurns, kDrumSlowTurns}, accel, decel};
            case 2:
                return RotorSetting{D2{kHornFastTurns, kDrumFastTurns}, accel, decel};
            case kBrakeSetting:
                return RotorSetting{D2{0.0, 0.0}, brake, brake};
            default:
                return RotorSetting{D2{0.0, 0.0}, accel, decel};
        }
    };
    RotorSetting settings[4];  // all of them only when the switches move within the run
    if constexpr (!kSteady) {
        for (std::size_t pick = 0; pick < 4; ++pick) settings[pick] = setting(pick);
    }
    const double rd = s.rate;
    const D2 r{rd, rd};
    const RotorSetting first = setting(setting_of(frames[0]));
    const auto pass = [&](auto full_wrap) {
        D2 speed{s.horn_speed, s.drum_speed};
        D2 phase{s.horn_phase, s.drum_phase};
        L2 all_in_range{-1, -1};
        for (std::size_t j = 0; j < m; ++j) {
            const RotorSetting& e = kSteady ? first : settings[setting_of(frames[j])];
            const L2 toward_rest = lanes_abs(e.target) <= lanes_abs(speed);
            const D2 c = toward_rest ? e.down : e.up;
            speed = speed + (e.target - speed) * c;
            const L2 snap = (e.target == 0.0) & (lanes_abs(speed) < 0.01);
            speed = (D2)((L2)speed & ~snap);  // +0, as the sample-by-sample step sets it
            const D2 p = phase + speed / r;
            if constexpr (decltype(full_wrap)::value) {
                phase = D2{wrap_turns(p[0]), wrap_turns(p[1])};
            } else {
                // wrap_turns without its branches for phases in -1..2.
                all_in_range &= (p >= -1.0) & (p < 2.0);
                const D2 shift = (D2)(((L2)D2{-1.0, -1.0} & (p >= 1.0)) | ((L2)D2{1.0, 1.0} & ~(p >= 0.0)));
                phase = p + shift;
            }
            run.horn_phase[j] = phase[0];
            run.drum_phase[j] = phase[1];
        }
        if ((all_in_range[0] & all_in_range[1]) == 0) [[unlikely]]
            return false;
        s.horn_speed = speed[0];
        s.drum_speed = speed[1];
        s.horn_phase = phase[0];
        s.drum_phase = phase[1];
        return true;
    };
    if (!pass(std::false_type{})) [[unlikely]]
        (void)pass(std::true_type{});
}

QUORLE_AVX2 void rotors_run_avx2(RotaryState& s, const FxFrame* frames, std::size_t m, bool steady,
                                 RotorRun& run) noexcept {
    if (steady) return rotors_run_body<true>(s, frames, m, run);
    rotors_run_body<false>(s, frames, m, run);
}

void rotors_run(RotaryState& s, const FxFrame* frames, std::size_t m, bool steady, RotorRun& run) noexcept {
    if (synthesis::quorle::simd_wide()) return rotors_run_avx2(s, frames, m, steady, run);
    if (steady) return rotors_run_body<true>(s, frames, m, run);
    rotors_run_body<false>(s, frames, m, run);
}

// Steps 1 to 6 for m samples (up to kRotorRunMax), recording the rotor phases in `run`. The band
// split does not depend on the rotors, so it runs first; each line takes the run's samples at once.
void step_split_and_push_run(RotaryState& s, const FxFrame* frames, const StereoSample* in, std::size_t m, bool steady,
                             RotorRun& run) noexcept {
    float horn[kRotorRunMax];
    float drum[kRotorRunMax];
    float bass[kRotorRunMax];
    split_run(s, in, m, horn, drum, bass);
    push_run(s.horn_line, horn, m);
    push_run(s.drum_line, drum, m);
    push_run(s.bass_line, bass, m);
    rotors_run(s, frames, m, steady, run);
}

// Step 7: the microphone positions for the frame's distance and spread, rebuilt when they change.
void place_microphones(RotaryState& s, const FxFrame& frame) noexcept {
    const float d = clamp_safe(frame.rotary_distance, kMinDistanceM, kMaxDistanceM);
    const float spread = clamp_safe(frame.rotary_spread, 0.0f, 180.0f);
    if (d != s.mic_distance_key || spread != s.mic_spread_key) {
        s.mic_distance_key = d;
        s.mic_spread_key = spread;
        const float h = spread * kPi / 180.0f / 2.0f;
        const float mx = d * std::cos(h);
        const float my = d * std::sin(h);
        const float wall_x = mx + kWallOffsetM;  // the image source is mirrored in the wall
        s.mic_lane_x = {mx, wall_x, mx, wall_x, mx, wall_x, mx, wall_x};
        s.mic_lane_y = {my, my, -my, -my, my, my, -my, -my};
        s.bass_age = linear_age(s.bass_line, s.rate * d / kSpeedOfSound);
    }
}

// Step 10's gains for the frame's balance (NaN counts as centre), recomputed when it changes.
[[gnu::always_inline]] inline void update_balance(RotaryState& s, const FxFrame& frame) noexcept {
    const float b = std::isnan(frame.rotary_balance) ? 0.0f : clamp_safe(frame.rotary_balance, -1.0f, 1.0f);
    if (b != s.balance_key) {
        s.balance_key = b;
        s.horn_gain = std::pow(10.0f, kBalanceDb * b / 20.0f);
        s.drum_gain = std::pow(10.0f, -kBalanceDb * b / 20.0f);
    }
}

[[gnu::always_inline]] inline float mix_of(const FxFrame& frame) noexcept {
    return clamp_safe(frame.rotary_mix, 0.0f, 1.0f);
}

// Steps 10 and 11: balance, the wet sum (step 9's bass included) and the mix with the dry input.
[[gnu::always_inline]] inline StereoSample balance_and_mix(RotaryState& s, StereoSample in, const FxFrame& frame,
                                                           const RotorOutputs& rotors) noexcept {
    update_balance(s, frame);
    const float wet_l = rotors.horn.l * s.horn_gain + rotors.bass + rotors.drum.l * s.drum_gain;
    const float wet_r = rotors.horn.r * s.horn_gain + rotors.bass + rotors.drum.r * s.drum_gain;
    const float mix = mix_of(frame);
    return StereoSample{in.l + (wet_l - in.l) * mix, in.r + (wet_r - in.r) * mix};
}

}  // namespace

StereoSample process_rotary(RotaryState& s, StereoSample in, const FxFrame& frame) noexcept {
    RotorMotion motion = motion_of(s);
    step_rotors(s, motion, frame.rotary_speed, frame.rotary_brake);
    store_motion(s, motion);
    split_and_push(s, in);
    place_microphones(s, frame);
    // 8. and 9. Rotors and the bass from the cabinet's centre.
    const RotorOutputs rotors = rotor_mics(s);
    return balance_and_mix(s, in, frame, rotors);
}

namespace {

// Whether rotor_mics_run may read a run of n samples after all of its pushes. A microphone
// path's source lies within |dx| <= 2 + 0.52 + radius (the image source past the wall) and
// |dy| <= 2 + radius of the microphone, so the distance is at most their sum; the bass reads at
// most 2 m. The farthest read of the run's first sample, one past its whole age for the
// interpolation and one more for rounding, plus the n - 1 pushes after it, must stay inside the
// line. The lines hold 6 m of travel, so this holds at every rate; the check keeps a changed
// layout from ever reading a sample the run has overwritten.
bool run_reads_fit(const RotaryState& s, std::size_t n) noexcept {
    const float radius = max_safe(std::fabs(s.horn_radius), std::fabs(s.drum_radius));
    const float reach_m = (kMaxDistanceM + kWallOffsetM + radius) + (kMaxDistanceM + radius);
    const float last_age = reach_m * s.samples_per_metre + 4.0f + static_cast<float>(n);
    const std::size_t len = s.horn_line.size();
    return len == s.drum_line.size() && len == s.bass_line.size() && n >= 1 && n <= kRotorRunMax &&
           last_age < static_cast<float>(static_cast<std::int64_t>(len - 1));  // NaN fails
}

// Whether every frame of the run sets the Rotary's controls exactly (bit for bit) as the first.
// The four floats and the two switches are each side by side in a frame (as now), so a frame
// is looked at with two loads; the fields one by one otherwise.
bool steady_controls(const FxFrame* frames, std::size_t m) noexcept {
    constexpr std::size_t kFloats = offsetof(FxFrame, rotary_distance);
    constexpr std::size_t kSwitches = offsetof(FxFrame, rotary_speed);
    if constexpr (offsetof(FxFrame, rotary_spread) == kFloats + 4 && offsetof(FxFrame, rotary_balance) == kFloats + 8 &&
                  offsetof(FxFrame, rotary_mix) == kFloats + 12 && offsetof(FxFrame, rotary_brake) == kSwitches + 1 &&
                  sizeof(bool) == 1) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(frames);
        I4 floats0;
        std::uint16_t switches0 = 0;
        std::memcpy(&floats0, bytes + kFloats, sizeof floats0);
        std::memcpy(&switches0, bytes + kSwitches, sizeof switches0);
        I4 differ{};
        unsigned differ_switches = 0;
        for (std::size_t j = 1; j < m; ++j) {
            const unsigned char* f = bytes + j * sizeof(FxFrame);
            I4 floats;
            std::uint16_t switches = 0;
            std::memcpy(&floats, f + kFloats, sizeof floats);
            std::memcpy(&switches, f + kSwitches, sizeof switches);
            differ |= floats ^ floats0;
            differ_switches |= static_cast<unsigned>(switches ^ switches0);
        }
        return ((differ[0] | differ[1] | differ[2] | differ[3]) | static_cast<std::int32_t>(differ_switches)) == 0;
    } else {
        const auto same = [](float a, float b) {
            return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
        };
        const FxFrame& a = frames[0];
        for (std::size_t j = 1; j < m; ++j) {
            const FxFrame& b = frames[j];
            if (!same(a.rotary_distance, b.rotary_distance) || !same(a.rotary_spread, b.rotary_spread) ||
                !same(a.rotary_balance, b.rotary_balance) || !same(a.rotary_mix, b.rotary_mix) ||
                a.rotary_speed != b.rotary_speed || a.rotary_brake != b.rotary_brake) {
                return false;
            }
        }
        return true;
    }
}

// The microphone layout of each sample of the run into `run`, and its last group's spare lanes.
void record_layouts(RotaryState& s, const FxFrame* frames, std::size_t m, bool steady, RotorRun& run) noexcept {
    const std::size_t groups_end = (m + 7) / 8 * 8;
    if (steady) {  // one layout, also in the spare lanes
        place_microphones(s, frames[0]);
        const auto splat = [](float v) { return F4{v, v, v, v}; };
        const F4 mic_x = splat(s.mic_lane_x[0]);
        const F4 wall_x = splat(s.mic_lane_x[1]);
        const F4 mic_y = splat(s.mic_lane_y[0]);
        const F4 distance = splat(s.mic_distance_key);
        const auto whole = static_cast<std::int32_t>(s.bass_age.whole);
        const I4 bass_whole{whole, whole, whole, whole};
        const F4 bass_frac = splat(s.bass_age.frac);
        for (std::size_t j = 0; j < groups_end; j += 4) {
            std::memcpy(run.mic_x.data() + j, &mic_x, sizeof mic_x);
            std::memcpy(run.wall_x.data() + j, &wall_x, sizeof wall_x);
            std::memcpy(run.mic_y.data() + j, &mic_y, sizeof mic_y);
            std::memcpy(run.distance.data() + j, &distance, sizeof distance);
            std::memcpy(run.bass_whole.data() + j, &bass_whole, sizeof bass_whole);
            std::memcpy(run.bass_frac.data() + j, &bass_frac, sizeof bass_frac);
        }
        return;
    }
    for (std::size_t j = 0; j < m; ++j) {
        // A frame with the same distance and spread (bit for bit) as the one before would change nothing.
        const bool same_layout = j > 0 &&
                                 std::bit_cast<std::uint32_t>(frames[j].rotary_distance) ==
                                     std::bit_cast<std::uint32_t>(frames[j - 1].rotary_distance) &&
                                 std::bit_cast<std::uint32_t>(frames[j].rotary_spread) ==
                                     std::bit_cast<std::uint32_t>(frames[j - 1].rotary_spread);
        if (!same_layout) place_microphones(s, frames[j]);
        run.mic_x[j] = s.mic_lane_x[0];
        run.wall_x[j] = s.mic_lane_x[1];
        run.mic_y[j] = s.mic_lane_y[0];
        run.distance[j] = s.mic_distance_key;
        run.bass_whole[j] = static_cast<std::int32_t>(s.bass_age.whole);
        run.bass_frac[j] = s.bass_age.frac;
    }
    for (std::size_t j = m; j < groups_end; ++j) {
        run.mic_x[j] = run.mic_x[m - 1];
        run.wall_x[j] = run.wall_x[m - 1];
        run.mic_y[j] = run.mic_y[m - 1];
        run.distance[j] = run.distance[m - 1];
        run.bass_whole[j] = run.bass_whole[m - 1];
        run.bass_frac[j] = run.bass_frac[m - 1];
    }
}

// Steps 10 and 11 for a run whose frames all have the first one's balance and mix: the gains
// once, then four samples at a time (all of a group read before any is written: out may be in).
void mix_steady_run(RotaryState& s, const FxFrame& frame, const RotorRunOutputs& r, const StereoSample* in,
                    StereoSample* out, std::size_t m) noexcept {
    update_balance(s, frame);
    const float hg = s.horn_gain;
    const float dg = s.drum_gain;
    const float mix = mix_of(frame);
    const F4 hg4{hg, hg, hg, hg};
    const F4 dg4{dg, dg, dg, dg};
    const F4 mix4{mix, mix, mix, mix};
    std::size_t j = 0;
    for (; j + 4 <= m; j += 4) {
        const auto [in_l, in_r] = load_stereo4(in + j);
        F4 hl, hr, dl, dr, bass;
        std::memcpy(&hl, r.horn_l.data() + j, sizeof hl);
        std::memcpy(&hr, r.horn_r.data() + j, sizeof hr);
        std::memcpy(&dl, r.drum_l.data() + j, sizeof dl);
        std::memcpy(&dr, r.drum_r.data() + j, sizeof dr);
        std::memcpy(&bass, r.bass.data() + j, sizeof bass);
        const F4 wet_l = hl * hg4 + bass + dl * dg4;
        const F4 wet_r = hr * hg4 + bass + dr * dg4;
        const F4 o_l = in_l + (wet_l - in_l) * mix4;
        const F4 o_r = in_r + (wet_r - in_r) * mix4;
        const F4 a = __builtin_shufflevector(o_l, o_r, 0, 4, 1, 5);
        const F4 b = __builtin_shufflevector(o_l, o_r, 2, 6, 3, 7);
        std::memcpy(static_cast<void*>(out + j), &a, sizeof a);  // StereoSample is trivially copyable
        std::memcpy(static_cast<void*>(out + j + 2), &b, sizeof b);
    }
    for (; j < m; ++j) {
        const float wet_l = r.horn_l[j] * hg + r.bass[j] + r.drum_l[j] * dg;
        const float wet_r = r.horn_r[j] * hg + r.bass[j] + r.drum_r[j] * dg;
        out[j] = StereoSample{in[j].l + (wet_l - in[j].l) * mix, in[j].r + (wet_r - in[j].r) * mix};
    }
}

}  // namespace

void process_rotary_run(RotaryState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out,
                        std::size_t n) noexcept {
    static_assert(sizeof(StereoSample) == 2 * sizeof(float));
    while (n > 0) {
        const std::size_t m = n < kRotorRunMax ? n : kRotorRunMax;
        if (!run_reads_fit(s, m)) [[unlikely]] {
            for (std::size_t j = 0; j < m; ++j) out[j] = process_rotary(s, in[j], frames[j]);
        } else {
            // Steps 1 to 7 for every sample, recording what rotor_mics reads of the state; steps
            // 8 and 9 for the whole run, then 10 and 11.
            const bool steady = steady_controls(frames, m);
            RotorRun run;
            step_split_and_push_run(s, frames, in, m, steady, run);
            for (std::size_t j = m; j % 8 != 0; ++j) {  // the last group's spare lanes
                run.horn_phase[j] = run.horn_phase[m - 1];
                run.drum_phase[j] = run.drum_phase[m - 1];
            }
            record_layouts(s, frames, m, steady, run);
            RotorRunOutputs rotors;
            rotor_mics_run(s, run, m, rotors);
            if (steady) {
                mix_steady_run(s, frames[0], rotors, in, out, m);
            } else {
                for (std::size_t j = 0; j < m; ++j) {
                    const RotorOutputs r{StereoSample{rotors.horn_l[j], rotors.horn_r[j]},
                                         StereoSample{rotors.drum_l[j], rotors.drum_r[j]}, rotors.bass[j]};
                    out[j] = balance_and_mix(s, in[j], frames[j], r);
                }
            }
        }
        frames += m;
        in += m;
        out += m;
        n -= m;
    }
}

}  // namespace kestrune::effects::rotary
