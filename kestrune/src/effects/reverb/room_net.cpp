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
using Mask8 = std::int32_t __attribute__((vector_size(32)));
using Index8 = std::uint32_t __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 8;
constexpr std::size_t kVectors = kRoomBankWidth / kLanes;

// Puts every ring's write index at its start and its read index `read_offset` after it.
template <std::size_t N>
void ring_bank_rewind(RingBank<N>& bank) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        bank.write_at[i] = bank.start[i];
        bank.read_at[i] = bank.start[i] + bank.read_offset[i];
    }
}

// Lays out rings of delays[i] + 4 samples end to end, all zero.
template <std::size_t N>
void ring_bank_build(RingBank<N>& bank, const std::array<std::size_t, N>& delays) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t n = delays[i] + 4;
        const std::size_t offset = n - std::min(delays[i], n);
        bank.start[i] = static_cast<std::uint32_t>(total);
        bank.end[i] = static_cast<std::uint32_t>(total + n);
        bank.read_offset[i] = static_cast<std::uint32_t>(offset >= n ? offset - n : offset);
        total += n;
    }
    bank.memory.assign(total, 0.0f);
    ring_bank_rewind(bank);
}

template <std::size_t N>
void ring_bank_clear(RingBank<N>& bank) noexcept {
    std::fill(bank.memory.begin(), bank.memory.end(), 0.0f);
    ring_bank_rewind(bank);
}

// Moves an index vector on by one sample, from the end of its ring back to the start.
inline void advance_indices(std::uint32_t* at, const std::uint32_t* start, const std::uint32_t* end) noexcept {
    Index8 i, s, e;
    std::memcpy(&i, at, sizeof i);
    std::memcpy(&s, start, sizeof s);
    std::memcpy(&e, end, sizeof e);
    i += 1;
    const Mask8 wrap = reinterpret_cast<Mask8>(i == e);
    i = reinterpret_cast<Index8>((reinterpret_cast<Mask8>(i) & ~wrap) | (reinterpret_cast<Mask8>(s) & wrap));
    std::memcpy(at, &i, sizeof i);
}

// Advances every ring's read and write index by one sample (N a multiple of 8).
template <std::size_t N>
inline void ring_bank_advance(RingBank<N>& bank) noexcept {
    static_assert(N % kLanes == 0);
    for (std::size_t o = 0; o < N; o += kLanes) {
        advance_indices(bank.write_at.data() + o, bank.start.data() + o, bank.end.data() + o);
        advance_indices(bank.read_at.data() + o, bank.start.data() + o, bank.end.data() + o);
    }
}

// The sixteen combs for one sample: reads every comb's output into y, updates the damping
// memories, pushes flush_normal(((1 - mix) store + mix y) gain + m) and advances the rings.
QUORLE_WIDE_SIMD void comb_bank_tick(RingBank<kRoomBankWidth>& rings, CombBank& bank, float m,
                                     float* y) noexcept {
    float* mem = rings.memory.data();
    for (std::size_t i = 0; i < kRoomBankWidth; ++i) y[i] = mem[rings.read_at[i]];
    for (std::size_t v = 0; v < kVectors; ++v) {
        const std::size_t o = v * kLanes;
        Vec8 yv, damp, mix, gain, store;
        std::memcpy(&yv, y + o, sizeof yv);
        std::memcpy(&damp, bank.damp.data() + o, sizeof damp);
        std::memcpy(&mix, bank.mix.data() + o, sizeof mix);
        std::memcpy(&gain, bank.gain.data() + o, sizeof gain);
        std::memcpy(&store, bank.store.data() + o, sizeof store);
        // flush_normal on every lane: normal finite values pass, everything else becomes +0.
        store = (1.0f - damp) * yv + damp * store;
        Mask8 bits = reinterpret_cast<Mask8>(store) & 0x7fffffff;
        store = reinterpret_cast<Vec8>(reinterpret_cast<Mask8>(store) & ((bits >= 0x00800000) & (bits < 0x7f800000)));
        Vec8 out = ((1.0f - mix) * store + mix * yv) * gain + m;
        bits = reinterpret_cast<Mask8>(out) & 0x7fffffff;
        out = reinterpret_cast<Vec8>(reinterpret_cast<Mask8>(out) & ((bits >= 0x00800000) & (bits < 0x7f800000)));
        std::memcpy(bank.store.data() + o, &store, sizeof store);
        alignas(32) float push[kLanes];
        std::memcpy(push, &out, sizeof out);
        for (std::size_t k = 0; k < kLanes; ++k) mem[rings.write_at[o + k]] = push[k];
    }
    ring_bank_advance(rings);
}

