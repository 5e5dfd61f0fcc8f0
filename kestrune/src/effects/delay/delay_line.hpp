// DelayLine: the ring buffer every time-based effect is built on, its readers, the Plate
// reverb's tank half and the one-pole loop-filter coefficients. Besides `delay_read` there are
// readers of several taps at once (one per SIMD lane) and of a stereo pair at a prepared read
// point; all of them give exactly what `delay_read` gives.
//
// Real-time rules: a line is allocated once, when it is made (`DelayLine(n)`,
// `alloc_reverb_lines`); push, tap, every reader, `delay_clear`, `diffuser_tick` and
// `cut_coeffs` never allocate, lock or throw. Everything here is pure apart from the object
// passed in: no hidden state, so the editor's displays may call these functions on their own
// objects from the GUI thread.
//
// Ages: the sample pushed last has age 0, the oldest (at `write_pos`) age n - 1. A user that
// reads before it pushes the current sample and wants a delay of D samples reads age D - 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kestrune/src/effects/delay/lanes.hpp"
#include "kestrune/src/effects/delay/page_buffer.hpp"

namespace kestrune::effects::delay {

// Move-only: a long line's pages are its own and are handed over, never copied.
struct DelayLine {
    PageBuffer buffer;          // n samples; the length never changes after construction
    std::size_t write_pos = 0;  // index of the next write, 0..n-1
    // Whether write_pos has wrapped since the line was made or cleared. For a line written only
    // by delay_push, nothing outside [0, write_pos) has been written unless it has.
    bool wrapped = false;

    DelayLine() : DelayLine(1) {}
    // n zero samples (a length of 0 is taken as 1 so that every read has a sample).
    explicit DelayLine(std::size_t n) : buffer(n > 0 ? n : 1) {}

