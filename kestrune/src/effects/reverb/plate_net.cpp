// Real-time rules: only `plate_net_new` allocates.
#include "kestrune/src/effects/reverb/plate_net.hpp"

#include <cmath>
#include <utility>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::reverb {

namespace {

using delay::kTankReferenceRate;

// Diffuser lengths, like the tank lengths and tap delays below, are given at kTankReferenceRate
// and scaled in plate_net_new.
constexpr float kDiffuserLengths[kPlateDiffusers] = {142, 107, 379, 277};
constexpr float kDiffuserGains[kPlateDiffusers] = {0.75f, 0.75f, 0.625f, 0.625f};
constexpr std::uint32_t kTankA[4] = {672, 4453, 1800, 3720};
constexpr std::uint32_t kTankB[4] = {908, 4217, 2656, 3163};
constexpr float kLfoHz = 1.0f;
constexpr float kTapScale = 0.6f;

struct TapSpec {
    TapLine line;
    float delay;  // samples at 29,761 Hz
    float sign;
};

// The order matters: plate_tick sums the first seven entries for the left and the last seven for
// the right. The left takes four taps from half B and three from half A, the right the reverse.
constexpr TapSpec kTaps[kPlateTaps] = {
    {TapLine::BLine1, 266, 1},   {TapLine::BLine1, 2974, 1}, {TapLine::BAp, 1913, -1},    {TapLine::BLine2, 1996, 1},
    {TapLine::ALine1, 1990, -1}, {TapLine::AAp, 187, -1},    {TapLine::ALine2, 1066, -1}, {TapLine::ALine1, 353, 1},
    {TapLine::ALine1, 3627, 1},  {TapLine::AAp, 1228, -1},   {TapLine::ALine2, 2673, 1},  {TapLine::BLine1, 2111, -1},
    {TapLine::BAp, 335, -1},     {TapLine::BLine2, 121, -1},
};

void clear_half(delay::TankHalf& h) noexcept {
    delay::delay_clear(h.mod_line);
    delay::delay_clear(h.line1);
    delay::delay_clear(h.ap_line);
    delay::delay_clear(h.line2);
    // These two values live outside the lines but carry the tail as well: output feeds the other
    // half on the next sample.
    h.damp_state = 0.0f;
    h.output = 0.0f;
}

}  // namespace

PlateNet plate_net_new(float rate) {
    PlateNet net;
    for (std::size_t k = 0; k < kPlateDiffusers; ++k)
        net.diffusers[k] =
            allpass_new(delay::scale_length(kDiffuserLengths[k], kTankReferenceRate, rate), kDiffuserGains[k]);
    // Peak excursion in samples at this rate, rounded up: at 44100 Hz it is about 23.7, so 24, and
    // extra becomes 26.
    const float headroom = std::ceil(kPlateExcursion * rate / kTankReferenceRate);
    const std::size_t extra = (headroom > 0.0f ? static_cast<std::size_t>(headroom) : 0) + 2;
    net.tank_a = delay::alloc_reverb_lines(kTankA, rate, extra);
    net.tank_b = delay::alloc_reverb_lines(kTankB, rate, extra);
    for (std::size_t k = 0; k < kPlateTaps; ++k)
        net.taps[k] =
            PlateTap{kTaps[k].line, delay::scale_length(kTaps[k].delay, kTankReferenceRate, rate), kTaps[k].sign};
    // The order must match the TapLine enumerators, which index this array. plate_tick fills its
    // TapLines in the same order.
    const delay::DelayLine* lines[6] = {&net.tank_a.line1, &net.tank_a.ap_line, &net.tank_a.line2,
                                        &net.tank_b.line1, &net.tank_b.ap_line, &net.tank_b.line2};
    for (std::size_t k = 0; k < kPlateTaps; ++k) {
        const std::size_t n = lines[static_cast<std::size_t>(net.taps[k].line)]->size();
        // Worked out once because it depends only on the line's size and the delay. With n = 100
        // and a delay of 30 the offset is 69; at write position 50 that gives 119, wrapped to slot
        // 19, which is 30 before the newest at 49. A line that changes size needs new offsets.
        net.tap_offsets[k] = n - 1 - (net.taps[k].delay < n - 1 ? net.taps[k].delay : n - 1);
    }
    net.lfo = rotation_osc_new(0.0f, kLfoHz, rate);
    net.excursion = kPlateExcursion * rate / kTankReferenceRate;
    return net;
}

void plate_net_reset(PlateNet& net) noexcept {
    for (Allpass& a : net.diffusers) delay::delay_clear(a.line);
    clear_half(net.tank_a);
    clear_half(net.tank_b);
}

