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

// Rings of at least the longest delay, all zero, position 0.
template <std::size_t Lanes>
void rings_build(InterleavedRings<Lanes>& rings, const std::array<std::size_t, Lanes>& delays) {
    std::size_t longest = 1;
    for (std::size_t d : delays) longest = std::max(longest, d);
    std::size_t length = kRingBlock;
    while (length < longest) length *= 2;
    for (std::size_t i = 0; i < Lanes; ++i) rings.delay[i] = static_cast<std::uint32_t>(delays[i]);
    rings.mask = static_cast<std::uint32_t>(length - 1);
    rings.pos = 0;
    constexpr std::size_t kLine = 64;  // bytes
    rings.memory.assign(length * Lanes + kLine / sizeof(float) - 1, 0.0f);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(rings.memory.data());
    rings.first = static_cast<std::uint32_t>(((kLine - at % kLine) % kLine) / sizeof(float));
}

template <std::size_t Lanes>
void rings_clear(InterleavedRings<Lanes>& rings) noexcept {
    std::fill(rings.memory.begin(), rings.memory.end(), 0.0f);
    rings.pos = 0;
}

// mem[idx[k]] for the eight lanes as one AVX2 gather; runs only on processors that have it.
[[gnu::target("avx2")]] inline void gather8_avx2(const float* mem, const std::uint32_t* idx, float* out) noexcept {
    const __m256i i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx));
    _mm256_storeu_ps(out, _mm256_i32gather_ps(mem, i, 4));
}

// The samples lanes o..o+7 read this sample, lane i's sample delay[i] back (time
// (pos - delay[i]) & mask): one gather where the processor has AVX2 (only the AVX2
// path asks), eight loads otherwise. Both give the same values.
// `pos` is the time of the sample doing the reads (rings.pos for the next one).
template <std::size_t Lanes>
[[gnu::always_inline]] inline void read_lanes(const InterleavedRings<Lanes>& rings, std::size_t o, std::uint32_t pos,
                                              bool wide, Vec8& v) noexcept {
    Index8 d;
    std::memcpy(&d, rings.delay.data() + o, sizeof d);
    const Index8 lane = Index8{0, 1, 2, 3, 4, 5, 6, 7} + static_cast<std::uint32_t>(o);
    const Index8 t = (pos - d) & rings.mask;
    const Index8 idx = (t & ~std::uint32_t{kRingBlock - 1}) * static_cast<std::uint32_t>(Lanes) +
                       (t & std::uint32_t{kRingBlock - 1}) + lane * std::uint32_t{kRingBlock};
    alignas(32) std::uint32_t at[kLanes];
    std::memcpy(at, &idx, sizeof idx);
    alignas(32) float out[kLanes];
    const float* mem = rings.memory.data() + rings.first;
    if (wide) {
        gather8_avx2(mem, at, out);
    } else {
        for (std::size_t k = 0; k < kLanes; ++k) out[k] = mem[at[k]];
    }
    std::memcpy(&v, out, sizeof v);
}

// This sample's value of each of eight rings, lane k to slot[k kRingBlock] (`slot` the
// first ring's sample of this time).
[[gnu::always_inline]] inline void store_lanes(const Vec8& v, float* slot) noexcept {
    for (std::size_t k = 0; k < kLanes; ++k) slot[k * kRingBlock] = v[k];
}

// Where the pushes of the sample at time `pos` go: the first ring's slot of time pos & mask.
template <std::size_t Lanes>
[[gnu::always_inline]] inline float* push_slot(InterleavedRings<Lanes>& rings, std::uint32_t pos) noexcept {
    const std::uint32_t t = pos & rings.mask;
    return rings.memory.data() + rings.first + static_cast<std::size_t>(t & ~std::uint32_t{kRingBlock - 1}) * Lanes +
           (t & (kRingBlock - 1));
}

// One comb vector (eight lanes): updates the damping memories from the outputs y and writes
// the pushes flush_normal(((1 - mix) store + mix y) gain + m) from `slot` on.
[[gnu::always_inline]] inline void comb_lanes(CombBank& bank, std::size_t o, const Vec8& y, float m, float* slot) noexcept {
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
    store_lanes(push, slot);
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
    const Vec4 ys[kRoomAllpasses] = {__builtin_shufflevector(ya_lo, ya_lo, 0, 1, 0, 1),
                                     __builtin_shufflevector(ya_lo, ya_lo, 2, 3, 2, 3),
                                     __builtin_shufflevector(ya_hi, ya_hi, 0, 1, 0, 1),
                                     __builtin_shufflevector(ya_hi, ya_hi, 2, 3, 2, 3)};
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
    InterleavedRings<kRoomBankWidth>& combs = net.comb_rings;
    InterleavedRings<kAllpassLanes>& aps = net.allpass_rings;
    Vec8 y0, y1, ya;
    read_lanes(combs, 0, combs.pos, wide, y0);
    read_lanes(combs, kLanes, combs.pos, wide, y1);
    read_lanes(aps, 0, aps.pos, wide, ya);

    float* slot = push_slot(combs, combs.pos);
    comb_lanes(net.bank, 0, y0, m, slot);
    comb_lanes(net.bank, kLanes, y1, m, slot + kLanes * kRingBlock);
    ++combs.pos;

    Vec8 push_a;
    const Vec4 x = allpass_chain(y0, y1, ya, push_a);
    store_lanes(push_a, push_slot(aps, aps.pos));
    ++aps.pos;
    return {x[0] * net.gain, x[1] * net.gain};
}

