// Real-time rules: only `room_net_new` allocates.
#include "kestrune/src/effects/reverb/room_net.hpp"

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
    rings.memory.assign(length * Lanes, 0.0f);
}

template <std::size_t Lanes>
void rings_clear(InterleavedRings<Lanes>& rings) noexcept {
    std::fill(rings.memory.begin(), rings.memory.end(), 0.0f);
    rings.pos = 0;
}

// mem[idx[k]] for the eight lanes as one AVX2 gather; runs only on processors that have it.
[[gnu::target("avx2")]] inline void gather8_avx2(const float* mem, const std::uint32_t* idx, float* out) noexcept {
    Mask8 i;
    std::memcpy(&i, idx, sizeof i);
    const Vec8 all = reinterpret_cast<Vec8>(Mask8{} - 1);
    const Vec8 v = __builtin_ia32_gathersiv8sf(Vec8{}, mem, i, all, 4);
    std::memcpy(out, &v, sizeof v);
}

// The samples lanes o..o+7 read this sample, lane i's sample delay[i] back (time
// (pos - delay[i]) & mask): one gather where the processor has AVX2 (only the wide build
// asks), eight loads otherwise. Both give the same values.
template <std::size_t Lanes>
[[gnu::always_inline]] inline void read_lanes(const InterleavedRings<Lanes>& rings, std::size_t o, bool wide, Vec8& v) noexcept {
    Index8 d;
    std::memcpy(&d, rings.delay.data() + o, sizeof d);
    const Index8 lane = Index8{0, 1, 2, 3, 4, 5, 6, 7} + static_cast<std::uint32_t>(o);
    const Index8 t = (rings.pos - d) & rings.mask;
    const Index8 idx = (t & ~std::uint32_t{kRingBlock - 1}) * static_cast<std::uint32_t>(Lanes) +
                       (t & std::uint32_t{kRingBlock - 1}) + lane * std::uint32_t{kRingBlock};
    alignas(32) std::uint32_t at[kLanes];
    std::memcpy(at, &idx, sizeof idx);
    alignas(32) float out[kLanes];
    const float* mem = rings.memory.data();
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

// Where this sample's pushes go: the first ring's slot of time pos & mask.
template <std::size_t Lanes>
[[gnu::always_inline]] inline float* push_slot(InterleavedRings<Lanes>& rings) noexcept {
    const std::uint32_t t = rings.pos & rings.mask;
    return rings.memory.data() + static_cast<std::size_t>(t & ~std::uint32_t{kRingBlock - 1}) * Lanes +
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

// The whole network for one sample; `wide` selects the gathers (AVX2 build on an AVX2
// processor). Lanes 2 and 3 of the pair vectors carry copies and are never used.
[[gnu::always_inline]] inline StereoSample room_tick(RoomNet& net, float a, float b, bool wide) noexcept {
    const float m = (a + b) / 2.0f;
    InterleavedRings<kRoomBankWidth>& combs = net.comb_rings;
    InterleavedRings<kAllpassLanes>& aps = net.allpass_rings;
    Vec8 y0, y1, ya;
    read_lanes(combs, 0, wide, y0);
    read_lanes(combs, kLanes, wide, y1);
    read_lanes(aps, 0, wide, ya);

    float* slot = push_slot(combs);
    comb_lanes(net.bank, 0, y0, m, slot);
    comb_lanes(net.bank, kLanes, y1, m, slot + kLanes * kRingBlock);
    ++combs.pos;

    // Comb sums per channel, in comb order from 0, then the four all-passes on the pair:
    // y the sample D back; push flush_normal(0.5 y + in); out = y - in. The chain runs on the
    // unflushed pushes, so the four are flushed together once gathered into one vector.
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
    Vec8 push_a = __builtin_shufflevector(__builtin_shufflevector(pushes[0], pushes[1], 0, 1, 4, 5),
                                                __builtin_shufflevector(pushes[2], pushes[3], 0, 1, 4, 5), 0, 1,
                                                2, 3, 4, 5, 6, 7);
    flush_lanes<Vec8, Mask8, Index8>(push_a);
    store_lanes(push_a, push_slot(aps));
    ++aps.pos;
    return {x[0] * net.gain, x[1] * net.gain};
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

// The wide build gathers where the processor has AVX2; the result is the same either way. Each
// branch is its own copy of the network with the choice fixed, so neither carries the other's
// registers.
QUORLE_WIDE_SIMD StereoSample room_net_tick(RoomNet& net, float a, float b) noexcept {
    if (__builtin_cpu_supports("avx2")) return room_tick(net, a, b, true);
    return room_tick(net, a, b, false);
}

}  // namespace kestrune::effects::reverb
