// Every effect on, with settings typical of a played patch: the frame the effect benchmarks
// and the profile driver feed the chain.
#pragma once

#include "kestrune/src/effects/fx_frame.hpp"

namespace quorle::bench {

// Builds a settings frame and returns it by value, so a caller can alter its own copy, as
// BM_Distortion does with dist_shape. Fields not assigned here, such as delay_type and
// reverb_type, keep what a fresh FxFrame holds. Which slots run is chosen separately through
// set_fx_state, so the same values serve one effect alone or all eight.
inline kestrune::effects::FxFrame full_frame() {
    kestrune::effects::FxFrame f;
    f.filter_cutoff = 1200.0f;
    f.filter_res = 0.4f;
    f.filter_mix = 1.0f;
    f.dist_drive = 6.0f;
    f.dist_tone = 0.6f;
    f.dist_mix = 1.0f;
    f.dist_bias = 0.1f;
    f.dist_low_cut = 40.0f;
    f.dist_presence = 3.0f;
    f.dist_xover = 150.0f;
    f.dist_keep = 0.3f;
    f.chorus_rate = 0.8f;
    f.chorus_depth = 3.0f;
    f.chorus_delay = 12.0f;
    f.chorus_mix = 0.5f;
    f.chorus_spread = 0.8f;
    f.chorus_phase = 90.0f;
    f.chorus_tone = 8000.0f;
    f.chorus_voices = 2;
    f.flanger_rate = 0.25f;
    f.flanger_depth = 2.0f;
    f.flanger_delay = 3.0f;
    f.flanger_feedback = 0.5f;
    f.flanger_mix = 0.5f;
    f.flanger_phase = 180.0f;
    f.flanger_damp = 12000.0f;
    f.delay_time = 0.3f;
    f.delay_feedback = 0.4f;
    f.delay_mix = 0.3f;
    f.delay_low_cut = 80.0f;
    f.delay_high_cut = 9000.0f;
    f.reverb_size = 0.6f;
    f.reverb_damp = 0.5f;
    f.reverb_width = 0.8f;
    f.reverb_mix = 0.3f;
    // The EQ benchmark's five bands are low cut, low, mid, high and high cut; all three gains are
    // nonzero.
    f.eq_low_cut = 40.0f;
    f.eq_low_freq = 120.0f;
    f.eq_low_gain = 3.0f;
    f.eq_mid_freq = 1000.0f;
    f.eq_mid_gain = -4.0f;
    f.eq_mid_q = 1.0f;
    f.eq_high_freq = 6000.0f;
    f.eq_high_gain = 2.0f;
    f.eq_high_cut = 15000.0f;
    f.eq_mix = 1.0f;
    f.rotary_distance = 0.6f;
    f.rotary_spread = 120.0f;
    f.rotary_mix = 1.0f;
    // 2 is Fast, the speed BM_Rotary reports on.
    f.rotary_speed = 2;
    return f;
}

}  // namespace quorle::bench
