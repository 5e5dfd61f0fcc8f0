// effect_tick<K>: one stereo sample through the effect of kind K, its own mix applied. The kind
// is a template argument so that the slot loop can run a whole sub-block of one kind without a
// dispatch per sample. Audio thread; no allocation.
#pragma once

#include <type_traits>

#include "kestrune/src/effects/chain/fx_chain.hpp"

namespace kestrune::effects::chain {

template <FxKind K>
inline StereoSample effect_tick(FxChain& c, StereoSample in, const FxFrame& f) noexcept {
    if constexpr (K == FxKind::Filter) return filter::process_filter(c.filter_states, in, f, c.sample_rate);
    if constexpr (K == FxKind::Distortion)
        return distortion::process_distortion(c.distortion_states, in, f, c.sample_rate);
    if constexpr (K == FxKind::Chorus) return chorus::process_chorus(c.chorus_state, in, f);
    if constexpr (K == FxKind::Flanger) return flanger::process_flanger(c.flanger_state, in, f);
    if constexpr (K == FxKind::Delay) return delay::process_delay(c.delay_state, in, f);
    if constexpr (K == FxKind::Reverb) return reverb::process_reverb(c.reverb_state, in, f);
    if constexpr (K == FxKind::EQ) return eq::process_eq(c.eq_state, in, f);
    if constexpr (K == FxKind::Rotary) return rotary::process_rotary(c.rotary_state, in, f);
}

// effect_tick<K> over n consecutive samples (n <= kFxBlockMax): out[i] from in[i] with frames[i].
// Kinds with a block form of their own take the whole run at once; it must give exactly what
// sample-by-sample calls would. `same_frame`: all n frames are equal.
template <FxKind K>
inline void effect_run(FxChain& c, const FxFrame* frames, const StereoSample* in, StereoSample* out, std::size_t n,
                       bool same_frame) noexcept {
    if constexpr (K == FxKind::Filter) {
        if (same_frame) return filter::process_filter_run(c.filter_states, frames[0], in, out, n, c.sample_rate);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = filter::process_filter(c.filter_states, in[i], frames[i], c.sample_rate);
    } else if constexpr (K == FxKind::EQ) {
        if (same_frame) return eq::process_eq_run(c.eq_state, frames[0], in, out, n);
        for (std::size_t i = 0; i < n; ++i) out[i] = eq::process_eq(c.eq_state, in[i], frames[i]);
    } else if constexpr (K == FxKind::Distortion) {
        distortion::process_distortion_run(c.distortion_states, frames, in, out, n, c.sample_rate, same_frame);
    } else if constexpr (K == FxKind::Chorus) {
        chorus::process_chorus_run(c.chorus_state, frames, in, out, n, same_frame);
    } else if constexpr (K == FxKind::Flanger) {
        flanger::process_flanger_run(c.flanger_state, frames, in, out, n);
    } else if constexpr (K == FxKind::Delay) {
        delay::process_delay_run(c.delay_state, frames, in, out, n, same_frame);
    } else if constexpr (K == FxKind::Reverb) {
        reverb::process_reverb_run(c.reverb_state, frames, in, out, n, same_frame);
    } else if constexpr (K == FxKind::Rotary) {
        rotary::process_rotary_run(c.rotary_state, frames, in, out, n);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = effect_tick<K>(c, in[i], frames[i]);
    }
}

// Calls fn(std::integral_constant<FxKind, K>{}) for the run-time kind: the one place where a
// kind chosen at run time becomes a template argument.
template <typename Fn>
inline void for_fx_kind(FxKind kind, Fn&& fn) {
    switch (kind) {
        case FxKind::Filter:
            fn(std::integral_constant<FxKind, FxKind::Filter>{});
            break;
        case FxKind::Distortion:
            fn(std::integral_constant<FxKind, FxKind::Distortion>{});
            break;
        case FxKind::Chorus:
            fn(std::integral_constant<FxKind, FxKind::Chorus>{});
            break;
        case FxKind::Flanger:
            fn(std::integral_constant<FxKind, FxKind::Flanger>{});
            break;
        case FxKind::Delay:
            fn(std::integral_constant<FxKind, FxKind::Delay>{});
            break;
        case FxKind::Reverb:
            fn(std::integral_constant<FxKind, FxKind::Reverb>{});
            break;
        case FxKind::EQ:
            fn(std::integral_constant<FxKind, FxKind::EQ>{});
            break;
        case FxKind::Rotary:
            fn(std::integral_constant<FxKind, FxKind::Rotary>{});
            break;
    }
}

}  // namespace kestrune::effects::chain
