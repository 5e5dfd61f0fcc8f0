// process_effect: the per-kind dispatch of the slot loop. Audio thread; no allocation.
#include <cstdint>

#include "kestrune/src/effects/chain/fx_chain.hpp"

namespace kestrune::effects::chain {

namespace {

// The Filter case: both channels' filters take the frame's mode, then dry + (wet - dry) x mix.
StereoSample process_filter(FxChain& c, StereoSample in, const FxFrame& f) noexcept {
    c.filter_states[0].mode = f.filter_mode;
    c.filter_states[1].mode = f.filter_mode;
    const float wl = filter::svf_tick(c.filter_states[0], in.l, f.filter_cutoff, f.filter_res, c.sample_rate);
    const float wr = filter::svf_tick(c.filter_states[1], in.r, f.filter_cutoff, f.filter_res, c.sample_rate);
    return StereoSample{in.l + (wl - in.l) * f.filter_mix, in.r + (wr - in.r) * f.filter_mix};
}

}  // namespace

StereoSample process_effect(FxChain& c, FxKind kind, StereoSample in, const FxFrame& f) noexcept {
    switch (kind) {
        case FxKind::Filter: return process_filter(c, in, f);
        case FxKind::Distortion: return distortion::process_distortion(c.distortion_states, in, f, c.sample_rate);
        case FxKind::Chorus: return chorus::process_chorus(c.chorus_state, in, f);
        case FxKind::Flanger: return flanger::process_flanger(c.flanger_state, in, f);
        case FxKind::Delay: return delay::process_delay(c.delay_state, in, f);
        case FxKind::Reverb: return reverb::process_reverb(c.reverb_state, in, f);
        case FxKind::EQ: return eq::process_eq(c.eq_state, in, f);
        case FxKind::Rotary: return rotary::process_rotary(c.rotary_state, in, f);
    }
    return in;
}

}  // namespace kestrune::effects::chain