namespace {

// The six tap lines in TapLine order.
struct TapLines {
    const float* data[6];
    // Copies of the write positions, right only until tank_tick moves the lines; the struct is
    // filled anew for each sample.
    std::size_t pos[6];
    std::size_t size[6];
};

inline void take_line(TapLines& t, std::size_t i, const delay::DelayLine& line) noexcept {
    t.data[i] = line.buffer.data();
    t.pos[i] = line.write_pos;
    t.size[i] = line.buffer.size();
}

// Tap k's value before the tank moves, sign applied: delay_tap(line, delay) with the line
// known at compile time.
template <std::size_t K>
[[gnu::always_inline]] inline float tap_value(const PlateNet& net, const TapLines& lines) noexcept {
    // The line comes from the constant table and not from net.taps, so changing net.taps at run
    // time does not redirect a tap.
    constexpr auto line = static_cast<std::size_t>(kTaps[K].line);
    const std::size_t n = lines.size[line];
    std::size_t idx = lines.pos[line] + net.tap_offsets[K];
    // Position and offset are both below n, so one subtraction is enough.
    if (idx >= n) idx -= n;
    return kTaps[K].sign * lines.data[line][idx];
}

template <std::size_t... K>
[[gnu::always_inline]] inline float tap_sum(const PlateNet& net, const TapLines& lines,
                                            std::index_sequence<K...>) noexcept {
    // The comma fold adds the taps strictly in index order, which fixes the rounding of the sum.
    float sum = 0.0f;
    ((sum += tap_value<K>(net, lines)), ...);
    return sum;
}

template <std::size_t First, std::size_t... K>
constexpr std::index_sequence<(First + K)...> offset_taps(std::index_sequence<K...>) {
    // Only the return type matters: with First = 7, the indices 0 to 6 become 7 to 13.
    return {};
}

// The sample `d` back (read before this sample's push), then pushes v: one index for both.
[[gnu::always_inline]] inline float exchange(delay::DelayLine& line, std::size_t d, float v) noexcept {
    const std::size_t n = line.buffer.size();
    // d counts samples from 1, so d back is age d - 1 before the push. A d beyond the line is cut
    // to its length.
    const std::size_t age = (d < n ? d : n) - 1;
    float* buf = line.buffer.data();
    const std::size_t at = line.write_pos;
    std::size_t idx = at + (n - 1 - age);
    if (idx >= n) idx -= n;
    // The read must come before the write: with d equal to n both use the same slot, and the
    // oldest sample would be lost.
    const float y = buf[idx];
    buf[at] = v;
    line.write_pos = at + 1 == n ? 0 : at + 1;
    return y;
}

// diffuser_tick of the delay module, inlined here with the same operations in the same order:
// modulated all-pass, plain delay, damping, second all-pass, second plain delay.
[[gnu::always_inline]] inline void tank_tick(delay::TankHalf& half, float x, float mod,
                                             const delay::DecayParams& params) noexcept {
    // mod shifts the read point by a fractional number of samples around mod_delay; minus 1 turns
    // the delay into an age, as in exchange.
    const float c = delay::delay_read(half.mod_line, mod + static_cast<float>(half.mod_delay) - 1.0f);
    const float q = x + half.mod_gain * c;
    delay::delay_push(half.mod_line, flush_normal(q));
    const float o = c - half.mod_gain * q;

    const float y1 = exchange(half.line1, half.delay1, flush_normal(o));
    const float s = (1.0f - params.damp) * y1 + params.damp * half.damp_state;
    half.damp_state = flush_normal(s);
    // Blends the damped signal with the undamped read, then applies the loss for this half. The
    // flushed damp_state is used, so what is heard matches what is kept.
    const float u = ((1.0f - params.mix) * half.damp_state + params.mix * y1) * params.gain;

    // The all-pass reads its line before the push, which needs the read value: read, then push.
    const std::size_t n2 = half.ap_line.buffer.size();
    const float y2 = delay::delay_tap(half.ap_line, (half.ap_delay < n2 ? half.ap_delay : n2) - 1);
    const float q2 = u + half.ap_gain * y2;
    delay::delay_push(half.ap_line, flush_normal(q2));
    const float o2 = y2 - half.ap_gain * q2;

    // The value leaving line2 is kept in the half, where plate_tick picks it up for the other half
    // on the next sample.
    half.output = exchange(half.line2, half.delay2, flush_normal(o2));
}

// The network for one sample (plate_net_tick and each sample of plate_net_run).
[[gnu::always_inline]] inline StereoSample plate_tick(PlateNet& net, float a, float b) noexcept {
    // The tank has a single input, so the pair is averaged to mono; the stereo image comes from
    // the two tap sets.
    float d = (a + b) / 2.0f;
    for (Allpass& ap : net.diffusers) d = allpass_tick(ap, d);

    // Taps before the tank moves; the tap table is fixed, so each tap's line is too.
    TapLines lines;
    take_line(lines, 0, net.tank_a.line1);
    take_line(lines, 1, net.tank_a.ap_line);
    take_line(lines, 2, net.tank_a.line2);
    take_line(lines, 3, net.tank_b.line1);
    take_line(lines, 4, net.tank_b.ap_line);
    take_line(lines, 5, net.tank_b.line2);
    constexpr std::size_t half = kPlateTaps / 2;
    const float sum_l = tap_sum(net, lines, std::make_index_sequence<half>{});
    const float sum_r = tap_sum(net, lines, offset_taps<half>(std::make_index_sequence<half>{}));
    const float out_gain = kTapScale * net.gain;

    rotation_osc_step(net.lfo);
    // Half A overwrites its output in the next call, so the old value is saved for half B. Both
    // halves then receive the other's output from the previous sample, whichever runs first.
    const float pa = net.tank_a.output;
    // The halves take the sine and cosine of one oscillator, so their modulation is a quarter turn
    // apart: when one is at its peak, the other passes through its nominal delay.
    tank_tick(net.tank_a, d + net.decay * net.tank_b.output, net.lfo.s * net.excursion, net.tank_params);
    tank_tick(net.tank_b, d + net.decay * pa, net.lfo.c * net.excursion, net.tank_params);
    // The sums were taken before the tank moved, so this sample's input is not in them yet.
    return {out_gain * sum_l, out_gain * sum_r};
}

}  // namespace

StereoSample plate_net_tick(PlateNet& net, float a, float b) noexcept { return plate_tick(net, a, b); }

void plate_net_run(PlateNet& net, const float* a, const float* b, float* out_l, float* out_r, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        // Shares plate_tick with plate_net_tick, so a block and single calls give the same
        // samples. With n = 0 nothing is touched.
        const StereoSample o = plate_tick(net, a[i], b[i]);
        out_l[i] = o.l;
        out_r[i] = o.r;
    }
}

}  // namespace kestrune::effects::reverb
