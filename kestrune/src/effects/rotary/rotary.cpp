#include "kestrune/src/effects/rotary/rotary.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/eq/biquad_design.hpp"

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
double wrap_turns(double p) noexcept {
    if (p >= 1.0) return p < 2.0 ? p - 1.0 : minus_floor(p);
    if (p >= 0.0) return p + 0.0;
    return p >= -1.0 ? p + 1.0 : minus_floor(p);  // NaN also takes minus_floor
}

void step_rotor(double& speed, double& phase, double target, double accel, double decel, double brake_c,
                bool brake, double r) noexcept {
    const double c = brake ? brake_c : (std::fabs(target) <= std::fabs(speed) ? decel : accel);
    speed += (target - speed) * c;
    if (target == 0.0 && std::fabs(speed) < 0.01) speed = 0.0;
    phase += speed / r;
    phase = wrap_turns(phase);
}

// Step 1: one step of both rotors for the frame's switches.
void step_rotors(RotaryState& s, std::uint8_t speed_switch, bool brake) noexcept {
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
    step_rotor(s.horn_speed, s.horn_phase, horn_target, s.horn_accel_coeff, s.horn_decel_coeff, s.horn_brake_coeff,
               brake, rd);
    step_rotor(s.drum_speed, s.drum_phase, drum_target, s.drum_accel_coeff, s.drum_decel_coeff, s.drum_brake_coeff,
               brake, rd);
}

// Fills the filter's coefficient cache for a fixed cutoff and damping at rate r; the states stay 0.
void prime_svf(filter::SvfFilter& f, float cutoff_hz, float k, float r) noexcept {
    (void)filter::svf_step(f, 0.0f, cutoff_hz, k, r);
    filter::svf_clear(f);
}

// svf_step for a filter primed by prime_svf with damping k: the cutoff and rate never change here,
// so the cached coefficients are used without checking them. The states must be finite
// (clear_nonfinite_states ran before the band split).
inline filter::SvfOutputs svf_plain_step(filter::SvfFilter& f, float input, float k) noexcept {
    const float a1 = f.a1;
    const float a2 = f.a2;
    const float a3 = f.a3;
    const float t = input - f.state2;
    const float band = a1 * f.state1 + a2 * t;
    const float low = f.state2 + a2 * f.state1 + a3 * t;
    f.state1 = 2.0f * band - f.state1;
    f.state2 = 2.0f * low - f.state2;
    return filter::SvfOutputs{low, band, input - k * band - low};
}

// What svf_step does first, for the four band filters: a filter with a state that is not finite
// starts from cleared states. One test covers the usual case: the sum of all eight states is
// finite only when each of them is (a sum too large for a float only sends it the long way).
void clear_nonfinite_states(RotaryState& s) noexcept {
    filter::SvfFilter* const fs[4] = {&s.crossover, &s.low_split, &s.horn_allpass, &s.horn_lowpass};
    float sum = 0.0f;
    for (const filter::SvfFilter* f : fs) sum += f->state1 + f->state2;
    if (std::isfinite(sum)) return;
    for (filter::SvfFilter* f : fs) {
        if (!std::isfinite(f->state1) || !std::isfinite(f->state2)) filter::svf_clear(*f);
    }
}

// Step 5 for the four band filters: both states of a filter are set to 0 when both are below
// 1e-24 in magnitude. One test covers the usual case: the smallest over the filters of the larger
// state magnitude is at least 1e-24 (a filter with a NaN state is never flushed and drops out).
void flush_tiny_states(RotaryState& s) noexcept {
    filter::SvfFilter* const fs[4] = {&s.crossover, &s.low_split, &s.horn_allpass, &s.horn_lowpass};
    float smallest = std::numeric_limits<float>::infinity();
    for (const filter::SvfFilter* f : fs) {
        const float a = std::fabs(f->state1);
        const float b = std::fabs(f->state2);
        const float larger = a > b ? a : b;
        smallest = larger < smallest ? larger : smallest;
    }
    if (smallest >= kTinyState) return;
    for (filter::SvfFilter* f : fs) {
        if (std::fabs(f->state1) < kTinyState && std::fabs(f->state2) < kTinyState) filter::svf_clear(*f);
    }
}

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

// Steps 2 to 6: the band split of one input sample, pushed into the three lines. The filters'
// two states are not worth pairing in vector registers (GCC's pairing costs more shuffles than it
// saves arithmetic); the results are the same either way.
[[gnu::optimize("no-tree-slp-vectorize")]] void split_and_push(RotaryState& s, StereoSample in) noexcept {
    // 2. Mono input.
    const float m = finite_or_zero((in.l + in.r) * 0.5f);

    // 3. Band split, each filter stepped once with all outputs taken from that step.
    clear_nonfinite_states(s);
    const filter::SvfOutputs x = svf_plain_step(s.crossover, m, kCriticalK);
    const filter::SvfOutputs ls = svf_plain_step(s.low_split, x.low, kCriticalK);
    const float bass = ls.low;
    const float drum = -ls.high;
    const filter::SvfOutputs ap = svf_plain_step(s.horn_allpass, -x.high, kCriticalK);
    const float horn0 = ap.low - ap.high;

    // 4. Horn voicing: presence peak, then a Butterworth low-pass.
    const float horn1 = eq::biquad_step(s.horn_peak, horn0);
    const float horn = svf_plain_step(s.horn_lowpass, horn1, filter::svf_damping(kButterworthResonance)).low;

    // 5. Denormal guard.
    flush_tiny_states(s);

    // 6. Push before any read of this sample.
    delay::delay_push(s.horn_line, horn);
    delay::delay_push(s.drum_line, drum);
    delay::delay_push(s.bass_line, bass);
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

// Steps 10 and 11: balance, the wet sum (step 9's bass included) and the mix with the dry input.
StereoSample balance_and_mix(RotaryState& s, StereoSample in, const FxFrame& frame, const RotorOutputs& rotors) noexcept {
    // 10. Balance (NaN counts as centre).
    const float b = std::isnan(frame.rotary_balance) ? 0.0f : clamp_safe(frame.rotary_balance, -1.0f, 1.0f);
    if (b != s.balance_key) {
        s.balance_key = b;
        s.horn_gain = std::pow(10.0f, kBalanceDb * b / 20.0f);
        s.drum_gain = std::pow(10.0f, -kBalanceDb * b / 20.0f);
    }
    const float wet_l = rotors.horn.l * s.horn_gain + rotors.bass + rotors.drum.l * s.drum_gain;
    const float wet_r = rotors.horn.r * s.horn_gain + rotors.bass + rotors.drum.r * s.drum_gain;

    // 11. Mix.
    const float mix = clamp_safe(frame.rotary_mix, 0.0f, 1.0f);
    return StereoSample{in.l + (wet_l - in.l) * mix, in.r + (wet_r - in.r) * mix};
}

}  // namespace

StereoSample process_rotary(RotaryState& s, StereoSample in, const FxFrame& frame) noexcept {
    step_rotors(s, frame.rotary_speed, frame.rotary_brake);
    split_and_push(s, in);
    place_microphones(s, frame);
    // 8. and 9. Rotors and the bass from the cabinet's centre.
    const RotorOutputs rotors = rotor_mics(s);
    return balance_and_mix(s, in, frame, rotors);
}

}  // namespace kestrune::effects::rotary
