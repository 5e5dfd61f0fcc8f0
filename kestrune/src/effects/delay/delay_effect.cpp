// Real-time rules: only `delay_state_new` allocates.
#include "kestrune/src/effects/delay/delay_effect.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/delay/lane_tanh.hpp"
#include "kestrune/src/effects/delay/turn_sine.hpp"
#include "kestrune/src/params/fx_enums.hpp"

namespace kestrune::effects::delay {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr auto kPingPong = static_cast<std::uint8_t>(params::DelayType::PingPong);
constexpr auto kTape = static_cast<std::uint8_t>(params::DelayType::Tape);
constexpr auto kBbd = static_cast<std::uint8_t>(params::DelayType::Bbd);

std::size_t ceil_to_size(float v) noexcept {
    const float c = std::ceil(v);
    if (!(c > 0.0f)) return 0;
    return static_cast<std::size_t>(c);
}

// Moves v toward target by at most step.
inline float approach(float v, float target, float step) noexcept {
    return target > v ? min_safe(v + step, target) : max_safe(v - step, target);
}

// One side of the loop filter: high cut (memory a) then low cut (memory b); returns a - b.
inline float loop_filter(float u, float& a, float& b, float high_coef, float low_coef) noexcept {
    a = flush_normal(a + high_coef * (u - a));
    b = flush_normal(b + low_coef * (a - b));
    return a - b;
}

}  // namespace

DelayState delay_state_new(float sample_rate, float max_time) {
    DelayState s;
    const std::size_t main_len = ceil_to_size((max_time + kWowFlutterMaxS) * sample_rate) + 4;
    s.line_l = DelayLine(main_len);
    s.line_r = DelayLine(main_len);
    s.bbd_l = bbd_voice_new(sample_rate, max_time, kBbdNoiseSeedLeft);
    s.bbd_r = bbd_voice_new(sample_rate, max_time, kBbdNoiseSeedRight);
    s.last_low_cut = std::numeric_limits<float>::quiet_NaN();
    s.last_high_cut = std::numeric_limits<float>::quiet_NaN();
    s.rate = sample_rate;
    s.max_time = max_time;
    s.glide_step = 0.5f / sample_rate;
    s.bbd_step = 1.0f / (0.02f * sample_rate);
    s.tape_step = 1.0f / (0.2f * sample_rate);
    s.pingpong_step = 1.0f / (0.01f * sample_rate);
    return s;
}

void delay_reset(DelayState& s) noexcept {
    // The lines are not cleared here: marking both paths inactive makes the first sample that
    // uses a path clear it (main lines with their loop memories, or both voices), exactly as
    // after a model change. What is heard is the same as clearing everything now, but only the
    // lines in use are cleared, which halves the work in the sample that starts the slot.
    for (float& m : s.loop_state) m = 0.0f;
    s.wow_phase = 0.0f;
    s.flutter_phase = 0.0f;
    s.main_active = false;
    s.bbd_active = false;
    s.first_sample = true;
}

