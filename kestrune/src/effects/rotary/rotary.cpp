#include "kestrune/src/effects/rotary/rotary.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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
    if (std::isfinite(sum)) [[likely]] return;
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
    if (smallest >= kTinyState) [[likely]] return;
    for (filter::SvfFilter* f : {&b.crossover, &b.low_split, &b.horn_allpass, &b.horn_lowpass}) {
        if (std::fabs(f->state1) < kTinyState && std::fabs(f->state2) < kTinyState) filter::svf_clear(*f);
    }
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
    const filter::SvfOutputs x = svf_plain_step(b.crossover, m, kCriticalK);
    const filter::SvfOutputs ls = svf_plain_step(b.low_split, x.low, kCriticalK);
    Bands out;
    out.bass = ls.low;
    out.drum = -ls.high;
    const filter::SvfOutputs ap = svf_plain_step(b.horn_allpass, -x.high, kCriticalK);
    const float horn0 = ap.low - ap.high;

    // 4. Horn voicing: presence peak, then a Butterworth low-pass.
    const float horn1 = eq::biquad_step(b.horn_peak, horn0);
    out.horn = svf_plain_step(b.horn_lowpass, horn1, filter::svf_damping(kButterworthResonance)).low;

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
        if (line.write_pos == n) line.write_pos = 0;
        i += k;
    }
}

// Steps 1 to 6 for m samples (up to kRotorRunMax), recording the rotor phases in `run`. The band
// split does not depend on the rotors, so it runs first; the filters and the rotors' motion stay
// in local copies (registers) for the whole run, and each line takes the run's samples at once.
[[gnu::optimize("no-tree-slp-vectorize")]] void step_split_and_push_run(RotaryState& s, const FxFrame* frames,
                                                                          const StereoSample* in, std::size_t m,
                                                                          RotorRun& run) noexcept {
    RotorMotion motion = motion_of(s);
    filter::SvfFilter crossover = s.crossover;
    filter::SvfFilter low_split = s.low_split;
    filter::SvfFilter horn_allpass = s.horn_allpass;
    filter::SvfFilter horn_lowpass = s.horn_lowpass;
    eq::Biquad horn_peak = s.horn_peak;
    const BandFilters b{crossover, low_split, horn_allpass, horn_lowpass, horn_peak};
    float horn[kRotorRunMax];
    float drum[kRotorRunMax];
    float bass[kRotorRunMax];
    for (std::size_t j = 0; j < m; ++j) {
        const Bands x = band_split(b, in[j]);
        horn[j] = x.horn;
        drum[j] = x.drum;
        bass[j] = x.bass;
    }
    s.crossover = crossover;
    s.low_split = low_split;
    s.horn_allpass = horn_allpass;
    s.horn_lowpass = horn_lowpass;
    s.horn_peak = horn_peak;
    push_run(s.horn_line, horn, m);
    push_run(s.drum_line, drum, m);
    push_run(s.bass_line, bass, m);
    for (std::size_t j = 0; j < m; ++j) {
        step_rotors(s, motion, frames[j].rotary_speed, frames[j].rotary_brake);
        run.horn_phase[j] = motion.horn_phase;
        run.drum_phase[j] = motion.drum_phase;
    }
    store_motion(s, motion);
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
[[gnu::always_inline]] inline StereoSample balance_and_mix(RotaryState& s, StereoSample in, const FxFrame& frame,
                                                           const RotorOutputs& rotors) noexcept {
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

}  // namespace

void process_rotary_run(RotaryState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out,
                        std::size_t n) noexcept {
    while (n > 0) {
        const std::size_t m = n < kRotorRunMax ? n : kRotorRunMax;
        if (!run_reads_fit(s, m)) [[unlikely]] {
            for (std::size_t j = 0; j < m; ++j) out[j] = process_rotary(s, in[j], frames[j]);
        } else {
            // Steps 1 to 7 for every sample, recording what rotor_mics reads of the state.
            RotorRun run;
            step_split_and_push_run(s, frames, in, m, run);
            for (std::size_t j = 0; j < m; ++j) {
                place_microphones(s, frames[j]);
                run.mic_x[j] = s.mic_lane_x[0];
                run.wall_x[j] = s.mic_lane_x[1];
                run.mic_y[j] = s.mic_lane_y[0];
                run.distance[j] = s.mic_distance_key;
                run.bass_whole[j] = static_cast<std::int32_t>(s.bass_age.whole);
                run.bass_frac[j] = s.bass_age.frac;
            }
            for (std::size_t j = m; j % 8 != 0; ++j) {  // the last group's spare lanes
                run.horn_phase[j] = run.horn_phase[m - 1];
                run.drum_phase[j] = run.drum_phase[m - 1];
                run.mic_x[j] = run.mic_x[m - 1];
                run.wall_x[j] = run.wall_x[m - 1];
                run.mic_y[j] = run.mic_y[m - 1];
                run.distance[j] = run.distance[m - 1];
                run.bass_whole[j] = run.bass_whole[m - 1];
                run.bass_frac[j] = run.bass_frac[m - 1];
            }
            // Steps 8 and 9 for the whole run, then 10 and 11 sample by sample.
            RotorOutputs rotors[kRotorRunMax];
            rotor_mics_run(s, run, m, rotors);
            for (std::size_t j = 0; j < m; ++j) out[j] = balance_and_mix(s, in[j], frames[j], rotors[j]);
        }
        frames += m;
        in += m;
        out += m;
        n -= m;
    }
}

}  // namespace kestrune::effects::rotary
