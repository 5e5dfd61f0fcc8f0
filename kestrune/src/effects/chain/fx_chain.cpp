#include "kestrune/src/effects/chain/fx_chain.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kestrune/src/effects/chain/effect_tick.hpp"
#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::chain {

namespace {

// The mix that decides whether a kind's slot idles; Distortion has none (it never idles by mix).
bool idles(FxKind kind, const FxFrame& f) noexcept {
    float mix = 1.0f;
    switch (kind) {
        case FxKind::Filter:
            mix = f.filter_mix;
            break;
        case FxKind::Distortion:
            return false;
        case FxKind::Chorus:
            mix = f.chorus_mix;
            break;
        case FxKind::Flanger:
            mix = f.flanger_mix;
            break;
        case FxKind::Delay:
            mix = f.delay_mix;
            break;
        case FxKind::Reverb:
            mix = f.reverb_mix;
            break;
        case FxKind::EQ:
            mix = f.eq_mix;
            break;
        case FxKind::Rotary:
            mix = f.rotary_mix;
            break;
    }
    return mix <= 0.0f;  // a NaN mix counts as greater than 0
}

}  // namespace

FxChain::FxChain(float rate)
    : chorus_state(chorus::chorus_state_new(rate)),
      flanger_state(flanger::flanger_state_new(rate)),
      delay_state(delay::delay_state_new(rate, delay::kDelayMaxTime)),
      reverb_state(reverb::reverb_state_new(rate)),
      rotary_state(rotary::rotary_state_new(rate)),
      eq_state(eq::eq_state_new(rate)),
      sample_rate(rate),
      fade_step(1.0f / max_safe(kFxFadeTimeS * rate, 1.0f)) {
    enabled.fill(true);
    order = sanitize_fx_order({});
}

void FxChain::reset() noexcept {
    for (std::size_t k = 0; k < kFxKinds; ++k) reset_effect(*this, static_cast<FxKind>(k));
    running.fill(false);
    fade_gain.fill(0.0f);
    warmup.fill(0.0f);
}

void reset_effect(FxChain& c, FxKind kind) noexcept {
    switch (kind) {
        case FxKind::Filter:
            filter::svf_clear(c.filter_states[0]);
            filter::svf_clear(c.filter_states[1]);
            break;
        case FxKind::Distortion:
            distortion::distortion_reset(c.distortion_states[0]);
            distortion::distortion_reset(c.distortion_states[1]);
            break;
        case FxKind::Chorus:
            chorus::chorus_reset(c.chorus_state);
            break;
        case FxKind::Flanger:
            flanger::flanger_reset(c.flanger_state);
            break;
        case FxKind::Delay:
            delay::delay_reset(c.delay_state);
            break;
        case FxKind::Reverb:
            reverb::reverb_reset(c.reverb_state);
            break;
        case FxKind::EQ:
            eq::eq_reset(c.eq_state);
            break;
        case FxKind::Rotary:
            rotary::rotary_reset(c.rotary_state);
            break;
    }
}

void set_fx_state(FxChain& c, const std::array<bool, kFxKinds>& new_enabled, const FxOrder& new_order) noexcept {
    for (std::size_t k = 0; k < kFxKinds; ++k) {
        c.newly_enabled[k] = new_enabled[k] && (c.newly_enabled[k] || !c.enabled[k]);
    }
    c.enabled = new_enabled;
    if (is_fx_permutation(new_order)) {
        c.order = new_order;
    } else {
        // The slot loop indexes per-kind arrays by order[k]: never take anything but a permutation.
        std::array<std::int32_t, kFxKinds> values{};
        for (std::size_t k = 0; k < kFxKinds; ++k) values[k] = static_cast<std::int32_t>(new_order[k]) + 1;
        c.order = sanitize_fx_order(values);
    }
}

void set_reverb_predelay(FxChain& c, float predelay_s) noexcept {
    reverb::reverb_set_predelay(c.reverb_state, predelay_s);
}