StereoSample process_delay(DelayState& s, StereoSample in, const FxFrame& frame) noexcept {
    const float fs = s.rate;
    const std::uint8_t type = frame.delay_type;
    const bool is_bbd = type == kBbd;

    const float t = std::isfinite(frame.delay_time) ? clamp_safe(frame.delay_time, 0.001f, s.max_time) : s.time;
    if (s.first_sample) {
        s.first_sample = false;
        s.time = t;
        s.bbd_mix = is_bbd ? 1.0f : 0.0f;
        s.tape_mix = type == kTape ? 1.0f : 0.0f;
        s.pingpong_mix = type == kPingPong ? 1.0f : 0.0f;
    }
    if (!is_bbd) s.last_plain_type = type;

    const float fb = std::isfinite(frame.delay_feedback) ? clamp_safe(frame.delay_feedback, 0.0f, 0.95f) : 0.0f;

    const float low_cut = frame.delay_low_cut;
    const float high_cut = frame.delay_high_cut;
    if (std::isfinite(low_cut) && std::isfinite(high_cut) &&
        (low_cut != s.last_low_cut || high_cut != s.last_high_cut)) {
        s.last_low_cut = low_cut;
        s.last_high_cut = high_cut;
        const auto [hc, lc] = cut_coeffs(low_cut, high_cut, fs);
        s.high_coef = hc;
        s.low_coef = lc;
        // Without a low cut the loop is transparent: a low-cut memory would stop following at
        // coefficient 0 but still be subtracted, a DC offset on every echo for ever.
        if (lc == 0.0f) {
            s.loop_state[1] = s.loop_state[3] = 0.0f;
            s.bbd_l.loop_lc = s.bbd_r.loop_lc = 0.0f;
        }
    }

    // A time at its target and a weight at its target stay where they are (the steps are finite
    // and not negative), so the steady state skips the glide and the ramps.
    if (s.time != t) s.time += clamp_safe(t - s.time, -s.glide_step, s.glide_step);

    const float bbd_target = is_bbd ? 1.0f : 0.0f;
    const float tape_target = type == kTape ? 1.0f : 0.0f;
    const float pingpong_target = s.last_plain_type == kPingPong ? 1.0f : 0.0f;
    if (s.bbd_mix != bbd_target) s.bbd_mix = clamp_safe(approach(s.bbd_mix, bbd_target, s.bbd_step), 0.0f, 1.0f);
    if (s.tape_mix != tape_target) s.tape_mix = clamp_safe(approach(s.tape_mix, tape_target, s.tape_step), 0.0f, 1.0f);
    if (s.pingpong_mix != pingpong_target)
        s.pingpong_mix = clamp_safe(approach(s.pingpong_mix, pingpong_target, s.pingpong_step), 0.0f, 1.0f);

    const bool bbd_on = is_bbd || s.bbd_mix > 0.0f;
    if (bbd_on && !s.bbd_active) {
        clear_voice(s.bbd_l);
        clear_voice(s.bbd_r);
    }

    float y_l = 0.0f;
    float y_r = 0.0f;
    if (s.bbd_mix < 1.0f) {
        if (!s.main_active) {
            delay_clear_written(s.line_l);
            delay_clear_written(s.line_r);
            for (float& m : s.loop_state) m = 0.0f;
        }
        s.bbd_active = bbd_on;
        s.main_active = true;

        float offset_l = 0.0f;
        float offset_r = 0.0f;
        if (s.tape_mix > 0.0f) {
            s.wow_phase += 0.6f / fs;
            s.wow_phase = wrap_turns(s.wow_phase);
            s.flutter_phase += 7.0f / fs;
            s.flutter_phase = wrap_turns(s.flutter_phase);
            const float depth = min_safe(s.time / 0.0033f, 1.0f) * s.tape_mix;
            // libm sines here, not the vector sine: the offsets shift a read position thousands
            // of samples back, whose float step is about 1/1000 sample, so a last-bit change of
            // the sine already moves the output (by up to -96 dB), and two sincosf calls cost
            // about what one vector sine does.
            const float wow = kTwoPi * s.wow_phase;
            const float flutter = kTwoPi * s.flutter_phase;
            offset_l = depth * (0.0015f * std::sin(wow) + 0.00015f * std::sin(flutter));
            offset_r = depth * (0.0015f * std::cos(wow) + 0.00015f * std::cos(flutter));
        }

        if (offset_l == offset_r) {
            // Both lines share one read point, kept while the time holds still.
            const float d = (s.time + offset_l) * fs - 1.0f;
            const std::size_t n = s.line_l.size();
            const bool paired = s.line_r.size() == n && s.line_r.write_pos == s.line_l.write_pos;
            const auto [l, r] = paired && update_read_point(s.main_point, n, d)
                                    ? delay_read_pair_at(s.line_l, s.line_r, s.main_point)
                                    : delay_read_pair(s.line_l, s.line_r, d);
            y_l = l;
            y_r = r;
        } else {
            const Lanes d{(s.time + offset_l) * fs - 1.0f, (s.time + offset_r) * fs - 1.0f, 0.0f, 0.0f};
            const Lanes y = delay_read_alternating<2>(s.line_l, s.line_r, d);
            y_l = y[0];
            y_r = y[1];
        }

        // Plain routing, then the ping-pong routing blended in by its weight.
        const float n_l = in.l + fb * y_l;
        const float n_r = in.r + fb * y_r;
        const float p_l = (in.l + in.r) / 2.0f + fb * y_r;
        const float p_r = fb * y_l;
        const float u_l = n_l + s.pingpong_mix * (p_l - n_l);
        const float u_r = n_r + s.pingpong_mix * (p_r - n_r);

        float w_l = loop_filter(u_l, s.loop_state[0], s.loop_state[1], s.high_coef, s.low_coef);
        float w_r = loop_filter(u_r, s.loop_state[2], s.loop_state[3], s.high_coef, s.low_coef);

        if (s.tape_mix > 0.0f) {
            const Lanes sat = tanh_lanes(Lanes{1.2f * w_l, 1.2f * w_r, 0.0f, 0.0f}) / 1.2f;
            w_l = w_l + s.tape_mix * (sat[0] - w_l);
            w_r = w_r + s.tape_mix * (sat[1] - w_r);
        }

        delay_push(s.line_l, flush_normal(w_l));
        delay_push(s.line_r, flush_normal(w_r));
    } else {
        s.bbd_active = bbd_on;
        s.main_active = false;
    }

    float v_l = 0.0f;
    float v_r = 0.0f;
    if (bbd_on) {
        const auto [l, r] = delay_voice_pair(s.bbd_l, s.bbd_r, in.l, in.r, s.time, fb, s.high_coef, s.low_coef);
        v_l = l;
        v_r = r;
    }

    const float wet_l = y_l + s.bbd_mix * (v_l - y_l);
    const float wet_r = y_r + s.bbd_mix * (v_r - y_r);
    const float mix = frame.delay_mix;
    return {in.l + (wet_l - in.l) * mix, in.r + (wet_r - in.r) * mix};
}

