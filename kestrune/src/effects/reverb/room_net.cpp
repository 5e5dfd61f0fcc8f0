// Real-time rules: only `room_net_new` allocates.
#include "kestrune/src/effects/reverb/room_net.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::effects::reverb {

namespace {

constexpr float kCombLengths[kRoomCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr float kAllpassLengthsL[kRoomAllpasses] = {556, 441, 341, 225};
constexpr float kAllpassLengthsR[kRoomAllpasses] = {579, 464, 364, 248};
constexpr float kStereoSpread = 23.0f;  // samples at 44.1 kHz

std::size_t room_length(float length, float rate) noexcept {
    return delay::scale_length(length, kRoomReferenceRate, rate);
}

using Vec8 = float __attribute__((vector_size(32)));
using Vec4 = float __attribute__((vector_size(16)));
using Mask8 = std::int32_t __attribute__((vector_size(32)));
using Index8 = std::uint32_t __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 8;
constexpr std::size_t kAllpassLanes = 2 * kRoomAllpasses;
static_assert(kAllpassLanes == kLanes && kRoomBankWidth == 2 * kLanes);

// Normal finite lanes pass, every other lane becomes +0 (flush_normal on each lane).
// With b = |v|'s bits, b + 2^23 is above 2^24 - 1 (as a signed integer) exactly for the
// normal exponents: zero and subnormals stay below 2^24, infinities and NaNs wrap negative.
template <typename V, typename M, typename U>
[[gnu::always_inline]] inline void flush_lanes(V& v) noexcept {
    const U shifted = (reinterpret_cast<U>(v) & 0x7fffffffu) + 0x00800000u;
    v = reinterpret_cast<V>(reinterpret_cast<M>(v) & (reinterpret_cast<M>(shifted) > 0x00ffffff));
}

// Rings of at least the longest delay (and kRingMinLength), all zero, position 0.
template <std::size_t Lanes>
void rings_build(MirroredRings<Lanes>& rings, const std::array<std::size_t, Lanes>& delays) {
    std::size_t longest = 1;
    for (std::size_t d : delays) longest = std::max(longest, d);
    std::size_t length = kRingMinLength;
    while (length < longest) length *= 2;
    for (std::size_t i = 0; i < Lanes; ++i) rings.delay[i] = static_cast<std::uint32_t>(delays[i]);
    rings.mask = static_cast<std::uint32_t>(length - 1);
    rings.stride = static_cast<std::uint32_t>(length + kRingMirror);
    rings.pos = 0;
    constexpr std::size_t kAlign = 32;  // bytes
    rings.memory.assign(rings.stride * Lanes + kAlign / sizeof(float) - 1, 0.0f);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(rings.memory.data());
    rings.first = static_cast<std::uint32_t>(((kAlign - at % kAlign) % kAlign) / sizeof(float));
}

template <std::size_t Lanes>
void rings_clear(MirroredRings<Lanes>& rings) noexcept {
    std::fill(rings.memory.begin(), rings.memory.end(), 0.0f);
    rings.pos = 0;
}

template <std::size_t Lanes>
[[gnu::always_inline]] inline float* ring_data(MirroredRings<Lanes>& rings, std::size_t k) noexcept {
    return rings.memory.data() + rings.first + k * rings.stride;
}

template <std::size_t Lanes>
[[gnu::always_inline]] inline const float* ring_data(const MirroredRings<Lanes>& rings, std::size_t k) noexcept {
    return rings.memory.data() + rings.first + k * rings.stride;
}

// mem[idx[k]] for the eight lanes as one AVX2 gather; runs only on processors that have it.
[[gnu::target("avx2")]] inline void gather8_avx2(const float* mem, const std::uint32_t* idx, float* out) noexcept {
    const __m256i i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx));
    _mm256_storeu_ps(out, _mm256_i32gather_ps(mem, i, 4));
}

