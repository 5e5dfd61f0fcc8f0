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

void step_rotor(double& speed, double& phase, double target, double accel, double decel, double brake_c,
                bool brake, double r) noexcept {
    const double c = brake ? brake_c : (std::fabs(target) <= std::fabs(speed) ? decel : accel);
    speed += (target - speed) * c;
    if (target == 0.0 && std::fabs(speed) < 0.01) speed = 0.0;
    phase += speed / r;
    phase = minus_floor(phase);
}

// Fills the filter's coefficient cache for a fixed cutoff and damping at rate r; the states stay 0.
void prime_svf(filter::SvfFilter& f, float cutoff_hz, float k, float r) noexcept {
    (void)filter::svf_step(f, 0.0f, cutoff_hz, k, r);
    filter::svf_clear(f);
}

// svf_step for a filter primed by prime_svf with damping k: the cutoff and rate never change here,
// so the cached coefficients are used without checking them.
inline filter::SvfOutputs svf_plain_step(filter::SvfFilter& f, float input, float k) noexcept {
    if (!std::isfinite(f.state1) || !std::isfinite(f.state2)) {
        f.state1 = 0.0f;
        f.state2 = 0.0f;
    }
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

void flush_tiny(filter::SvfFilter& f) noexcept {
    if (std::fabs(f.state1) < kTinyState && std::fabs(f.state2) < kTinyState) filter::svf_clear(f);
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

StereoSample process_rotary(RotaryState& s, StereoSample in, const FxFrame& frame) noexcept {
    const double rd = s.rate;
    const float r = s.rate;

    // 1. Rotor speeds and phases.
    double horn_target = 0.0;
    double drum_target = 0.0;
    if (!frame.rotary_brake) {
        if (frame.rotary_speed == 1) {
            horn_target = kHornSlowTurns;
            drum_target = kDrumSlowTurns;
        } else if (frame.rotary_speed == 2) {
            horn_target = kHornFastTurns;
            drum_target = kDrumFastTurns;
        }
    }
    step_rotor(s.horn_speed, s.horn_phase, horn_target, s.horn_accel_coeff, s.horn_decel_coeff, s.horn_brake_coeff,
               frame.rotary_brake, rd);
    step_rotor(s.drum_speed, s.drum_phase, drum_target, s.drum_accel_coeff, s.drum_decel_coeff, s.drum_brake_coeff,
               frame.rotary_brake, rd);

    // 2. Mono input.
    const float m = finite_or_zero((in.l + in.r) * 0.5f);

    // 3. Band split, each filter stepped once with all outputs taken from that step.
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
    flush_tiny(s.crossover);
    flush_tiny(s.low_split);
    flush_tiny(s.horn_allpass);
    flush_tiny(s.horn_lowpass);

    // 6. Push before any read of this sample.
    delay::delay_push(s.horn_line, horn);
    delay::delay_push(s.drum_line, drum);
    delay::delay_push(s.bass_line, bass);

    // 7. Microphones.
    const float d = clamp_safe(frame.rotary_distance, kMinDistanceM, kMaxDistanceM);
    const float spread = clamp_safe(frame.rotary_spread, 0.0f, 180.0f);
    if (d != s.mic_distance_key || spread != s.mic_spread_key) {
        s.mic_distance_key = d;
        s.mic_spread_key = spread;
        const float h = spread * kPi / 180.0f / 2.0f;
        s.mic_x = d * std::cos(h);
        s.mic_y = d * std::sin(h);
        s.bass_age = linear_age(s.bass_line, r * d / kSpeedOfSound);
    }
    const float mx = s.mic_x;
    const float my = s.mic_y;

    // 8. Rotors.
    RotorMicsArgs args;
    args.rate = r;
    args.gain_table = &s.gain_table;
    args.lowpass_table = &s.lowpass_table;
    args.left = MicPosition{mx, my};
    args.right = MicPosition{mx, -my};
    args.distance = d;
    args.line = &s.horn_line;
    args.phase = s.horn_phase;
    args.radius = s.horn_radius;
    args.reflection = s.horn_reflection;
    args.read = RotorRead::Cubic;
    const StereoSample horn_out = rotor_mics(args, s.horn_mic_states);
    args.line = &s.drum_line;
    args.phase = s.drum_phase;
    args.radius = s.drum_radius;
    args.reflection = 0.0f;
    args.read = RotorRead::Linear;
    const StereoSample drum_out = rotor_mics(args, s.drum_mic_states);

    // 9. Bass from the cabinet's centre.
    const float bass_out = linear_read_at(s.bass_line, s.bass_age);

    // 10. Balance (NaN counts as centre).
    const float b = std::isnan(frame.rotary_balance) ? 0.0f : clamp_safe(frame.rotary_balance, -1.0f, 1.0f);
    if (b != s.balance_key) {
        s.balance_key = b;
        s.horn_gain = std::pow(10.0f, kBalanceDb * b / 20.0f);
        s.drum_gain = std::pow(10.0f, -kBalanceDb * b / 20.0f);
    }
    const float wet_l = horn_out.l * s.horn_gain + bass_out + drum_out.l * s.drum_gain;
    const float wet_r = horn_out.r * s.horn_gain + bass_out + drum_out.r * s.drum_gain;

    // 11. Mix.
    const float mix = clamp_safe(frame.rotary_mix, 0.0f, 1.0f);
    return StereoSample{in.l + (wet_l - in.l) * mix, in.r + (wet_r - in.r) * mix};
}

}  // namespace kestrune::effects::rotary
