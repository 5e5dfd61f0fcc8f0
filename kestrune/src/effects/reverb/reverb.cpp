// Real-time rules: only `reverb_state_new` allocates.
#include "kestrune/src/effects/reverb/reverb.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::effects::reverb {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr std::size_t kRoom = 0;
constexpr std::size_t kHall = 1;
constexpr std::size_t kPlate = 2;

// Gain, mix and damping of one recirculating line of `delay` samples decaying in `t` seconds.
inline CombCoefs line_coefs(std::size_t delay, float t, float rate, float damp) noexcept {
    const float gain = std::pow(10.0f, -3.0f * static_cast<float>(delay) / (t * rate));
    const float g2 = gain * gain;
    return CombCoefs{gain, g2 * g2, damp};
}

// Output-gain normaliser of a comb bank with mean gain G, mix M and damping P: the mean over
// 31.25 Hz .. 8 kHz (octaves below 0.45 rate) of 1 / (1 - x) (`room`) or x / (1 - x), with
// x = |F|^2 G^2 the loop's power gain. 1 when no frequency qualifies (very low rates).
float loop_power_mean(float g, float m, float p, float rate, bool room) noexcept {
    float acc = 0.0f;
    int count = 0;
    for (float f = 31.25f; f <= 8000.0f && f < 0.45f * rate; f *= 2.0f) {
        const float w = kTwoPi * f / rate;
        // F = M + K / (1 - P e^{-jw}), K = (1 - M)(1 - P).
        const float den_re = 1.0f - p * std::cos(w);
        const float den_im = p * std::sin(w);
        const float den2 = den_re * den_re + den_im * den_im;
        const float k = (1.0f - m) * (1.0f - p);
        const float f_re = m + k * den_re / den2;
        const float f_im = -k * den_im / den2;
        const float x = (f_re * f_re + f_im * f_im) * g * g;
        acc += room ? 1.0f / (1.0f - x) : x / (1.0f - x);
        ++count;
    }
    if (count == 0) return 1.0f;
    return acc / static_cast<float>(count);
}