// The samples lanes o..o+7 read this sample, lane i's sample delay[i] back (time
// (pos - delay[i]) & mask): one gather where the processor has AVX2 (only the AVX2
// path asks), eight loads otherwise. Both give the same values.
template <std::size_t Lanes>
[[gnu::always_inline]] inline void read_lanes(const MirroredRings<Lanes>& rings, std::size_t o, bool wide,
                                              Vec8& v) noexcept {
    Index8 d;
    std::memcpy(&d, rings.delay.data() + o, sizeof d);
    const Index8 lane = Index8{0, 1, 2, 3, 4, 5, 6, 7};
    const Index8 idx = ((rings.pos - d) & rings.mask) + lane * rings.stride;
    alignas(32) std::uint32_t at[kLanes];
    std::memcpy(at, &idx, sizeof idx);
    alignas(32) float out[kLanes];
    const float* mem = ring_data(rings, o);
    if (wide) {
        gather8_avx2(mem, at, out);
    } else {
        for (std::size_t k = 0; k < kLanes; ++k) out[k] = mem[at[k]];
    }
    std::memcpy(&v, out, sizeof v);
}

// This sample's pushes of rings o..o+7 (lane k to ring o + k) at time pos & mask, and in the
// mirror when that position has a copy there.
template <std::size_t Lanes>
[[gnu::always_inline]] inline void store_lanes(MirroredRings<Lanes>& rings, std::size_t o, const Vec8& v) noexcept {
    const std::uint32_t t = rings.pos & rings.mask;
    float* slot = ring_data(rings, o) + t;
    for (std::size_t k = 0; k < kLanes; ++k) slot[k * rings.stride] = v[k];
    if (t < kRingMirror) {
        float* copy = slot + rings.mask + 1;
        for (std::size_t k = 0; k < kLanes; ++k) copy[k * rings.stride] = v[k];
    }
}

// One comb vector (eight lanes): updates the damping memories from the outputs y and returns
// the pushes flush_normal(((1 - mix) store + mix y) gain + m).
[[gnu::always_inline]] inline Vec8 comb_lanes(CombBank& bank, std::size_t o, const Vec8& y, float m) noexcept {
    Vec8 damp, mix, gain, store;
    std::memcpy(&damp, bank.damp.data() + o, sizeof damp);
    std::memcpy(&mix, bank.mix.data() + o, sizeof mix);
    std::memcpy(&gain, bank.gain.data() + o, sizeof gain);
    std::memcpy(&store, bank.store.data() + o, sizeof store);
    store = (1.0f - damp) * y + damp * store;
    flush_lanes<Vec8, Mask8, Index8>(store);
    std::memcpy(bank.store.data() + o, &store, sizeof store);
    Vec8 push = ((1.0f - mix) * store + mix * y) * gain + m;
    flush_lanes<Vec8, Mask8, Index8>(push);
    return push;
}

// Adds the four (left, right) pairs of v to the pair in lanes 0 and 1 of acc, in comb order.
[[gnu::always_inline]] inline void add_pairs(Vec4& acc, const Vec8& v) noexcept {
    const Vec4 lo = __builtin_shufflevector(v, v, 0, 1, 2, 3);
    const Vec4 hi = __builtin_shufflevector(v, v, 4, 5, 6, 7);
    acc += lo;
    acc += __builtin_shufflevector(lo, lo, 2, 3, 2, 3);
    acc += hi;
    acc += __builtin_shufflevector(hi, hi, 2, 3, 2, 3);
}

// The comb sums per channel, in comb order from 0, then the four all-passes on the pair, from
// one sample's comb reads y0, y1 and all-pass reads ya: y the sample D back; push
// flush_normal(0.5 y + in); out = y - in. The chain runs on the unflushed pushes, so the four
// are flushed together into `push`. Returns the pair in lanes 0 and 1 (lanes 2 and 3 carry
// copies and are never used).
[[gnu::always_inline]] inline Vec4 allpass_chain(const Vec8& y0, const Vec8& y1, const Vec8& ya, Vec8& push) noexcept {
    Vec4 x{};
    add_pairs(x, y0);
    add_pairs(x, y1);
    const Vec4 ya_lo = __builtin_shufflevector(ya, ya, 0, 1, 2, 3);
    const Vec4 ya_hi = __builtin_shufflevector(ya, ya, 4, 5, 6, 7);
    const Vec4 ys[kRoomAllpasses] = {
        __builtin_shufflevector(ya_lo, ya_lo, 0, 1, 0, 1), __builtin_shufflevector(ya_lo, ya_lo, 2, 3, 2, 3),
        __builtin_shufflevector(ya_hi, ya_hi, 0, 1, 0, 1), __builtin_shufflevector(ya_hi, ya_hi, 2, 3, 2, 3)};
    Vec4 pushes[kRoomAllpasses];
    for (std::size_t k = 0; k < kRoomAllpasses; ++k) {
        pushes[k] = 0.5f * ys[k] + x;
        x = ys[k] - x;
    }
    push = __builtin_shufflevector(__builtin_shufflevector(pushes[0], pushes[1], 0, 1, 4, 5),
                                   __builtin_shufflevector(pushes[2], pushes[3], 0, 1, 4, 5), 0, 1, 2, 3, 4, 5, 6, 7);
    flush_lanes<Vec8, Mask8, Index8>(push);
    return x;
}