namespace {

// One slot on one sample: start, idle, fade and warm-up bookkeeping around the effect of kind K
// (index k), mixed into x by the slot's fade gain.
template <FxKind K>
inline void slot_tick(FxChain& c, std::size_t k, const FxFrame& frame, StereoSample& x) noexcept {
    // A stopped slot keeps a fade gain of 0, so a stopped, disabled slot has nothing to do
    // whatever its mix.
    if (!c.running[k] && !c.enabled[k]) return;

    if (idles(K, frame)) {
        c.running[k] = false;
        c.fade_gain[k] = 0.0f;
        return;
    }
    float target = 1.0f;
    if (!c.running[k]) {
        reset_effect(c, K);
        c.warmup[k] = 0.0f;
        c.running[k] = true;
        c.fade_gain[k] = (K == FxKind::Distortion || c.newly_enabled[k]) ? 0.0f : 1.0f;
        c.newly_enabled[k] = false;
    } else {
        c.newly_enabled[k] = false;
        target = c.enabled[k] ? 1.0f : 0.0f;
    }

    const float step = c.fade_step;
    float& gain = c.fade_gain[k];
    gain = target > gain ? std::min(gain + step, target) : std::max(gain - step, target);
    if (gain == 0.0f) {
        c.running[k] = false;
        return;
    }

    StereoSample input = x;
    if (c.warmup[k] < 1.0f) {
        input.l *= c.warmup[k];
        input.r *= c.warmup[k];
        c.warmup[k] = std::min(c.warmup[k] + step, 1.0f);
    }
    const StereoSample y = effect_tick<K>(c, input, frame);
    x.l += (y.l - x.l) * gain;
    x.r += (y.r - x.r) * gain;
}

// A run's effect output, left uninitialised (StereoSample would zero every element first).
union WetRun {
    StereoSample samples[kFxBlockMax];
    WetRun() noexcept {}
};

template <FxKind K>
void slot_block(FxChain& c, const FxFrame* frames, StereoSample* io, std::size_t n, bool same_frame) noexcept {
    constexpr std::size_t k = fx_index(K);
    // Nothing in the block can start a slot that is stopped and switched off.
    if (!c.running[k] && !c.enabled[k]) return;
    std::size_t i = 0;
    while (i < n) {
        // Steady state (running, on, faded in, warmed up): the bookkeeping of slot_tick reduces
        // to the idle test, and the fade gain of 1 mixes exactly as it would there.
        if (c.running[k] && c.enabled[k] && c.fade_gain[k] == 1.0f && c.warmup[k] >= 1.0f) {
            std::size_t end = i;
            if (same_frame) {
                end = idles(K, frames[i]) ? i : n;
            } else {
                while (end < n && !idles(K, frames[end])) ++end;
            }
            if (end > i) {
                c.newly_enabled[k] = false;
                WetRun wet;  // written by the effect before it is read: not cleared
                effect_run<K>(c, frames + i, io + i, wet.samples, end - i, same_frame);
                for (std::size_t j = 0; i < end; ++i, ++j) {
                    io[i].l += wet.samples[j].l - io[i].l;
                    io[i].r += wet.samples[j].r - io[i].r;
                }
            }
            if (i == n) break;
        }
        slot_tick<K>(c, k, frames[i], io[i]);
        ++i;
    }
}

}  // namespace

void run_fx_block(FxChain& c, const FxFrame* frames, StereoSample* io, std::size_t n, bool same_frame) noexcept {
    for (std::size_t slot = 0; slot < kFxKinds; ++slot) {
        for_fx_kind(c.order[slot], [&](auto k) { slot_block<k.value>(c, frames, io, n, same_frame); });
    }
}

// Sample by sample without the steady-state shortcut of slot_block: the plain form of the slot
// loop (the tests hold run_fx_block to it).
StereoSample run_fx_slots(FxChain& c, const FxFrame& frame, StereoSample in) noexcept {
    StereoSample x = in;
    for (std::size_t slot = 0; slot < kFxKinds; ++slot) {
        for_fx_kind(c.order[slot], [&](auto k) { slot_tick<k.value>(c, fx_index(k.value), frame, x); });
    }
    return x;
}

}  // namespace kestrune::effects::chain
