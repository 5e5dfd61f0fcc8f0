// Real-time rules: nothing here allocates, locks or throws.
#include "kestrune/src/effects/filter/filter_effect.hpp"

#include <cstdint>
#include <cstring>
#include <limits>

#include "kestrune/src/effects/delay/lanes.hpp"

namespace kestrune::effects::filter {

namespace {

using delay::LaneInts;
using delay::Lanes;
using delay::splat;

constexpr Lanes kMaxFinite = splat(std::numeric_limits<float>::max());
constexpr LaneInts kAbsMask{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};

// The response of mode M from one step's taps, as svf_select picks it.
template <std::uint8_t M>
[[gnu::always_inline]] inline Lanes select_lanes(const SvfTaps<Lanes>& o) noexcept {
    if constexpr (M == 1) return o.high;
    if constexpr (M == 2) return o.band;
    if constexpr (M == 3) return o.low + o.high;
    return o.low;
}

// Lane 0 the left filter, lane 1 the right: svf_step's finite check and advance for each, then
// the mix, per sample.
template <std::uint8_t M>
void filter_lanes(FilterStates& st, float k, float mix, const StereoSample* in, StereoSample* out,
                  std::size_t n) noexcept {
    Lanes s1{st[0].state1, st[1].state1, 0.0f, 0.0f};
    Lanes s2{st[0].state2, st[1].state2, 0.0f, 0.0f};
    const Lanes a1{st[0].a1, st[1].a1, 0.0f, 0.0f};
    const Lanes a2{st[0].a2, st[1].a2, 0.0f, 0.0f};
    const Lanes a3{st[0].a3, st[1].a3, 0.0f, 0.0f};
    const Lanes kk = splat(k);
    const Lanes m = splat(mix);
    for (std::size_t i = 0; i < n; ++i) {
        // A filter whose states are not both finite starts again from 0 (NaN fails the test).
        const LaneInts finite =
            ((Lanes)((LaneInts)s1 & kAbsMask) <= kMaxFinite) & ((Lanes)((LaneInts)s2 & kAbsMask) <= kMaxFinite);
        s1 = (Lanes)((LaneInts)s1 & finite);
        s2 = (Lanes)((LaneInts)s2 & finite);
        Lanes x{};
        std::memcpy(&x, &in[i], sizeof(StereoSample));
        const Lanes w = select_lanes<M>(svf_advance(s1, s2, a1, a2, a3, kk, x));
        const Lanes y = x + (w - x) * m;
        std::memcpy(&out[i], &y, sizeof(StereoSample));
    }
    st[0].state1 = s1[0];
    st[1].state1 = s1[1];
    st[0].state2 = s2[0];
    st[1].state2 = s2[1];
}

}  // namespace

void process_filter_run(FilterStates& st, const FxFrame& f, const StereoSample* in, StereoSample* out, std::size_t n,
                        float sample_rate) noexcept {
    st[0].mode = f.filter_mode;
    st[1].mode = f.filter_mode;
    const float k = svf_damping(f.filter_res);
    svf_prepare(st[0], f.filter_cutoff, k, sample_rate);
    svf_prepare(st[1], f.filter_cutoff, k, sample_rate);
    switch (f.filter_mode) {
        case 1:
            return filter_lanes<1>(st, k, f.filter_mix, in, out, n);
        case 2:
            return filter_lanes<2>(st, k, f.filter_mix, in, out, n);
        case 3:
            return filter_lanes<3>(st, k, f.filter_mix, in, out, n);
        default:
            return filter_lanes<0>(st, k, f.filter_mix, in, out, n);
    }
}

}  // namespace kestrune::effects::filter