namespace {

// The frame values the Delay reads, apart from the mix.
inline bool same_delay_values(const FxFrame& a, const FxFrame& b) noexcept {
    return a.delay_time == b.delay_time && a.delay_feedback == b.delay_feedback && a.delay_low_cut == b.delay_low_cut &&
           a.delay_high_cut == b.delay_high_cut && a.delay_type == b.delay_type;
}

// After a sample with frame f: true when further samples with f's values change nothing of the
// state but the main lines, their loop memories and the read point (a plain model, settled).
inline bool settled_plain(const DelayState& s, const FxFrame& f) noexcept {
    const std::uint8_t type = f.delay_type;
    if (type == kBbd || type == kTape || s.first_sample || !s.main_active || s.bbd_active) return false;
    if (s.bbd_mix != 0.0f || s.tape_mix != 0.0f || s.last_plain_type != type) return false;
    if (s.pingpong_mix != (type == kPingPong ? 1.0f : 0.0f)) return false;
    if (!std::isfinite(f.delay_time) || clamp_safe(f.delay_time, 0.001f, s.max_time) != s.time) return false;
    if (!(f.delay_low_cut == s.last_low_cut && f.delay_high_cut == s.last_high_cut)) return false;
    const std::size_t n = s.line_l.size();
    return n >= 4 && s.line_r.size() == n && s.line_r.write_pos == s.line_l.write_pos && s.main_point.n == n &&
           s.main_point.d == (s.time + 0.0f) * s.rate - 1.0f;
}

// The settled steps of a span of samples with one frame's delay values (f) and per-sample mixes
// (frames): settled_plain holds before the first and so after every one of them. A span whose
// reads all reach back past its own pushes, and not across the lines' end, is taken in stages:
// the reads four samples at a time, the loop inputs, the loop filters sample by sample (their
// memories are a recurrence), the pushes in bulk and the mix. Other spans step sample by sample.
// Either way each sample gets process_delay's float operations in its order.
constexpr std::size_t kSpanMax = 32;  // samples worked together

// The loop input of one side: the plain routing, the ping-pong routing blended in by its weight.
struct LoopInputs {
    float l, r;
};
inline LoopInputs loop_inputs(StereoSample x, float y_l, float y_r, float fb, float pingpong_mix) noexcept {
    const float n_l = x.l + fb * y_l;
    const float n_r = x.r + fb * y_r;
    const float p_l = (x.l + x.r) / 2.0f + fb * y_r;
    const float p_r = fb * y_l;
    return {n_l + pingpong_mix * (p_l - n_l), n_r + pingpong_mix * (p_r - n_r)};
}

inline StereoSample delay_mix_out(StereoSample x, float y_l, float y_r, float bbd_mix, float mix) noexcept {
    const float wet_l = y_l + bbd_mix * (0.0f - y_l);
    const float wet_r = y_r + bbd_mix * (0.0f - y_r);
    return {x.l + (wet_l - x.l) * mix, x.r + (wet_r - x.r) * mix};
}

void settled_span(DelayState& s, const FxFrame& f, const FxFrame* frames, const StereoSample* in, StereoSample* out,
                  std::size_t m) noexcept {
    const float fb = std::isfinite(f.delay_feedback) ? clamp_safe(f.delay_feedback, 0.0f, 0.95f) : 0.0f;
    const float pingpong_mix = s.pingpong_mix;
    const float bbd_mix = s.bbd_mix;
    const ReadPoint& point = s.main_point;
    const std::size_t n = point.n;
    alignas(16) float y_l[kSpanMax + 3];  // whole groups of four
    alignas(16) float y_r[kSpanMax + 3];
    alignas(16) float u[2 * kSpanMax];  // loop inputs, left and right side by side
    alignas(16) float w_l[kSpanMax];
    alignas(16) float w_r[kSpanMax];
    for (std::size_t done = 0; done < m;) {
        const std::size_t len = std::min(m - done, kSpanMax);
        const StereoSample* x = in + done;
        StereoSample* y = out + done;
        // Sample k reads ages point.i - 1 .. point.i + 2, at indices j0 + k - 3 .. j0 + k; the age
        // point.i - 1 of sample k was pushed by sample k - point.i.
        std::size_t j0 = s.line_l.write_pos + n - point.i;
        if (j0 >= n) j0 -= n;
        // Whole groups of four: the last group's spare lanes read past the span, never past the line.
        const std::size_t groups = (len + 3) / 4 * 4;
        if (point.i < len || j0 < 3 || j0 + groups > n) {
            for (std::size_t k = 0; k < len; ++k) {
                const auto [yl, yr] = delay_read_pair_at(s.line_l, s.line_r, point);
                const LoopInputs v = loop_inputs(x[k], yl, yr, fb, pingpong_mix);
                const float wl = loop_filter(v.l, s.loop_state[0], s.loop_state[1], s.high_coef, s.low_coef);
                const float wr = loop_filter(v.r, s.loop_state[2], s.loop_state[3], s.high_coef, s.low_coef);
                delay_push(s.line_l, flush_normal(wl));
                delay_push(s.line_r, flush_normal(wr));
                y[k] = delay_mix_out(x[k], yl, yr, bbd_mix, frames[done + k].delay_mix);
            }
            done += len;
            continue;
        }

        // Four samples a read, summed term by term in delay_read's order.
        const Lanes w0 = splat(point.w[0]), w1 = splat(point.w[1]), w2 = splat(point.w[2]), w3 = splat(point.w[3]);
        const auto read4 = [&](const float* p) {
            Lanes q0, q1, q2, q3;
            std::memcpy(&q0, p, sizeof q0);
            std::memcpy(&q1, p - 1, sizeof q1);
            std::memcpy(&q2, p - 2, sizeof q2);
            std::memcpy(&q3, p - 3, sizeof q3);
            return w0 * q0 + w1 * q1 + w2 * q2 + w3 * q3;
        };
        const float* a = s.line_l.buffer.data() + j0;
        const float* b = s.line_r.buffer.data() + j0;
        for (std::size_t k = 0; k < groups; k += 4) {
            const Lanes yl = read4(a + k);
            const Lanes yr = read4(b + k);
            std::memcpy(y_l + k, &yl, sizeof yl);
            std::memcpy(y_r + k, &yr, sizeof yr);
        }
        for (std::size_t k = 0; k < len; ++k) {
            const LoopInputs v = loop_inputs(x[k], y_l[k], y_r[k], fb, pingpong_mix);
            u[2 * k] = v.l;
            u[2 * k + 1] = v.r;
        }

        // loop_filter on both sides at once (lanes 0, 1: left, right), then flush_normal.
        const Lanes high = splat(s.high_coef);
        Lanes hc{s.loop_state[0], s.loop_state[2], 0.0f, 0.0f};  // high-cut memories
        if (s.low_coef == 0.0f && s.loop_state[1] == 0.0f && s.loop_state[3] == 0.0f) {
            // No low cut: its memories stay 0 and the filter passes the high cut's output as it is.
            for (std::size_t k = 0; k < len; ++k) {
                Lanes uk{};
                std::memcpy(&uk, u + 2 * k, 2 * sizeof(float));
                hc = flush_normal_lanes(hc + high * (uk - hc));
                w_l[k] = hc[0];
                w_r[k] = hc[1];
            }
            s.loop_state[1] = s.loop_state[3] = 0.0f;
        } else {
            const Lanes low = splat(s.low_coef);
            Lanes lc{s.loop_state[1], s.loop_state[3], 0.0f, 0.0f};  // low-cut memories
            for (std::size_t k = 0; k < len; ++k) {
                Lanes uk{};
                std::memcpy(&uk, u + 2 * k, 2 * sizeof(float));
                hc = flush_normal_lanes(hc + high * (uk - hc));
                lc = flush_normal_lanes(lc + low * (hc - lc));
                const Lanes w = flush_normal_lanes(hc - lc);
                w_l[k] = w[0];
                w_r[k] = w[1];
            }
            s.loop_state[1] = lc[0];
            s.loop_state[3] = lc[1];
        }
        s.loop_state[0] = hc[0];
        s.loop_state[2] = hc[1];
        delay_push_run(s.line_l, w_l, len);
        delay_push_run(s.line_r, w_r, len);
        for (std::size_t k = 0; k < len; ++k)
            y[k] = delay_mix_out(x[k], y_l[k], y_r[k], bbd_mix, frames[done + k].delay_mix);
        done += len;
    }
}

}  // namespace

void process_delay_run(DelayState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out, std::size_t n,
                       bool same_frame) noexcept {
    std::size_t i = 0;
    while (i < n) {
        const FxFrame& f = frames[i];
        if (!settled_plain(s, f)) {
            out[i] = process_delay(s, in[i], f);
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        if (same_frame) {
            end = n;
        } else {
            while (end < n && same_delay_values(frames[end], f)) ++end;
        }
        settled_span(s, f, frames + i, in + i, out + i, end - i);
        i = end;
    }
}

}  // namespace kestrune::effects::delay
