// Real time: `bus_pass` is the per-sample path (no allocation, no locks, no math library).
#include "kestrune/src/synthesis/quorle/bus_pass.hpp"

#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::synthesis::quorle {
namespace {

// Four bus lanes; GCC and Clang vector extensions, so that the sums stay in registers on any
// target (lane-wise IEEE multiply and add, the same operations as the scalar loop).
typedef float Lanes __attribute__((vector_size(16)));
constexpr std::size_t kLaneWidth = 4;
// kBusStride is 12, as the assertion further down requires, so three four-lane vectors cover one
// matrix row.
constexpr std::size_t kGroups = kBusStride / kLaneWidth;
static_assert(kBusStride % kLaneWidth == 0);

// memcpy makes the load valid for any alignment of `p` and breaks no aliasing rule.
inline Lanes load_lanes(const float* p) noexcept {
    Lanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// Takes in all twelve columns of the row, whatever number of buses the division has.
inline void accumulate(Lanes (&acc)[kGroups], const float* row, Lanes xw) noexcept {
    for (std::size_t g = 0; g < kGroups; ++g) acc[g] += load_lanes(row + g * kLaneWidth) * xw;
}

inline void store_lanes(BusArray& dst, const Lanes (&acc)[kGroups]) noexcept {
    for (std::size_t g = 0; g < kGroups; ++g) __builtin_memcpy(dst.data() + g * kLaneWidth, &acc[g], sizeof(Lanes));
}

// One walk over wheels 1..91 for the divisions selected at compile time. Every sum starts at
// +0 and adds its terms in wheel order, exactly as the separate passes do; columns 0 and
// 92..95 never carry a tap and are left out.
template <bool kUpper, bool kLower, bool kPedal>
QUORLE_SIMD_BODY BusPassResult walk_body(const ToneWheelBank& bank, const Division& upper, const Division& lower,
                                         const Division& pedal) noexcept {
    // A division left out by its template flag keeps these zeros, so its result array is still
    // fully written, as silence.
    Lanes up[kGroups] = {};
    Lanes lo[kGroups] = {};
    Lanes pd[kGroups] = {};
    float leak = 0.0f;
    const float* __restrict out = bank.outputs.data();
    const float* __restrict x = bank.crossed.data();
    for (std::size_t w = 1; w <= kWheelCount; ++w) {
        // Sums the plain outputs, while the buses below take the crossed signal. It does not
        // depend on any division flag.
        leak += out[w];
        const float xs = x[w];
        const Lanes xw = {xs, xs, xs, xs};
        // With the flag off, the step is dropped at compile time and that division's matrix is
        // never read.
        if constexpr (kUpper) accumulate(up, upper.matrix[w].data(), xw);
        if constexpr (kLower) accumulate(lo, lower.matrix[w].data(), xw);
        if constexpr (kPedal) accumulate(pd, pedal.matrix[w].data(), xw);
    }
    BusPassResult r;
    store_lanes(r.upper, up);
    store_lanes(r.lower, lo);
    store_lanes(r.pedal, pd);
    r.leakage_sum = leak;
    return r;
}

// The same body under the QUORLE_AVX2 attribute; walk enters it only when simd_wide() returns
// true. The sample, block and tap functions below use the same trio of body, wrapper and
// dispatcher, so a change to the arithmetic belongs in the body.
template <bool kUpper, bool kLower, bool kPedal>
QUORLE_AVX2 BusPassResult walk_avx2(const ToneWheelBank& bank, const Division& upper, const Division& lower,
                                    const Division& pedal) noexcept {
    return walk_body<kUpper, kLower, kPedal>(bank, upper, lower, pedal);
}

template <bool kUpper, bool kLower, bool kPedal>
BusPassResult walk(const ToneWheelBank& bank, const Division& upper, const Division& lower,
                   const Division& pedal) noexcept {
    if (simd_wide()) return walk_avx2<kUpper, kLower, kPedal>(bank, upper, lower, pedal);
    return walk_body<kUpper, kLower, kPedal>(bank, upper, lower, pedal);
}

typedef float Lanes8 __attribute__((vector_size(32)));
constexpr std::size_t kGroup = 8;
// The first condition lets the block loops step by eight samples with no remainder. The second
// lets bus_pass_sample_body split a row into one vector of eight and one of four.
static_assert(kWheelBlock % kGroup == 0 && kBusStride == kGroup + kLaneWidth);

inline Lanes8 load8(const float* p) noexcept {
    Lanes8 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// Computes all buses for the single sample `i` of a block. `i` must lie below kWheelBlock, the
// number of samples held for each wheel.
QUORLE_SIMD_BODY BusArray bus_pass_sample_body(const Division& d, const WheelBlock& block, std::size_t i) noexcept {
    Lanes8 low = {};
    Lanes high = {};
    for (std::size_t w = 1; w <= kWheelCount; ++w) {
        // The block stores each wheel's samples together, so this picks one value per wheel, which
        // then scales that wheel's whole matrix row.
        const float xs = block.crossed[w][i];
        const float* row = d.matrix[w].data();
        low += load8(row) * xs;
        high += load_lanes(row + kGroup) * xs;
    }
    BusArray r;
    __builtin_memcpy(r.data(), &low, sizeof low);
    __builtin_memcpy(r.data() + kGroup, &high, sizeof high);
    return r;
}

QUORLE_AVX2 static BusArray bus_pass_sample_avx2(const Division& d, const WheelBlock& block, std::size_t i) noexcept {
    return bus_pass_sample_body(d, block, i);
}

BusArray bus_pass_sample(const Division& d, const WheelBlock& block, std::size_t i) noexcept {
    if (simd_wide()) return bus_pass_sample_avx2(d, block, i);
    return bus_pass_sample_body(d, block, i);
}

QUORLE_SIMD_BODY void bus_pass_block_body(const Division& d, const WheelBlock& block, BusBlock& out, std::size_t first,
                                          std::size_t n) noexcept {
    // The whole block at once, each bus's eight sample groups held in registers; `first` and `n`
    // only bound what the caller reads.
    (void)first;
    (void)n;
    constexpr std::size_t kGroups = kWheelBlock / kGroup;
    // Capped so that a larger bus count cannot index past the matrix columns.
    const std::size_t buses = d.buses < kBusStride ? d.buses : kBusStride;
    // Buses beyond the division's count are still written, as zeros, so `out` keeps nothing from
    // an earlier block.
    for (std::size_t b = 0; b < kBusStride; ++b) {
        Lanes8 acc[kGroups] = {};
        if (b < buses) {
            for (std::size_t w = 1; w <= kWheelCount; ++w) {
                const float m = d.matrix[w][b];
                // Skips a full block of multiplications for each wheel that does not feed this
                // bus.
                if (m == 0.0f) continue;
                const float* x = block.crossed[w].data();
                for (std::size_t g = 0; g < kGroups; ++g) acc[g] += m * load8(x + g * kGroup);
            }
        }
        for (std::size_t g = 0; g < kGroups; ++g)
            __builtin_memcpy(out.bus[b].data() + g * kGroup, &acc[g], sizeof(Lanes8));
    }
}

QUORLE_AVX2 static void bus_pass_block_avx2(const Division& d, const WheelBlock& block, BusBlock& out,
                                            std::size_t first, std::size_t n) noexcept {
    return bus_pass_block_body(d, block, out, first, n);
}

void bus_pass_block(const Division& d, const WheelBlock& block, BusBlock& out, std::size_t first,
                    std::size_t n) noexcept {
    if (simd_wide()) return bus_pass_block_avx2(d, block, out, first, n);
    return bus_pass_block_body(d, block, out, first, n);
}

// Condenses the matrix into one list per bus, so bus_pass_taps visits only the wheels that
// contribute. Gains of 0.5 at wheel 3 and 0.25 at wheel 10 give count 2, wheels {3, 10} and gains
// {0.5, 0.25}. The gains are copied: after a change to the matrix the lists must be built again
// before they show it.
void bus_taps_build(const Division& d, BusTaps& taps) noexcept {
    const std::size_t buses = d.buses < kBusStride ? d.buses : kBusStride;
    for (std::size_t b = 0; b < kBusStride; ++b) {
        std::size_t n = 0;
        if (b < buses) {
            for (std::size_t w = 1; w <= kWheelCount; ++w) {
                const float m = d.matrix[w][b];
                if (m == 0.0f) continue;
                taps.gain[b][n] = m;
                taps.wheel[b][n] = static_cast<std::uint8_t>(w);
                // Looked up once here, so that the audio loop needs only a table read to find the
                // second wheel of the crossed signal.
                taps.partner[b][n] = static_cast<std::uint8_t>(wheel_partner(w));
                ++n;
            }
        }
        // Entries past the count keep whatever they held before, so readers must stop at it. Buses
        // beyond the division's count get 0.
        taps.count[b] = static_cast<std::uint8_t>(n);
    }
}

// Works from block.outputs and the crosstalk gain and never reads block.crossed, so the crossed
// signal is formed only for wheels that are tapped.
QUORLE_SIMD_BODY void bus_pass_taps_body(const BusTaps& taps, const WheelBlock& block, BusBlock& out,
                                         std::uint32_t bus_mask) noexcept {
    constexpr std::size_t kGroups = kWheelBlock / kGroup;
    const float cross = block.crosstalk_gain;
    for (std::size_t b = 0; b < kBusStride; ++b) {
        // Bit b selects bus b: a mask of 5 computes buses 0 and 2. Unselected buses keep their old
        // contents in `out`, unlike in bus_pass_block, so the caller must not read them as fresh.
        if ((bus_mask >> b & 1u) == 0) continue;
        Lanes8 acc[kGroups] = {};
        // A selected bus with no taps skips the loop and is written as zeros.
        const std::size_t n = taps.count[b];
        for (std::size_t t = 0; t < n; ++t) {
            const float m = taps.gain[b][t];
            // The crossed signal, formed as `tonewheel_cross_block` forms it.
            const float* x = block.outputs[taps.wheel[b][t]].data();
            const float* p = block.outputs[taps.partner[b][t]].data();
            // With gain 0.5, output 0.4, crosstalk 0.1 and partner 0.2 a sample adds 0.5 * (0.4 +
            // 0.02) = 0.21. Multiplying the gain into both terms separately could round
            // differently.
            for (std::size_t g = 0; g < kGroups; ++g)
                acc[g] += m * (load8(x + g * kGroup) + cross * load8(p + g * kGroup));
        }
        for (std::size_t g = 0; g < kGroups; ++g)
            __builtin_memcpy(out.bus[b].data() + g * kGroup, &acc[g], sizeof(Lanes8));
    }
}

QUORLE_AVX2 static void bus_pass_taps_avx2(const BusTaps& taps, const WheelBlock& block, BusBlock& out,
                                           std::uint32_t bus_mask) noexcept {
    return bus_pass_taps_body(taps, block, out, bus_mask);
}

void bus_pass_taps(const BusTaps& taps, const WheelBlock& block, BusBlock& out, std::uint32_t bus_mask) noexcept {
    if (simd_wide()) return bus_pass_taps_avx2(taps, block, out, bus_mask);
    return bus_pass_taps_body(taps, block, out, bus_mask);
}

// Picks one of eight compiled walks, so the per-wheel loop itself has no branches on which
// divisions are busy. A division that is not busy comes back as zeros.
BusPassResult bus_pass(const ToneWheelBank& bank, const Division& upper, const Division& lower,
                       const Division& pedal) noexcept {
    // Upper is bit 4, lower bit 2 and pedal bit 1: upper and pedal together give 5, which selects
    // walk<true, false, true>.
    const int which = (division_busy(upper) ? 4 : 0) | (division_busy(lower) ? 2 : 0) | (division_busy(pedal) ? 1 : 0);
    switch (which) {
        // Still walks all the wheels, because the leakage sum is needed even when no division is
        // busy.
        case 0:
            return walk<false, false, false>(bank, upper, lower, pedal);
        case 1:
            return walk<false, false, true>(bank, upper, lower, pedal);
        case 2:
            return walk<false, true, false>(bank, upper, lower, pedal);
        case 3:
            return walk<false, true, true>(bank, upper, lower, pedal);
        case 4:
            return walk<true, false, false>(bank, upper, lower, pedal);
        case 5:
            return walk<true, false, true>(bank, upper, lower, pedal);
        case 6:
            return walk<true, true, false>(bank, upper, lower, pedal);
        // Can only be 7, since three bits leave no other value.
        default:
            return walk<true, true, true>(bank, upper, lower, pedal);
    }
}

}  // namespace kestrune::synthesis::quorle