// The whole network for one sample; `wide` selects the gathers (the AVX2 path only).
[[gnu::always_inline]] inline StereoSample room_tick(RoomNet& net, float a, float b, bool wide) noexcept {
    const float m = (a + b) / 2.0f;
    MirroredRings<kRoomBankWidth>& combs = net.comb_rings;
    MirroredRings<kAllpassLanes>& aps = net.allpass_rings;
    Vec8 y0, y1, ya;
    read_lanes(combs, 0, wide, y0);
    read_lanes(combs, kLanes, wide, y1);
    read_lanes(aps, 0, wide, ya);

    store_lanes(combs, 0, comb_lanes(net.bank, 0, y0, m));
    store_lanes(combs, kLanes, comb_lanes(net.bank, kLanes, y1, m));
    ++combs.pos;

    Vec8 push_a;
    const Vec4 x = allpass_chain(y0, y1, ya, push_a);
    store_lanes(aps, 0, push_a);
    ++aps.pos;
    return {x[0] * net.gain, x[1] * net.gain};
}

// Eight rows (ring k's eight samples in row k) turned into eight columns (sample i of the eight
// rings in column i); the same turns columns back into rows.
[[gnu::always_inline]] inline void transpose8(const Vec8* row, Vec8* col) noexcept {
    const Vec8 t0 = __builtin_shufflevector(row[0], row[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const Vec8 t1 = __builtin_shufflevector(row[0], row[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const Vec8 t2 = __builtin_shufflevector(row[2], row[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const Vec8 t3 = __builtin_shufflevector(row[2], row[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const Vec8 t4 = __builtin_shufflevector(row[4], row[5], 0, 8, 1, 9, 4, 12, 5, 13);
    const Vec8 t5 = __builtin_shufflevector(row[4], row[5], 2, 10, 3, 11, 6, 14, 7, 15);
    const Vec8 t6 = __builtin_shufflevector(row[6], row[7], 0, 8, 1, 9, 4, 12, 5, 13);
    const Vec8 t7 = __builtin_shufflevector(row[6], row[7], 2, 10, 3, 11, 6, 14, 7, 15);
    const Vec8 u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    const Vec8 u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const Vec8 u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const Vec8 u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const Vec8 u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
    const Vec8 u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
    const Vec8 u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
    const Vec8 u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
    col[0] = __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
    col[1] = __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
    col[2] = __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
    col[3] = __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
    col[4] = __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
    col[5] = __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
    col[6] = __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
    col[7] = __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
}

// A run works on a window of whole chunks of eight times, aligned to multiples of eight, that
// covers its samples: the rows of a chunk then land on the rings as aligned spans, with the
// samples outside the run kept by a blend in the first and last chunk.
constexpr std::size_t kWindowChunks = kRoomRunMax / kLanes + 1;
constexpr std::size_t kWindow = kWindowChunks * kLanes;  // samples
static_assert(kWindow <= kRingMirror && kRingMirror % kLanes == 0 && kRingMinLength >= kRingMirror);

struct Window {
    std::uint32_t t0 = 0;  // time of the window's first sample, a multiple of 8
    std::size_t lo = 0;    // the run's samples are window samples lo .. hi - 1
    std::size_t hi = 0;
    std::size_t chunks = 0;
};

[[gnu::always_inline]] inline Window run_window(std::uint32_t pos, std::size_t n) noexcept {
    Window w;
    w.t0 = pos & ~std::uint32_t{kLanes - 1};
    w.lo = pos - w.t0;
    w.hi = w.lo + n;
    w.chunks = (w.hi + kLanes - 1) / kLanes;
    return w;
}

// Eight floats from or to memory of any alignment, as one vector move. GCC may split a byte copy
// of a vector's size into halves, so it gets an under-aligned vector type; clang keeps the copy
// whole, and its sanitizer holds such a type to the full vector's alignment.
#if defined(__clang__)
[[gnu::always_inline]] inline Vec8 load8(const float* p) noexcept {
    Vec8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store8(float* p, const Vec8& v) noexcept { std::memcpy(p, &v, sizeof v); }
#else
using UnalignedVec8 = float __attribute__((vector_size(32), aligned(4)));
[[gnu::always_inline]] inline Vec8 load8(const float* p) noexcept { return *reinterpret_cast<const UnalignedVec8*>(p); }
[[gnu::always_inline]] inline void store8(float* p, const Vec8& v) noexcept {
    *reinterpret_cast<UnalignedVec8*>(p) = v;
}
#endif

// Where ring k's reads of the window start: its samples delay[k] before the window's times,
// one span of 8 chunks samples each (the mirror makes it one piece).
template <std::size_t Lanes>
[[gnu::always_inline]] inline void read_spans(const MirroredRings<Lanes>& rings, const Window& w,
                                              const float* (&span)[Lanes]) noexcept {
    const float* ring = ring_data(rings, 0);
    for (std::size_t k = 0; k < Lanes; ++k, ring += rings.stride)
        span[k] = ring + ((w.t0 - rings.delay[k]) & rings.mask);
}

// Writes the window's chunks as the rings' pushes, only at the run's samples: fill(c, row)
// gives row[k], ring k's eight samples of chunk c.
template <std::size_t Lanes, typename Fill>
[[gnu::always_inline]] inline void write_rows(MirroredRings<Lanes>& rings, const Window& w, Fill&& fill) noexcept {
    const Mask8 iota{0, 1, 2, 3, 4, 5, 6, 7};
    float* const base = ring_data(rings, 0);
    const std::size_t stride = rings.stride;
    const std::uint32_t mask = rings.mask;
    const std::size_t length = static_cast<std::size_t>(mask) + 1;
    for (std::size_t c = 0; c < w.chunks; ++c) {
        Vec8 row[Lanes];
        fill(c, row);
        const std::size_t start = c * kLanes;
        const std::uint32_t at = (w.t0 + static_cast<std::uint32_t>(start)) & mask;
        float* span = base + at;
        if (start >= w.lo && start + kLanes <= w.hi) {
            if (at < kRingMirror) {
                for (std::size_t k = 0; k < Lanes; ++k, span += stride) {
                    store8(span, row[k]);
                    store8(span + length, row[k]);
                }
            } else {
                for (std::size_t k = 0; k < Lanes; ++k, span += stride) store8(span, row[k]);
            }
            continue;
        }
        const Mask8 time = iota + static_cast<std::int32_t>(start);
        const Mask8 inside = (time >= static_cast<std::int32_t>(w.lo)) & (time < static_cast<std::int32_t>(w.hi));
        for (std::size_t k = 0; k < Lanes; ++k, span += stride) {
            const Vec8 v = inside ? row[k] : load8(span);
            store8(span, v);
            if (at < kRingMirror) store8(span + length, v);
        }
    }
}

// The network for n <= min(kRoomRunMax, run_limit) samples, the same operations as n ticks in
// another order: every ring is read back at least n samples, so each read of the run comes
// from before it and all of them are taken first (and no write comes before the last read: a
// delay close to the ring length reads where the run writes). The comb sums and the all-pass
// chains depend on nothing but those reads, so they run on rows, eight samples of one ring at
// a time; only the combs' damping memories are serial, so the comb rows are turned into one
// vector per sample for them (the memories kept in registers across the run) and back.
[[gnu::always_inline]] inline void room_run(RoomNet& net, const float* a, const float* b, float* out_l, float* out_r,
                                            std::size_t n) noexcept {
    MirroredRings<kRoomBankWidth>& combs = net.comb_rings;
    MirroredRings<kAllpassLanes>& aps = net.allpass_rings;
    // Both banks advance together from 0 (tick, run and reset move them as one), so one window
    // serves both.
    const Window w = run_window(combs.pos, n);
    const float* comb_span[kRoomBankWidth];
    const float* ap_span[kAllpassLanes];
    read_spans(combs, w, comb_span);
    read_spans(aps, w, ap_span);

    // Per chunk: the comb sums per channel, combs in order from +0; the four all-passes per
    // channel (y the sample D back; push flush_normal(0.5 y + in); out = y - in); the comb
    // reads as one vector per sample.
    const float gain = net.gain;
    alignas(32) float wet_l[kWindow], wet_r[kWindow];
    Vec8 ap_push[kWindowChunks][kAllpassLanes];
    Vec8 cols0[kWindow], cols1[kWindow];
    for (std::size_t c = 0; c < w.chunks; ++c) {
        const std::size_t at = c * kLanes;
        Vec8 y[kRoomBankWidth];
        for (std::size_t k = 0; k < kRoomBankWidth; ++k) y[k] = load8(comb_span[k] + at);
        Vec8 x[2];
        for (std::size_t side = 0; side < 2; ++side) {
            Vec8 sum = Vec8{} + y[side];
            for (std::size_t k = 1; k < kRoomCombs; ++k) sum += y[2 * k + side];
            for (std::size_t k = 0; k < kRoomAllpasses; ++k) {
                const Vec8 ya = load8(ap_span[2 * k + side] + at);
                Vec8 push = 0.5f * ya + sum;
                sum = ya - sum;
                flush_lanes<Vec8, Mask8, Index8>(push);
                ap_push[c][2 * k + side] = push;
            }
            x[side] = sum * gain;
        }
        store8(wet_l + at, x[0]);
        store8(wet_r + at, x[1]);
        transpose8(y, cols0 + at);
        transpose8(y + kLanes, cols1 + at);
    }

    // The damping recurrence and the pushes as comb_lanes.
    CombBank& bank = net.bank;
    Vec8 damp0, damp1, mix0, mix1, gain0, gain1, store0, store1;
    std::memcpy(&damp0, bank.damp.data(), sizeof damp0);
    std::memcpy(&damp1, bank.damp.data() + kLanes, sizeof damp1);
    std::memcpy(&mix0, bank.mix.data(), sizeof mix0);
    std::memcpy(&mix1, bank.mix.data() + kLanes, sizeof mix1);
    std::memcpy(&gain0, bank.gain.data(), sizeof gain0);
    std::memcpy(&gain1, bank.gain.data() + kLanes, sizeof gain1);
    std::memcpy(&store0, bank.store.data(), sizeof store0);
    std::memcpy(&store1, bank.store.data() + kLanes, sizeof store1);
    for (std::size_t i = 0; i < n; ++i) {
        const float m = (a[i] + b[i]) / 2.0f;
        Vec8& y0 = cols0[w.lo + i];
        Vec8& y1 = cols1[w.lo + i];
        store0 = (1.0f - damp0) * y0 + damp0 * store0;
        flush_lanes<Vec8, Mask8, Index8>(store0);
        Vec8 push0 = ((1.0f - mix0) * store0 + mix0 * y0) * gain0 + m;
        flush_lanes<Vec8, Mask8, Index8>(push0);
        y0 = push0;
        store1 = (1.0f - damp1) * y1 + damp1 * store1;
        flush_lanes<Vec8, Mask8, Index8>(store1);
        Vec8 push1 = ((1.0f - mix1) * store1 + mix1 * y1) * gain1 + m;
        flush_lanes<Vec8, Mask8, Index8>(push1);
        y1 = push1;
    }
    std::memcpy(bank.store.data(), &store0, sizeof store0);
    std::memcpy(bank.store.data() + kLanes, &store1, sizeof store1);

    write_rows(combs, w, [&](std::size_t c, Vec8* row) {
        transpose8(cols0 + c * kLanes, row);
        transpose8(cols1 + c * kLanes, row + kLanes);
    });
    write_rows(aps, w, [&](std::size_t c, Vec8* row) {
        for (std::size_t k = 0; k < kAllpassLanes; ++k) row[k] = ap_push[c][k];
    });
    combs.pos += static_cast<std::uint32_t>(n);
    aps.pos += static_cast<std::uint32_t>(n);
    std::memcpy(out_l, wet_l + w.lo, n * sizeof(float));
    std::memcpy(out_r, wet_r + w.lo, n * sizeof(float));
}

}  // namespace

RoomNet room_net_new(float rate) {
    RoomNet net;
    std::array<std::size_t, kRoomBankWidth> comb_delays{};
    for (std::size_t k = 0; k < kRoomCombs; ++k) {
        net.combs_l[k].delay = room_length(kCombLengths[k], rate);
        net.combs_r[k].delay = room_length(kCombLengths[k] + kStereoSpread, rate);
        comb_delays[2 * k] = net.combs_l[k].delay;
        comb_delays[2 * k + 1] = net.combs_r[k].delay;
    }
    std::array<std::size_t, kAllpassLanes> allpass_delays{};
    for (std::size_t k = 0; k < kRoomAllpasses; ++k) {
        net.allpasses_l[k].delay = room_length(kAllpassLengthsL[k], rate);
        net.allpasses_r[k].delay = room_length(kAllpassLengthsR[k], rate);
        allpass_delays[2 * k] = net.allpasses_l[k].delay;
        allpass_delays[2 * k + 1] = net.allpasses_r[k].delay;
    }
    rings_build(net.comb_rings, comb_delays);
    rings_build(net.allpass_rings, allpass_delays);
    std::size_t shortest = comb_delays[0];
    for (std::size_t d : comb_delays) shortest = std::min(shortest, d);
    for (std::size_t d : allpass_delays) shortest = std::min(shortest, d);
    net.run_limit = static_cast<std::uint32_t>(shortest);
    return net;
}

void room_net_reset(RoomNet& net) noexcept {
    rings_clear(net.comb_rings);
    rings_clear(net.allpass_rings);
    net.bank.store.fill(0.0f);
}

void room_net_set_coefs(RoomNet& net) noexcept {
    for (std::size_t k = 0; k < kRoomCombs; ++k) {
        for (std::size_t side = 0; side < 2; ++side) {
            const CombCoefs& co = side == 0 ? net.comb_coefs_l[k] : net.comb_coefs_r[k];
            const std::size_t i = 2 * k + side;
            net.bank.gain[i] = co.gain;
            net.bank.mix[i] = co.mix;
            net.bank.damp[i] = co.damp;
        }
    }
}

namespace {

// The network with the reads fixed at compile time: gathers and the rotated run reads in the
// AVX2 variant, plain loads in the baseline. The result is the same either way.
template <bool kWide>
QUORLE_SIMD_BODY StereoSample room_net_tick_body(RoomNet& net, float a, float b) noexcept {
    return room_tick(net, a, b, kWide);
}

// Runs the reader-first form where no line is read back less than the run's length.
template <bool kWide>
QUORLE_SIMD_BODY void room_net_run_body(RoomNet& net, const float* a, const float* b, float* out_l, float* out_r,
                                        std::size_t n) noexcept {
    if (n <= kRoomRunMax && n <= net.run_limit) {
        room_run(net, a, b, out_l, out_r, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const StereoSample o = room_tick(net, a[i], b[i], kWide);
        out_l[i] = o.l;
        out_r[i] = o.r;
    }
}

QUORLE_AVX2 StereoSample room_net_tick_avx2(RoomNet& net, float a, float b) noexcept {
    return room_net_tick_body<true>(net, a, b);
}

QUORLE_AVX2 void room_net_run_avx2(RoomNet& net, const float* a, const float* b, float* out_l, float* out_r,
                                   std::size_t n) noexcept {
    room_net_run_body<true>(net, a, b, out_l, out_r, n);
}

}  // namespace

StereoSample room_net_tick(RoomNet& net, float a, float b) noexcept {
    if (synthesis::quorle::simd_wide()) return room_net_tick_avx2(net, a, b);
    return room_net_tick_body<false>(net, a, b);
}

void room_net_run(RoomNet& net, const float* a, const float* b, float* out_l, float* out_r, std::size_t n) noexcept {
    if (synthesis::quorle::simd_wide()) return room_net_run_avx2(net, a, b, out_l, out_r, n);
    room_net_run_body<false>(net, a, b, out_l, out_r, n);
}

}  // namespace kestrune::effects::reverb