// All-pass i of the bank: y the sample D back; pushes flush_normal(0.5 y + x), returns y - x.
// The indices move on in ring_bank_advance once all eight have run.
inline float room_allpass_tick(RingBank<2 * kRoomAllpasses>& rings, std::size_t i, float x) noexcept {
    float* mem = rings.memory.data();
    const float y = mem[rings.read_at[i]];
    mem[rings.write_at[i]] = flush_normal(0.5f * y + x);
    return y - x;
}

}  // namespace

RoomNet room_net_new(float rate) {
    RoomNet net;
    std::array<std::size_t, kRoomBankWidth> comb_delays{};
    for (std::size_t k = 0; k < kRoomCombs; ++k) {
        net.combs_l[k].delay = room_length(kCombLengths[k], rate);
        net.combs_r[k].delay = room_length(kCombLengths[k] + kStereoSpread, rate);
        comb_delays[k] = net.combs_l[k].delay;
        comb_delays[kRoomCombs + k] = net.combs_r[k].delay;
    }
    std::array<std::size_t, 2 * kRoomAllpasses> allpass_delays{};
    for (std::size_t k = 0; k < kRoomAllpasses; ++k) {
        net.allpasses_l[k].delay = room_length(kAllpassLengthsL[k], rate);
        net.allpasses_r[k].delay = room_length(kAllpassLengthsR[k], rate);
        allpass_delays[k] = net.allpasses_l[k].delay;
        allpass_delays[kRoomAllpasses + k] = net.allpasses_r[k].delay;
    }
    ring_bank_build(net.comb_rings, comb_delays);
    ring_bank_build(net.allpass_rings, allpass_delays);
    return net;
}

void room_net_reset(RoomNet& net) noexcept {
    ring_bank_clear(net.comb_rings);
    ring_bank_clear(net.allpass_rings);
    net.bank.store.fill(0.0f);
}

void room_net_set_coefs(RoomNet& net) noexcept {
    for (std::size_t k = 0; k < kRoomCombs; ++k) {
        for (std::size_t side = 0; side < 2; ++side) {
            const CombCoefs& co = side == 0 ? net.comb_coefs_l[k] : net.comb_coefs_r[k];
            const std::size_t i = side * kRoomCombs + k;
            net.bank.gain[i] = co.gain;
            net.bank.mix[i] = co.mix;
            net.bank.damp[i] = co.damp;
        }
    }
}

// The index updates are one vector operation each with the wider instruction set.
QUORLE_WIDE_SIMD StereoSample room_net_tick(RoomNet& net, float a, float b) noexcept {
    const float m = (a + b) / 2.0f;
    alignas(32) float y[kRoomBankWidth];
    comb_bank_tick(net.comb_rings, net.bank, m, y);
    float sum_l = 0.0f;
    float sum_r = 0.0f;
    for (std::size_t k = 0; k < kRoomCombs; ++k) {
        sum_l += y[k];
        sum_r += y[kRoomCombs + k];
    }
    for (std::size_t k = 0; k < kRoomAllpasses; ++k) {
        sum_l = room_allpass_tick(net.allpass_rings, k, sum_l);
        sum_r = room_allpass_tick(net.allpass_rings, kRoomAllpasses + k, sum_r);
    }
    ring_bank_advance(net.allpass_rings);
    return {sum_l * net.gain, sum_r * net.gain};
}

}  // namespace kestrune::effects::reverb