inline float clean(float v) noexcept { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

ReverbState reverb_state_new(float sample_rate) {
    ReverbState s;
    s.room = room_net_new(sample_rate);
    s.hall = hall_net_new(sample_rate);
    s.plate = plate_net_new(sample_rate);
    const float quarter = std::floor(kMaxPredelayS * sample_rate);
    const std::size_t len = quarter > 2.0f ? static_cast<std::size_t>(quarter) : 2;
    s.predelay_l = delay::DelayLine(len);
    s.predelay_r = delay::DelayLine(len);
    s.rate = sample_rate;
    s.smooth_coef = 1.0f - std::exp(-1.0f / (0.05f * sample_rate));
    s.fade_step = 1.0f / (0.02f * sample_rate);
    s.predelay_step = 1.0f / (0.02f * sample_rate);
    const float limit = 0.1f * sample_rate;
    s.silence_limit = limit > 0.0f ? static_cast<std::uint32_t>(limit) : 0;
    return s;
}

float reverb_decay_time(std::size_t index, float size) noexcept {
    switch (index) {
        case kRoom:
            return -4134.0f / (44100.0f * std::log10(0.7f + 0.28f * size));
        case kHall:
            return std::pow(12.0f, size);
        case kPlate:
            return 0.8f * std::pow(10.0f, size);
        default:
            return 1.0f;
    }
}

float reverb_damping_hz(float damp) noexcept { return 20000.0f * std::pow(20.0f, -damp); }

void reverb_update(ReverbState& s, std::size_t index) noexcept {
    if (index >= kReverbNets) return;
    const float fs = s.rate;
    const float t = reverb_decay_time(index, s.size);
    const float damp = std::exp(-kTwoPi * reverb_damping_hz(s.damp) / fs);

    if (index == kRoom) {
        RoomNet& net = s.room;
        float g = 0.0f, m = 0.0f, p = 0.0f;
        for (std::size_t k = 0; k < kRoomCombs; ++k) {
            net.comb_coefs_l[k] = line_coefs(net.combs_l[k].delay, t, fs, damp);
            net.comb_coefs_r[k] = line_coefs(net.combs_r[k].delay, t, fs, damp);
            g += net.comb_coefs_l[k].gain;
            m += net.comb_coefs_l[k].mix;
            p += net.comb_coefs_l[k].damp;
        }
        room_net_set_coefs(net);
        constexpr float n = static_cast<float>(kRoomCombs);
        net.gain = 0.0637f / std::sqrt(loop_power_mean(g / n, m / n, p / n, fs, true));
    } else if (index == kHall) {
        HallNet& net = s.hall;
        float g = 0.0f, m = 0.0f, p = 0.0f;
        for (std::size_t k = 0; k < kHallLines; ++k) {
            net.coefs[k] = line_coefs(net.delays[k], t, fs, damp);
            g += net.coefs[k].gain;
            m += net.coefs[k].mix;
            p += net.coefs[k].damp;
        }
        hall_net_set_coefs(net);
        constexpr float n = static_cast<float>(kHallLines);
        net.gain = 1.95f / std::sqrt(loop_power_mean(g / n, m / n, p / n, fs, false));
    } else {
        PlateNet& net = s.plate;
        const float g = std::pow(10.0f, -0.60390586f / t);
        const float g2 = g * g;
        const float g4 = g2 * g2;
        net.tank_params = delay::DecayParams{g, g4 * g4, damp};
        net.decay = g;
        const float ap = clamp_safe(g + 0.15f, 0.25f, 0.5f);
        net.tank_a.ap_gain = ap;
        net.tank_b.ap_gain = ap;
        net.gain = 1.0f / std::sqrt(0.354f * t + 0.82f);
    }
}

void reverb_net_reset(ReverbState& s, std::size_t index) noexcept {
    switch (index) {
        case kRoom:
            room_net_reset(s.room);
            break;
        case kHall:
            hall_net_reset(s.hall);
            break;
        case kPlate:
            plate_net_reset(s.plate);
            break;
        default:
            break;
    }
}

void set_predelay(ReverbState& s, float seconds) noexcept {
    if (!std::isfinite(seconds)) return;
    const std::size_t len = s.predelay_l.size();
    const std::size_t limit = len > 4 ? len - 4 : 0;
    const std::size_t samples = delay::round_to_size(clamp_safe(seconds, 0.0f, kMaxPredelayS) * s.rate);
    s.predelay = samples < limit ? samples : limit;
}

void reverb_reset(ReverbState& s) noexcept {
    // A network that never ran since its last clear is still clear; one that becomes active
    // later is cleared then (start_network).
    for (std::size_t k = 0; k < kReverbNets; ++k) {
        if (s.written[k]) reverb_net_reset(s, k);
        s.written[k] = false;
    }
    delay::delay_clear(s.predelay_l);
    delay::delay_clear(s.predelay_r);
    s.first_sample = true;
    s.steady = false;
}

namespace {

// The first sample after construction or reset: no glide, no crossfade, every network's
// coefficients computed.
[[gnu::noinline]] void start_reverb(ReverbState& s, std::size_t selected, float size, float damping) noexcept {
    s.first_sample = false;
    s.size = size;
    s.damp = damping;
    for (std::size_t k = 0; k < kReverbNets; ++k) {
        s.weights[k] = k == selected ? 1.0f : 0.0f;
        s.active[k] = k == selected;
        s.silence[k] = 0;
    }
    if (selected < kReverbNets) s.written[selected] = true;
    s.settled = selected;
    s.predelay_fade = 1.0f;
    s.predelay_from = s.predelay_to = s.predelay;
    for (std::size_t k = 0; k < kReverbNets; ++k) reverb_update(s, k);
    s.last_size = s.size;
    s.last_damp = s.damp;
    s.update_counter = 0;
}

// One step of the network crossfade. Once the selected weight is 1 and the others 0 the step
// changes nothing, so the caller skips it until the selection changes.
[[gnu::noinline]] void fade_weights(ReverbState& s, std::size_t selected) noexcept {
    bool settled = true;
    for (std::size_t k = 0; k < kReverbNets; ++k) {
        s.weights[k] =
            k == selected ? min_safe(s.weights[k] + s.fade_step, 1.0f) : max_safe(s.weights[k] - s.fade_step, 0.0f);
        settled = settled && s.weights[k] == (k == selected ? 1.0f : 0.0f);
    }
    s.settled = settled ? selected : kReverbNets;
}

[[gnu::noinline]] void start_network(ReverbState& s, std::size_t selected) noexcept {
    reverb_net_reset(s, selected);
    s.active[selected] = true;
    s.written[selected] = true;
    s.silence[selected] = 0;
    reverb_update(s, selected);
}

// Whether size or damping moved far enough since the last update for new coefficients.
inline bool coefficients_due(const ReverbState& s) noexcept {
    return std::fabs(s.size - s.last_size) > 0.0001f || std::fabs(s.damp - s.last_damp) > 0.0001f;
}

// Every 32 samples: new coefficients for the active networks when size or damping moved.
[[gnu::noinline]] void check_coefficients(ReverbState& s) noexcept {
    s.update_counter = 0;
    if (coefficients_due(s)) {
        s.last_size = s.size;
        s.last_damp = s.damp;
        for (std::size_t k = 0; k < kReverbNets; ++k)
            if (s.active[k]) reverb_update(s, k);
    }
}

// The pre-delayed pair (taps on the lines just pushed, so 0 is the current input), crossfading
// between the old and the new tap for 20 ms after a change.
inline StereoSample predelay_tick(ReverbState& s, float xl, float xr) noexcept {
    delay::DelayLine& line_l = s.predelay_l;
    delay::DelayLine& line_r = s.predelay_r;
    if (s.predelay_fade >= 1.0f && s.predelay_to != s.predelay) {
        s.predelay_from = s.predelay_to;
        s.predelay_to = s.predelay;
        s.predelay_fade = 0.0f;
    }
    const std::size_t n = line_l.buffer.size();
    if (s.predelay_fade < 1.0f || line_r.write_pos != line_l.write_pos || line_r.buffer.size() != n) {
        delay::delay_push(line_l, xl);
        delay::delay_push(line_r, xr);
        if (s.predelay_fade < 1.0f) {
            s.predelay_fade = min_safe(s.predelay_fade + s.predelay_step, 1.0f);
            const float f = s.predelay_fade;
            return {
                (1.0f - f) * delay::delay_tap(line_l, s.predelay_from) + f * delay::delay_tap(line_l, s.predelay_to),
                (1.0f - f) * delay::delay_tap(line_r, s.predelay_from) + f * delay::delay_tap(line_r, s.predelay_to)};
        }
        return {delay::delay_tap(line_l, s.predelay_to), delay::delay_tap(line_r, s.predelay_to)};
    }
    // The usual case: the pair pushed together, one index for both (delay_push and delay_tap).
    std::size_t at = line_l.write_pos;
    line_l.buffer[at] = xl;
    line_r.buffer[at] = xr;
    if (++at == n) at = 0;
    line_l.write_pos = at;
    line_r.write_pos = at;
    const std::size_t age = s.predelay_to < n - 1 ? s.predelay_to : n - 1;
    std::size_t idx = at + (n - 1 - age);
    if (idx >= n) idx -= n;
    return {line_l.buffer[idx], line_r.buffer[idx]};
}

// Silence tracking of a network that ran this sample: a deselected network with no input
// switches off after `silence_limit` silent samples.
inline void track_silence(ReverbState& s, std::size_t k, std::size_t selected, float w, StereoSample o) noexcept {
    if (k == selected) {
        s.silence[k] = 0;
    } else if (w == 0.0f && std::fabs(o.l) + std::fabs(o.r) < kSilenceLevel) {
        if (++s.silence[k] >= s.silence_limit) s.active[k] = false;
    } else {
        s.silence[k] = 0;
    }
}

// Width and mix of the summed network outputs.
inline StereoSample width_and_mix(float sum_l, float sum_r, float width, float width_gain, StereoSample in,
                                  float mix) noexcept {
    const float mid = (sum_l + sum_r) / 2.0f;
    const float side = (sum_l - sum_r) / 2.0f * width;
    const float wet_l = (mid + side) * width_gain;
    const float wet_r = (mid - side) * width_gain;
    return {in.l + (wet_l - in.l) * mix, in.r + (wet_r - in.r) * mix};
}

inline std::uint32_t float_bits(float v) noexcept { return std::bit_cast<std::uint32_t>(v); }

// After a full sample: whether the next one, given a frame with the same reverb values and an
// unchanged target pre-delay, needs nothing but the settled sample. That holds when the
// crossfade has ended with only the selected network running and the pre-delay is steady on a
// pair of lines pushed together. A glide that has stopped (its step changes nothing, bit for
// bit) is skipped. The values the settled sample needs are kept with it.
void note_steady(ReverbState& s, const FxFrame& frame, std::size_t selected, float size, float damping,
                 float width) noexcept {
    const delay::DelayLine& line_l = s.predelay_l;
    const delay::DelayLine& line_r = s.predelay_r;
    const std::size_t n = line_l.buffer.size();
    bool steady = s.settled == selected && s.silence[selected] == 0 && s.predelay_fade >= 1.0f &&
                  s.predelay_to == s.predelay && line_r.buffer.size() == n && line_r.write_pos == line_l.write_pos &&
                  line_l.write_pos < n;
    for (std::size_t k = 0; k < kReverbNets; ++k) steady = steady && s.active[k] == (k == selected);
    s.steady = steady;
    if (!steady) return;
    // The next sample's targets (a non-finite frame value made the target the value before this
    // sample's step, which that step left unchanged).
    s.steady_size = size;
    s.steady_damp = damping;
    s.steady_glide = float_bits(s.size + s.smooth_coef * (s.steady_size - s.size)) != float_bits(s.size) ||
                     float_bits(s.damp + s.smooth_coef * (s.steady_damp - s.damp)) != float_bits(s.damp);
    s.steady_type = frame.reverb_type;
    s.steady_size_bits = float_bits(frame.reverb_size);
    s.steady_damp_bits = float_bits(frame.reverb_damp);
    s.steady_width_bits = float_bits(frame.reverb_width);
    s.steady_width = width;
    s.steady_width_gain = 1.0f + 0.2f * (1.0f - width);
    const std::size_t age = s.predelay_to < n - 1 ? s.predelay_to : n - 1;
    s.steady_predelay_len = n;
    s.steady_predelay_back = n - 1 - age;
}

// The full sample: glide, crossfades, coefficient checks, pre-delay fades, every active network
// and its silence tracking.
[[gnu::noinline]] StereoSample full_sample(ReverbState& s, StereoSample in, const FxFrame& frame) noexcept {
    const float xl = clean(in.l);
    const float xr = clean(in.r);
    const std::size_t selected = frame.reverb_type < kReverbNets ? frame.reverb_type : kReverbNets - 1;

    const float size = std::isfinite(frame.reverb_size) ? clamp_safe(frame.reverb_size, 0.0f, 1.0f) : s.size;
    const float damping = std::isfinite(frame.reverb_damp) ? clamp_safe(frame.reverb_damp, 0.0f, 1.0f) : s.damp;
    const float width = std::isfinite(frame.reverb_width) ? clamp_safe(frame.reverb_width, 0.0f, 1.0f) : 1.0f;

    if (s.first_sample) {
        start_reverb(s, selected, size, damping);
    } else {
        s.size += s.smooth_coef * (size - s.size);
        s.damp += s.smooth_coef * (damping - s.damp);
    }
    if (s.settled != selected) fade_weights(s, selected);
    if (!s.active[selected]) start_network(s, selected);
    if (++s.update_counter > kUpdateInterval - 1) check_coefficients(s);

    const StereoSample p = predelay_tick(s, xl, xr);

    // Networks in the order Room, Hall, Plate; the weights act on the inputs only.
    float sum_l = 0.0f;
    float sum_r = 0.0f;
    if (s.active[kRoom]) {
        const float w = s.weights[kRoom];
        const StereoSample o = room_net_tick(s.room, p.l * w, p.r * w);
        sum_l += o.l;
        sum_r += o.r;
        track_silence(s, kRoom, selected, w, o);
    }
    if (s.active[kHall]) {
        const float w = s.weights[kHall];
        const StereoSample o = hall_net_tick(s.hall, p.l * w, p.r * w);
        sum_l += o.l;
        sum_r += o.r;
        track_silence(s, kHall, selected, w, o);
    }
    if (s.active[kPlate]) {
        const float w = s.weights[kPlate];
        const StereoSample o = plate_net_tick(s.plate, p.l * w, p.r * w);
        sum_l += o.l;
        sum_r += o.r;
        track_silence(s, kPlate, selected, w, o);
    }

    note_steady(s, frame, selected, size, damping, width);
    return width_and_mix(sum_l, sum_r, width, 1.0f + 0.2f * (1.0f - width), in, frame.reverb_mix);
}

// The settled sample: what the full path does when the crossfades are over. The weights (1 for
// the running network, so its inputs are the pre-delay taps unchanged) and the silence counter
// stay as they are.
inline StereoSample settled_sample(ReverbState& s, StereoSample in, float mix) noexcept {
    const float xl = clean(in.l);
    const float xr = clean(in.r);
    if (s.steady_glide) {
        s.size += s.smooth_coef * (s.steady_size - s.size);
        s.damp += s.smooth_coef * (s.steady_damp - s.damp);
    }
    if (++s.update_counter > kUpdateInterval - 1) check_coefficients(s);

    float* buf_l = s.predelay_l.buffer.data();
    float* buf_r = s.predelay_r.buffer.data();
    const std::size_t n = s.steady_predelay_len;
    std::size_t at = s.predelay_l.write_pos;
    buf_l[at] = xl;
    buf_r[at] = xr;
    if (++at == n) at = 0;
    s.predelay_l.write_pos = at;
    s.predelay_r.write_pos = at;
    std::size_t idx = at + s.steady_predelay_back;
    if (idx >= n) idx -= n;
    const float pl = buf_l[idx];
    const float pr = buf_r[idx];

    StereoSample o;
    switch (s.settled) {
        case kRoom:
            o = room_net_tick(s.room, pl, pr);
            break;
        case kHall:
            o = hall_net_tick(s.hall, pl, pr);
            break;
        default:
            o = plate_net_tick(s.plate, pl, pr);
            break;
    }
    // The sums start from 0 as in the full path (0 + -0 is +0).
    return width_and_mix(0.0f + o.l, 0.0f + o.r, s.steady_width, s.steady_width_gain, in, mix);
}

// The settled network over n <= kRoomRunMax pre-delayed pairs.
inline void settled_network_run(ReverbState& s, const float* pl, const float* pr, float* ol, float* orr,
                                std::size_t n) noexcept {
    switch (s.settled) {
        case kRoom:
            room_net_run(s.room, pl, pr, ol, orr, n);
            break;
        case kHall:
            hall_net_run(s.hall, pl, pr, ol, orr, n);
            break;
        default:
            plate_net_run(s.plate, pl, pr, ol, orr, n);
            break;
    }
}

// l[i] = clean(in[i].l), r[i] = clean(in[i].r) for i < n, four pairs at a time.
void push_clean(float* l, float* r, const StereoSample* in, std::size_t n) noexcept {
    using Vec4 = float __attribute__((vector_size(16)));
    using Mask4 = std::int32_t __attribute__((vector_size(16)));
    constexpr std::int32_t kExponent = 0x7f800000;  // all ones: infinity or NaN
    const auto cleaned = [](Vec4 v) {
        const Mask4 bits = reinterpret_cast<Mask4>(v);
        return reinterpret_cast<Vec4>(bits & ((bits & kExponent) != kExponent));
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Vec4 p, q;
        std::memcpy(&p, in + i, sizeof p);
        std::memcpy(&q, in + i + 2, sizeof q);
        const Vec4 vl = cleaned(__builtin_shufflevector(p, q, 0, 2, 4, 6));
        const Vec4 vr = cleaned(__builtin_shufflevector(p, q, 1, 3, 5, 7));
        std::memcpy(l + i, &vl, sizeof vl);
        std::memcpy(r + i, &vr, sizeof vr);
    }
    for (; i < n; ++i) {
        l[i] = clean(in[i].l);
        r[i] = clean(in[i].r);
    }
}

// The pre-delay of n <= kRoomRunMax settled samples: pushes the cleaned inputs on both lines
// and reads the taps into pl and pr, what n settled samples do one by one. With a line of at
// least 2 kRoomRunMax samples the pushes and the reads can each go as a block: a tap younger
// than the run reads pushes of the run (so the pushes go first), an older one reads only what
// was there before (so the reads go first, before a push of the run lands on it).
void predelay_run(ReverbState& s, const StereoSample* in, float* pl, float* pr, std::size_t n) noexcept {
    float* buf_l = s.predelay_l.buffer.data();
    float* buf_r = s.predelay_r.buffer.data();
    const std::size_t len = s.steady_predelay_len;
    const std::size_t back = s.steady_predelay_back;
    std::size_t at = s.predelay_l.write_pos;
    if (len < 2 * kRoomRunMax) {
        for (std::size_t i = 0; i < n; ++i) {
            buf_l[at] = clean(in[i].l);
            buf_r[at] = clean(in[i].r);
            if (++at == len) at = 0;
            std::size_t idx = at + back;
            if (idx >= len) idx -= len;
            pl[i] = buf_l[idx];
            pr[i] = buf_r[idx];
        }
    } else {
        const std::size_t age = len - 1 - back;
        // The first sample's tap: at + 1 + back, wrapped.
        std::size_t tap = at + back + 1;
        if (tap >= len) tap -= len;
        const auto push = [&] {
            const std::size_t first = std::min(n, len - at);
            push_clean(buf_l + at, buf_r + at, in, first);
            push_clean(buf_l, buf_r, in + first, n - first);
        };
        const auto read = [&] {
            const std::size_t first = std::min(n, len - tap);
            std::memcpy(pl, buf_l + tap, first * sizeof(float));
            std::memcpy(pr, buf_r + tap, first * sizeof(float));
            std::memcpy(pl + first, buf_l, (n - first) * sizeof(float));
            std::memcpy(pr + first, buf_r, (n - first) * sizeof(float));
        };
        if (age < n) {
            push();
            read();
        } else {
            read();
            push();
        }
        at += n;
        if (at >= len) at -= len;
    }
    s.predelay_l.write_pos = at;
    s.predelay_r.write_pos = at;
}

// Width and mix of n settled samples with one mix, the sums from +0 as in the full path.
QUORLE_SIMD_BODY void mix_run_body(float width, float width_gain, float mix, const StereoSample* in, const float* ol,
                                   const float* orr, StereoSample* out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = width_and_mix(0.0f + ol[i], 0.0f + orr[i], width, width_gain, in[i], mix);
}

QUORLE_AVX2 void mix_run_avx2(float width, float width_gain, float mix, const StereoSample* in, const float* ol,
                              const float* orr, StereoSample* out, std::size_t n) noexcept {
    mix_run_body(width, width_gain, mix, in, ol, orr, out, n);
}

inline void mix_run(const ReverbState& s, float mix, const StereoSample* in, const float* ol, const float* orr,
                    StereoSample* out, std::size_t n) noexcept {
    if (synthesis::quorle::simd_wide())
        return mix_run_avx2(s.steady_width, s.steady_width_gain, mix, in, ol, orr, out, n);
    mix_run_body(s.steady_width, s.steady_width_gain, mix, in, ol, orr, out, n);
}

// settled_sample over n <= kRoomRunMax samples whose frames all take the settled path: the
// pre-delay of the run first, then the network over the run, split where a check changes the
// coefficients (the samples before it ran on the old ones), then width and mix. Without a
// glide size and damping stay put, so the one check a run can meet is found by counting.
void settled_run(ReverbState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out, std::size_t n,
                 bool same_frame) noexcept {
    float pl[kRoomRunMax], pr[kRoomRunMax];
    float ol[kRoomRunMax], orr[kRoomRunMax];
    predelay_run(s, in, pl, pr, n);
    std::size_t done = 0;  // samples through the network
    if (s.steady_glide) {
        for (std::size_t i = 0; i < n; ++i) {
            s.size += s.smooth_coef * (s.steady_size - s.size);
            s.damp += s.smooth_coef * (s.steady_damp - s.damp);
            if (++s.update_counter > kUpdateInterval - 1) {
                if (coefficients_due(s) && i > done) {
                    settled_network_run(s, pl + done, pr + done, ol + done, orr + done, i - done);
                    done = i;
                }
                check_coefficients(s);
            }
        }
    } else {
        // The sample whose count reaches the interval.
        const std::uint32_t count = s.update_counter;
        const std::size_t due_at = count < kUpdateInterval - 1 ? kUpdateInterval - 1 - count : 0;
        if (due_at < n) {
            if (coefficients_due(s) && due_at > 0) {
                settled_network_run(s, pl, pr, ol, orr, due_at);
                done = due_at;
            }
            check_coefficients(s);
            s.update_counter = static_cast<std::uint32_t>(n - 1 - due_at);
        } else {
            s.update_counter = count + static_cast<std::uint32_t>(n);
        }
    }
    settled_network_run(s, pl + done, pr + done, ol + done, orr + done, n - done);
    if (same_frame) {
        mix_run(s, frames[0].reverb_mix, in, ol, orr, out, n);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = width_and_mix(0.0f + ol[i], 0.0f + orr[i], s.steady_width, s.steady_width_gain, in[i],
                                   frames[i].reverb_mix);
    }
}

// The full samples of n <= kRoomRunMax frames that differ from the settled ones only in size,
// damping and width (each a new glide target or width, as after a settled sample whose frame
// moved them): with the crossfade over and the pre-delay steady, a full sample is the settled
// sample with its own targets and width, and it leaves the state steady with that frame's values.
void moving_run(ReverbState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out,
                std::size_t n) noexcept {
    float pl[kRoomRunMax], pr[kRoomRunMax];
    float ol[kRoomRunMax], orr[kRoomRunMax];
    float widths[kRoomRunMax];
    predelay_run(s, in, pl, pr, n);
    std::size_t done = 0;  // samples through the network
    float size = s.size;
    float damping = s.damp;
    for (std::size_t i = 0; i < n; ++i) {
        const FxFrame& f = frames[i];
        size = std::isfinite(f.reverb_size) ? clamp_safe(f.reverb_size, 0.0f, 1.0f) : s.size;
        damping = std::isfinite(f.reverb_damp) ? clamp_safe(f.reverb_damp, 0.0f, 1.0f) : s.damp;
        widths[i] = std::isfinite(f.reverb_width) ? clamp_safe(f.reverb_width, 0.0f, 1.0f) : 1.0f;
        s.size += s.smooth_coef * (size - s.size);
        s.damp += s.smooth_coef * (damping - s.damp);
        if (++s.update_counter > kUpdateInterval - 1) {
            if (coefficients_due(s) && i > done) {
                settled_network_run(s, pl + done, pr + done, ol + done, orr + done, i - done);
                done = i;
            }
            check_coefficients(s);
        }
    }
    settled_network_run(s, pl + done, pr + done, ol + done, orr + done, n - done);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = width_and_mix(0.0f + ol[i], 0.0f + orr[i], widths[i], 1.0f + 0.2f * (1.0f - widths[i]), in[i],
                               frames[i].reverb_mix);
    }
    // What note_steady keeps after the last sample (the rest of it holds as it was).
    const FxFrame& last = frames[n - 1];
    const float width = widths[n - 1];
    s.steady_size = size;
    s.steady_damp = damping;
    s.steady_glide = float_bits(s.size + s.smooth_coef * (s.steady_size - s.size)) != float_bits(s.size) ||
                     float_bits(s.damp + s.smooth_coef * (s.steady_damp - s.damp)) != float_bits(s.damp);
    s.steady_size_bits = float_bits(last.reverb_size);
    s.steady_damp_bits = float_bits(last.reverb_damp);
    s.steady_width_bits = float_bits(last.reverb_width);
    s.steady_width = width;
    s.steady_width_gain = 1.0f + 0.2f * (1.0f - width);
}

// Whether the frame takes the settled path (process_reverb's test; settled samples change none
// of what it reads).
inline bool takes_settled(const ReverbState& s, const FxFrame& frame) noexcept {
    return s.steady && frame.reverb_type == s.steady_type && s.predelay == s.predelay_to &&
           float_bits(frame.reverb_size) == s.steady_size_bits && float_bits(frame.reverb_damp) == s.steady_damp_bits &&
           float_bits(frame.reverb_width) == s.steady_width_bits;
}

// Whether the frame takes moving_run: the settled path but for size, damping and width.
inline bool takes_moving(const ReverbState& s, const FxFrame& frame) noexcept {
    return s.steady && frame.reverb_type == s.steady_type && s.predelay == s.predelay_to;
}

}  // namespace

