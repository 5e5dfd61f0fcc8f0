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
    const filter::SvfOutputs x = filter::svf_step(s.crossover, m, kCrossoverHz, kCriticalK, r);
    const filter::SvfOutputs ls = filter::svf_step(s.low_split, x.low, kLowSplitHz, kCriticalK, r);
    const float bass = ls.low;
    const float drum = -ls.high;
    const filter::SvfOutputs ap = filter::svf_step(s.horn_allpass, -x.high, kLowSplitHz, kCriticalK, r);
    const float horn0 = ap.low - ap.high;

    // 4. Horn voicing: presence peak, then a Butterworth low-pass.
    const float horn1 = eq::biquad_step(s.horn_peak, horn0);
    const float horn = filter::svf_tick(s.horn_lowpass, horn1, kHornLowpassHz, kButterworthResonance, r);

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
    const float bass_out = linear_read(s.bass_line, r * d / kSpeedOfSound);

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
