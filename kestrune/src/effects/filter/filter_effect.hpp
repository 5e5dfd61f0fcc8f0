// The Filter effect: one state-variable filter per channel in the frame's mode (low-pass,
// high-pass, band-pass, notch) at the frame's cutoff and resonance, mixed with the dry signal.
//
// Real-time rules: every function here runs on the audio thread and never allocates, locks or
// throws.
#pragma once

#include <array>
#include <cstddef>

#include "kestrune/src/effects/filter/svf.hpp"
#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::filter {

using FilterStates = std::array<SvfFilter, 2>;  // left, right

// One stereo sample: both filters take the frame's mode, then dry + (wet - dry) x the frame's mix.
[[nodiscard]] inline StereoSample process_filter(FilterStates& st, StereoSample in, const FxFrame& f,
                                                 float sample_rate) noexcept {
    st[0].mode = f.filter_mode;
    st[1].mode = f.filter_mode;
    const float wl = svf_tick(st[0], in.l, f.filter_cutoff, f.filter_res, sample_rate);
    const float wr = svf_tick(st[1], in.r, f.filter_cutoff, f.filter_res, sample_rate);
    return StereoSample{in.l + (wl - in.l) * f.filter_mix, in.r + (wr - in.r) * f.filter_mix};
}

// process_filter over n samples that all have the frame f: exactly what n calls give. The cutoff,
// damping and step factors are settled once; the samples then run both channels side by side.
void process_filter_run(FilterStates& st, const FxFrame& f, const StereoSample* in, StereoSample* out, std::size_t n,
                        float sample_rate) noexcept;

}  // namespace kestrune::effects::filter