// Eight rows (ring k's eight samples in row k) turned into eight columns (sample i of the eight
// rings in column i).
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

// The reads of lanes o..o+7 for a run of n <= kRoomRunMax samples from rings.pos (v[i] what
// read_lanes gives at time pos + i; entries up to the next multiple of 8 are filled with
// samples nobody uses). Each ring's samples of the run are consecutive in its blocks: they are
// loaded eight at a time (two aligned half-lines rotated into one row) and transposed into
// lanes, which on processors with slow gathers costs far less than a gather per sample.
template <std::size_t Lanes>
[[gnu::target("avx2")]] [[gnu::noinline]] void read_run_avx2(const InterleavedRings<Lanes>& rings, std::size_t o,
                                                             std::size_t n, Vec8* v) noexcept {
    const float* mem = rings.memory.data() + rings.first;
    const std::uint32_t mask = rings.mask;
    const std::size_t chunks = (n + kLanes - 1) / kLanes;
    const Mask8 iota{0, 1, 2, 3, 4, 5, 6, 7};
    Vec8 rows[kRoomRunMax / kLanes][kLanes];
    for (std::size_t r = 0; r < kLanes; ++r) {
        const float* ring = mem + (o + r) * kRingBlock;
        // The half-line (eight samples) holding time t.
        const auto half = [&](std::uint32_t t) {
            const std::uint32_t m = t & mask;
            return ring + static_cast<std::size_t>(m & ~std::uint32_t{kRingBlock - 1}) * Lanes + (m & 8u);
        };
        const std::uint32_t t0 = rings.pos - rings.delay[o + r];
        const std::int32_t shift = static_cast<std::int32_t>(t0 & 7u);
        const Mask8 turn = (iota + shift) & 7;
        const Mask8 from_next = iota >= 8 - shift;
        std::uint32_t t = t0 & ~7u;
        Vec8 a, b;
        std::memcpy(&a, half(t), sizeof a);
        for (std::size_t c = 0; c < chunks; ++c) {
            t += 8;
            std::memcpy(&b, half(t), sizeof b);
            const Vec8 pa = _mm256_permutevar8x32_ps(a, reinterpret_cast<__m256i>(turn));
            const Vec8 pb = _mm256_permutevar8x32_ps(b, reinterpret_cast<__m256i>(turn));
            rows[c][r] = from_next ? pb : pa;
            a = b;
        }
    }
    for (std::size_t c = 0; c < chunks; ++c) transpose8(rows[c], v + c * kLanes);
}

// The network for n <= min(kRoomRunMax, run_limit) samples, the same operations as n ticks in
// another order: every ring is read back at least n samples, so each read of the run comes
// from before it and all of them are taken first; the all-pass chains then depend on nothing
// but those reads and the comb sums, leaving the combs' damping memories as the only
// recurrence, kept in registers across the run.
[[gnu::always_inline]] inline void room_run(RoomNet& net, const float* a, const float* b, float* out_l,
                                            float* out_r, std::size_t n, bool wide) noexcept {
    InterleavedRings<kRoomBankWidth>& combs = net.comb_rings;
    InterleavedRings<kAllpassLanes>& aps = net.allpass_rings;
    Vec8 y0[kRoomRunMax], y1[kRoomRunMax], ya[kRoomRunMax];
    if (wide) {
        read_run_avx2(combs, 0, n, y0);
        read_run_avx2(combs, kLanes, n, y1);
        read_run_avx2(aps, 0, n, ya);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t di = static_cast<std::uint32_t>(i);
            read_lanes(combs, 0, combs.pos + di, false, y0[i]);
            read_lanes(combs, kLanes, combs.pos + di, false, y1[i]);
            read_lanes(aps, 0, aps.pos + di, false, ya[i]);
        }
    }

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
        float* slot = push_slot(combs, combs.pos + static_cast<std::uint32_t>(i));
        // As comb_lanes.
        store0 = (1.0f - damp0) * y0[i] + damp0 * store0;
        flush_lanes<Vec8, Mask8, Index8>(store0);
        Vec8 push0 = ((1.0f - mix0) * store0 + mix0 * y0[i]) * gain0 + m;
        flush_lanes<Vec8, Mask8, Index8>(push0);
        store_lanes(push0, slot);
        store1 = (1.0f - damp1) * y1[i] + damp1 * store1;
        flush_lanes<Vec8, Mask8, Index8>(store1);
        Vec8 push1 = ((1.0f - mix1) * store1 + mix1 * y1[i]) * gain1 + m;
        flush_lanes<Vec8, Mask8, Index8>(push1);
        store_lanes(push1, slot + kLanes * kRingBlock);
    }
    std::memcpy(bank.store.data(), &store0, sizeof store0);
    std::memcpy(bank.store.data() + kLanes, &store1, sizeof store1);
    combs.pos += static_cast<std::uint32_t>(n);

    const float gain = net.gain;
    for (std::size_t i = 0; i < n; ++i) {
        Vec8 push_a;
        const Vec4 x = allpass_chain(y0[i], y1[i], ya[i], push_a);
        store_lanes(push_a, push_slot(aps, aps.pos + static_cast<std::uint32_t>(i)));
        out_l[i] = x[0] * gain;
        out_r[i] = x[1] * gain;
    }
    aps.pos += static_cast<std::uint32_t>(n);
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
        room_run(net, a, b, out_l, out_r, n, kWide);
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