    [[nodiscard]] std::size_t size() const noexcept { return buffer.size(); }
};

// Stores x at the write position and advances it, wrapping at the length.
inline void delay_push(DelayLine& line, float x) noexcept {
    line.buffer[line.write_pos] = x;
    if (++line.write_pos == line.buffer.size()) [[unlikely]] {
        line.write_pos = 0;
        line.wrapped = true;
    }
}

// delay_push of x[0], x[1], ..., x[count - 1] in turn.
inline void delay_push_run(DelayLine& line, const float* x, std::size_t count) noexcept {
    const std::size_t n = line.buffer.size();
    while (count > 0) {
        const std::size_t part = count < n - line.write_pos ? count : n - line.write_pos;
        std::memcpy(line.buffer.data() + line.write_pos, x, part * sizeof(float));
        line.write_pos += part;
        x += part;
        count -= part;
        if (line.write_pos == n) {
            line.write_pos = 0;
            line.wrapped = true;
        }
    }
}

// The sample of age min(age, n - 1); integer read, no interpolation.
[[nodiscard]] inline float delay_tap(const DelayLine& line, std::size_t age) noexcept {
    const std::size_t n = line.buffer.size();
    if (age > n - 1) age = n - 1;
    std::size_t idx = line.write_pos + (n - 1 - age);
    if (idx >= n) idx -= n;
    return line.buffer[idx];
}

// The signal at fractional age d with four-point cubic Lagrange interpolation; d is held to
// [1, n - 3] (to 1 when n < 4; NaN reads as 1). A whole d returns exactly tap(d).
[[nodiscard]] inline float delay_read(const DelayLine& line, float d) noexcept {
    const std::size_t n = line.buffer.size();
    // Signed conversions give the same values as unsigned ones here (lengths and ages far below
    // 2^63) and are single instructions.
    const float m = n < 4 ? 1.0f : static_cast<float>(static_cast<std::int64_t>(n - 3));
    float dd = d >= 1.0f ? d : 1.0f;  // NaN reads as 1
    if (dd > m) dd = m;
    const auto whole = static_cast<std::int64_t>(dd);
    const auto i = static_cast<std::size_t>(whole);
    const float x = dd - static_cast<float>(whole);

    float p0, p1, p2, p3;  // ages i - 1 .. i + 2
    if (n < 4) {
        p0 = delay_tap(line, i - 1);
        p1 = delay_tap(line, i);
        p2 = delay_tap(line, i + 1);
        p3 = delay_tap(line, i + 2);
    } else {
        // Ages up to i + 2 <= n - 1 need no holding; the index of age a is write_pos - 1 - a.
        std::size_t j = line.write_pos + n - i;  // age i - 1
        if (j >= n) j -= n;
        const float* b = line.buffer.data();
        if (j >= 3) {
            p0 = b[j];
            p1 = b[j - 1];
            p2 = b[j - 2];
            p3 = b[j - 3];
        } else {
            p0 = b[j];
            p1 = b[j >= 1 ? j - 1 : j + n - 1];
            p2 = b[j >= 2 ? j - 2 : j + n - 2];
            p3 = b[j + n - 3];
        }
    }

    const float w0 = -x * (x - 1.0f) * (x - 2.0f) / 6.0f;
    const float w1 = (x + 1.0f) * (x - 1.0f) * (x - 2.0f) / 2.0f;
    const float w2 = -(x + 1.0f) * x * (x - 2.0f) / 2.0f;
    const float w3 = (x + 1.0f) * x * (x - 1.0f) / 6.0f;
    return w0 * p0 + w1 * p1 + w2 * p2 + w3 * p3;
}

// delay_read of two lines at the same d, as {a, b}. Lines of the same length and write position
// (a stereo pair pushed together) share the index and the weights.
[[nodiscard]] std::pair<float, float> delay_read_pair(const DelayLine& a, const DelayLine& b, float d) noexcept;

// The four weights of delay_read's Lagrange interpolation (w0 .. w3 for ages i - 1 .. i + 2) per
// lane, from the lanes' fractions x.
struct CubicWeights {
    Lanes w0, w1, w2, w3;
};

[[nodiscard]] inline CubicWeights cubic_weights(Lanes x) noexcept {
    const Lanes one = splat(1.0f);
    const Lanes two = splat(2.0f);
    return CubicWeights{-x * (x - one) * (x - two) / splat(6.0f), (x + one) * (x - one) * (x - two) / two,
                        -(x + one) * x * (x - two) / two, (x + one) * x * (x - one) / splat(6.0f)};
}

// The interpolation of delay_read in lanes: q[k] holds lane k's four samples (ages i + 2 .. i - 1,
// oldest first). The 4 x 4 block is transposed so that every weight multiplies a whole vector of
// samples.
[[nodiscard]] inline Lanes cubic_apply(const Lanes (&q)[4], const CubicWeights& w) noexcept {
    const Lanes t0 = __builtin_shufflevector(q[0], q[1], 0, 4, 1, 5);
    const Lanes t1 = __builtin_shufflevector(q[2], q[3], 0, 4, 1, 5);
    const Lanes t2 = __builtin_shufflevector(q[0], q[1], 2, 6, 3, 7);
    const Lanes t3 = __builtin_shufflevector(q[2], q[3], 2, 6, 3, 7);
    const Lanes p3 = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    const Lanes p2 = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    const Lanes p1 = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    const Lanes p0 = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
    return w.w0 * p0 + w.w1 * p1 + w.w2 * p2 + w.w3 * p3;
}

// cubic_apply with the weights of the fractions x.
[[nodiscard]] inline Lanes cubic_of_windows(const Lanes (&q)[4], Lanes x) noexcept {
    return cubic_apply(q, cubic_weights(x));
}

// delay_read of lines[k] at d[k] for the first `used` lanes (1..4), bit-identical to single
// reads; the other lanes give 0. The lines may differ in length and write position.
template <int used>
[[nodiscard]] inline Lanes delay_read_lanes(const DelayLine* const (&lines)[4], Lanes d) noexcept {
    static_assert(used >= 1 && used <= 4);
    // The same clamping, index and weights as delay_read, one lane per read. Each lane's four
    // samples are loaded as one vector (ages i + 2 .. i - 1, oldest first) and the 4 x 4 block
    // is transposed so that every weight multiplies a whole vector of samples.
    Lanes m = splat(1.0f);
    for (int k = 0; k < used; ++k) {
        const std::size_t n = lines[k]->buffer.size();
        if (n >= 4) m[k] = static_cast<float>(static_cast<std::int64_t>(n - 3));
    }
    Lanes dd = d >= splat(1.0f) ? d : splat(1.0f);  // NaN reads as 1
    dd = dd > m ? m : dd;
    const LaneInts whole = __builtin_convertvector(dd, LaneInts);
    const Lanes x = dd - __builtin_convertvector(whole, Lanes);

    Lanes q[4] = {};  // lane k: ages i + 2, i + 1, i, i - 1
    for (int k = 0; k < used; ++k) {
        const DelayLine& line = *lines[k];
        const std::size_t n = line.buffer.size();
        const auto i = static_cast<std::size_t>(whole[k]);
        if (n < 4) [[unlikely]] {
            q[k] = Lanes{delay_tap(line, i + 2), delay_tap(line, i + 1), delay_tap(line, i), delay_tap(line, i - 1)};
            continue;
        }
        std::size_t j = line.write_pos + n - i;  // age i - 1
        if (j >= n) j -= n;
        const float* b = line.buffer.data();
        if (j >= 3) [[likely]] {
            std::memcpy(&q[k], b + j - 3, sizeof(Lanes));
        } else {
            q[k] = Lanes{b[j + n - 3], b[j >= 2 ? j - 2 : j + n - 2], b[j >= 1 ? j - 1 : j + n - 1], b[j]};
        }
    }
    return cubic_of_windows(q, x);
}

// Whether a and b are a stereo pair pushed together that delay_read_alternating reads on its fast
// path: one length from 4 to 2^24 samples and one write position.
[[nodiscard]] inline bool alternating_pair(const DelayLine& a, const DelayLine& b) noexcept {
    const std::size_t n = a.buffer.size();
    return n >= 4 && n <= (std::size_t{1} << 24) && b.buffer.size() == n && b.write_pos == a.write_pos;
}

// The fast path's windows of the first `used` lanes (ages whole + 2 .. whole - 1, oldest first),
// even lanes from `a`, odd lanes from `b`, for an alternating_pair and whole ages in [1, n - 3].
template <int used>
inline void alternating_windows(const DelayLine& a, const DelayLine& b, LaneInts whole, Lanes (&q)[4]) noexcept {
    const std::size_t n = a.buffer.size();
    const auto ni = static_cast<std::int32_t>(n);
    LaneInts j = static_cast<std::int32_t>(a.write_pos) + ni - whole;  // age i - 1
    j = j >= ni ? j - ni : j;
    const float* const base[2] = {a.buffer.data(), b.buffer.data()};
    bool inside = true;
    for (int k = 0; k < used; ++k) inside = inside && j[k] >= 3;
    if (inside) [[likely]] {
        for (int k = 0; k < used; ++k) std::memcpy(&q[k], base[k & 1] + j[k] - 3, sizeof(Lanes));
    } else {
        for (int k = 0; k < used; ++k) {
            const float* p = base[k & 1];
            const auto jk = static_cast<std::size_t>(j[k]);
            q[k] = Lanes{p[jk >= 3 ? jk - 3 : jk + n - 3], p[jk >= 2 ? jk - 2 : jk + n - 2],
                         p[jk >= 1 ? jk - 1 : jk + n - 1], p[jk]};
        }
    }
}

// delay_read_lanes<used> (used 2 or 4) with the even lanes reading `a` and the odd lanes
// reading `b`, for a stereo pair of lines pushed together: with one length and write position
// the index arithmetic is shared and done in lanes. Other pairs take the general path.
// Bit-identical to single reads; unused lanes give 0.
template <int used>
[[nodiscard]] inline Lanes delay_read_alternating(const DelayLine& a, const DelayLine& b, Lanes d) noexcept {
    static_assert(used == 2 || used == 4);
    if (!alternating_pair(a, b)) [[unlikely]] {
        const DelayLine* const lines[4] = {&a, &b, &a, &b};
        return delay_read_lanes<used>(lines, d);
    }
    const Lanes m = splat(static_cast<float>(static_cast<std::int64_t>(a.buffer.size() - 3)));
    const Lanes dd = _mm_min_ps(_mm_max_ps(d, splat(1.0f)), m);  // NaN reads as 1
    const LaneInts whole = __builtin_convertvector(dd, LaneInts);
    const Lanes x = dd - __builtin_convertvector(whole, Lanes);
    Lanes q[4] = {};  // lane k: ages i + 2, i + 1, i, i - 1
    alternating_windows<used>(a, b, whole, q);
    return cubic_of_windows(q, x);
}

// Reads prepared ahead of the samples that make them, for a user that knows a run's delays before
// it pushes and reads sample by sample: the clamping, whole ages and weights of many reads are
// worked out four at a time, leaving each sample's read the index and the loads. Entry k holds
// read k; a sample's reads are consecutive entries. Capacity N reads.
template <std::size_t N>
struct ReadPlan {
    static constexpr std::size_t kSize = (N + 3) / 4 * 4 + 4;  // whole groups of four, and one spare
    alignas(16) float d[kSize];                                // as given, for the general path
    alignas(16) std::int32_t whole[kSize];                     // i, the whole part of the clamped delay
    alignas(16) float w[4][kSize];                             // w0 .. w3
};

// Prepares entries 0 .. count - 1 (count <= N) from the delays d[0 .. count - 1] for lines of n
// samples, with delay_read_alternating's clamping and weights. d is read in whole groups of four
// (count rounded up), so that many values must be there; every entry of the plan a read of
// entries below count touches is written.
template <std::size_t N>
inline void plan_reads(ReadPlan<N>& plan, const float* d, std::size_t count, std::size_t n) noexcept {
    const Lanes m = splat(n < 4 ? 1.0f : static_cast<float>(static_cast<std::int64_t>(n - 3)));
    const auto store = [&plan](std::size_t k, Lanes dk, LaneInts whole, const CubicWeights& w) {
        std::memcpy(plan.d + k, &dk, sizeof dk);
        std::memcpy(plan.whole + k, &whole, sizeof whole);
        std::memcpy(plan.w[0] + k, &w.w0, sizeof w.w0);
        std::memcpy(plan.w[1] + k, &w.w1, sizeof w.w1);
        std::memcpy(plan.w[2] + k, &w.w2, sizeof w.w2);
        std::memcpy(plan.w[3] + k, &w.w3, sizeof w.w3);
    };
    std::size_t k = 0;
    for (; k < count; k += 4) {
        Lanes dk;
        std::memcpy(&dk, d + k, sizeof dk);
        const Lanes dd = _mm_min_ps(_mm_max_ps(dk, splat(1.0f)), m);  // NaN reads as 1
        const LaneInts whole = __builtin_convertvector(dd, LaneInts);
        store(k, dk, whole, cubic_weights(dd - __builtin_convertvector(whole, Lanes)));
    }
    // The spare group: lanes a read of the last entries loads beside them.
    store(k, splat(1.0f), LaneInts{1, 1, 1, 1}, CubicWeights{});
}

// delay_read_alternating<used> (used 2 or 4) at the delays of entries k .. k + used - 1 of a plan
// made for the lines' length; `pair` is alternating_pair(a, b), which a run checks once. Lanes
// from `used` on hold no reads.
template <int used, std::size_t N>
[[nodiscard]] inline Lanes delay_read_planned(const DelayLine& a, const DelayLine& b, const ReadPlan<N>& plan,
                                              std::size_t k, bool pair) noexcept {
    static_assert(used == 2 || used == 4);
    const auto lanes_at = [k](const auto* p) {
        Lanes v;
        std::memcpy(&v, p + k, sizeof v);
        return v;
    };
    if (!pair) [[unlikely]] {
        const DelayLine* const lines[4] = {&a, &b, &a, &b};
        return delay_read_lanes<used>(lines, lanes_at(plan.d));
    }
    Lanes q[4] = {};  // lane k: ages i + 2, i + 1, i, i - 1
    alternating_windows<used>(a, b, (LaneInts)lanes_at(plan.whole), q);
    return cubic_apply(
        q, CubicWeights{lanes_at(plan.w[0]), lanes_at(plan.w[1]), lanes_at(plan.w[2]), lanes_at(plan.w[3])});
}

// Where delay_read reads a line of length n (at least 4) at delay d: the age i of the first of
// the four samples' neighbours and the four weights (w0 .. w3). A user whose delay holds still
// keeps one and recomputes it only when d or n changes.
struct ReadPoint {
    float d = 0.0f;
    std::size_t n = 0;  // 0: not prepared
    std::size_t i = 0;
    Lanes w{};
};

// The read point of delay d on lines of n >= 4 samples, with delay_read's clamping and weights.
[[nodiscard]] ReadPoint read_point(std::size_t n, float d) noexcept;

// Prepares `point` for (n, d) unless it holds them already; false when n < 4 (no point).
inline bool update_read_point(ReadPoint& point, std::size_t n, float d) noexcept {
    if (n < 4) return false;
    if (point.n != n || !(point.d == d)) point = read_point(n, d);
    return true;
}

// delay_read of `a` and of `b` at the point's delay, bit-identical to delay_read_pair, for two
// lines of the point's length with one write position (a stereo pair pushed together).
[[nodiscard]] inline std::pair<float, float> delay_read_pair_at(const DelayLine& a, const DelayLine& b,
                                                                const ReadPoint& point) noexcept {
    const std::size_t n = point.n;
    std::size_t j = a.write_pos + n - point.i;  // age i - 1
    if (j >= n) j -= n;
    const float* pa = a.buffer.data();
    const float* pb = b.buffer.data();
    Lanes qa, qb;  // ages i - 1 .. i + 2
    if (j >= 3) [[likely]] {
        std::memcpy(&qa, pa + j - 3, sizeof(Lanes));
        std::memcpy(&qb, pb + j - 3, sizeof(Lanes));
        qa = __builtin_shufflevector(qa, qa, 3, 2, 1, 0);
        qb = __builtin_shufflevector(qb, qb, 3, 2, 1, 0);
    } else {
        const std::size_t j1 = j >= 1 ? j - 1 : j + n - 1;
        const std::size_t j2 = j >= 2 ? j - 2 : j + n - 2;
        const std::size_t j3 = j + n - 3;
        qa = Lanes{pa[j], pa[j1], pa[j2], pa[j3]};
        qb = Lanes{pb[j], pb[j1], pb[j2], pb[j3]};
    }
    // Summed term by term in the order w0 p0 + w1 p1 + w2 p2 + w3 p3, both lines at once.
    const Lanes ta = point.w * qa;
    const Lanes tb = point.w * qb;
    const Lanes lo = __builtin_shufflevector(ta, tb, 0, 4, 1, 5);  // a0 b0 a1 b1
    const Lanes hi = __builtin_shufflevector(ta, tb, 2, 6, 3, 7);  // a2 b2 a3 b3
    const Lanes sum =
        lo + __builtin_shufflevector(lo, lo, 2, 3, 0, 1) + hi + __builtin_shufflevector(hi, hi, 2, 3, 0, 1);
    return {sum[0], sum[1]};
}

// Every sample 0 and the write position 0; keeps the length, allocates nothing.
void delay_clear(DelayLine& line) noexcept;

// delay_clear for a line written only by delay_push since it was made or last cleared: zeroes
// just the samples pushed since then, so pages never written stay untouched (and, for a long
// line, not resident). The result is the same as delay_clear's.
void delay_clear_written(DelayLine& line) noexcept;

// A length given at `reference_rate` scaled to `rate`: rounded to nearest in single precision
// (halves away from zero), saturated to an unsigned size (negative gives 0), and any result
// below 3 becomes 2.
[[nodiscard]] std::size_t scale_length(float length, float reference_rate, float rate) noexcept;

// Rounds a sample count to nearest (halves away from zero) in single precision and converts it
// saturating to an unsigned size; negative and NaN give 0. No minimum is applied.
[[nodiscard]] std::size_t round_to_size(float samples) noexcept;

// Decay parameters of one tank half: the loop gain, the blend between damped and undamped
// signal (0 = fully damped), and the damping low-pass pole.
struct DecayParams {
    float gain = 0.0f;
    float mix = 0.0f;
    float damp = 0.0f;
};

// One half of the Plate reverb's figure-of-eight tank: a modulated all-pass, a plain delay,
// a damping low-pass, a second all-pass and a second plain delay.
struct TankHalf {
    DelayLine mod_line;         // L0 + extra + 4 samples
    std::size_t mod_delay = 0;  // L0, nominal delay of the modulated all-pass (samples)
    float mod_gain = -0.7f;
    DelayLine line1;           // L1 + 4 samples
    std::size_t delay1 = 0;    // L1
    DelayLine ap_line;         // L2 + 4 samples
    std::size_t ap_delay = 0;  // L2
    float ap_gain = 0.5f;      // the reverb replaces it with its decay-dependent value
    DelayLine line2;           // L3 + 4 samples
    std::size_t delay2 = 0;    // L3
    float damp_state = 0.0f;
    float output = 0.0f;  // last value read from line2
};

inline constexpr float kTankReferenceRate = 29761.0f;  // Hz, the rate the tank lengths are given at

// Builds a tank half with zeroed lines from four lengths given at 29,761 Hz; `extra` samples
// of headroom on the modulated line for its excursion.
[[nodiscard]] TankHalf alloc_reverb_lines(const std::uint32_t (&lengths_29761)[4], float rate, std::size_t extra);

// Advances a tank half by one sample with input x and all-pass modulation `mod` (samples);
// the result is in half.output. Every read of a line happens before that line's push.
void diffuser_tick(TankHalf& half, float x, float mod, const DecayParams& params) noexcept;

// One-pole coefficients of a feedback loop's cuts: (high-cut coefficient, low-cut coefficient),
// in that order. A low cut at or below 20 Hz gives 0 (no cut), a high cut at or above
// 20,000 Hz gives 1 (no cut); otherwise 1 - exp(-2 pi f / rate) with f held to
// [10, 0.45 rate] (to 0.45 rate alone when that range is empty).
[[nodiscard]] std::pair<float, float> cut_coeffs(float low_cut_hz, float high_cut_hz, float rate) noexcept;

}  // namespace kestrune::effects::delay