void process_reverb_run(ReverbState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out, std::size_t n,
                        bool same_frame) noexcept {
    std::size_t i = 0;
    while (i < n) {
        if (!takes_settled(s, frames[i])) {
            if (!same_frame && takes_moving(s, frames[i])) {
                // A moving sample changes nothing takes_moving reads, and a settled sample is a
                // moving one whose values stayed.
                const std::size_t last = std::min(n, i + kRoomRunMax);
                std::size_t end = i + 1;
                while (end < last && takes_moving(s, frames[end])) ++end;
                moving_run(s, frames + i, in + i, out + i, end - i);
                i = end;
                continue;
            }
            out[i] = full_sample(s, in[i], frames[i]);
            ++i;
            continue;
        }
        // Settled samples change nothing the test reads: with one frame the rest of the run is settled too.
        std::size_t end = std::min(n, i + kRoomRunMax);
        if (!same_frame) {
            std::size_t last = i + 1;
            while (last < end && takes_settled(s, frames[last])) ++last;
            end = last;
        }
        settled_run(s, frames + i, in + i, out + i, end - i, same_frame);
        i = end;
    }
}

StereoSample process_reverb(ReverbState& s, StereoSample in, const FxFrame& frame) noexcept {
    if (takes_settled(s, frame)) return settled_sample(s, in, frame.reverb_mix);
    return full_sample(s, in, frame);
}

}  // namespace kestrune::effects::reverb
