// FxChain: the state of all eight effects and the slot loop that runs them once per sample in
// the user's order, with 10 ms on/off fades, a 10 ms input warm-up after each start, and idle
// slots (mix 0) that cost one comparison.
//
// Ownership and threads: one chain per plug-in object, owned by value and replaced whole when
// the sample rate changes. Built (and every buffer allocated) by the constructor on the main
// thread; run_fx_slots, set_fx_state, reset_effect and FxChain::reset run on the audio thread
// (or on the main thread while no block runs) and never allocate, lock or throw.
#pragma once

#include <array>
#include <cstdint>

#include "kestrune/src/effects/chain/fx_order.hpp"
#include "kestrune/src/effects/chorus/chorus.hpp"
#include "kestrune/src/effects/delay/delay_effect.hpp"
#include "kestrune/src/effects/distortion/distortion.hpp"
#include "kestrune/src/effects/eq/eq.hpp"
#include "kestrune/src/effects/filter/filter_effect.hpp"
#include "kestrune/src/effects/flanger/flanger.hpp"
#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/fx_kind.hpp"
#include "kestrune/src/effects/reverb/reverb.hpp"
#include "kestrune/src/effects/rotary/rotary.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::chain {

inline constexpr float kFxFadeTimeS = 0.01f;  // on/off fade and input warm-up

struct FxChain {
    chorus::ChorusState chorus_state;
    flanger::FlangerState flanger_state;
    delay::DelayState delay_state;  // built for 2.5 s
    reverb::ReverbState reverb_state;
    rotary::RotaryState rotary_state;
    eq::EqState eq_state;
    std::array<bool, kFxKinds> enabled{};        // on switches as last pushed
    FxOrder order{};                             // order[k]: the kind slot k runs; always a permutation
    std::array<bool, kFxKinds> running{};        // started and not yet stopped
    std::array<bool, kFxKinds> newly_enabled{};  // switched on and not started since
    std::array<distortion::DistortionState, 2> distortion_states{};  // left, right
    filter::FilterStates filter_states{};                            // left, right
    std::array<float, kFxKinds> fade_gain{};                         // 0..1 between slot input and effect output
    std::array<float, kFxKinds> warmup{};                            // input gain 0..1 after a start
    float sample_rate = 0.0f;                                        // as built (not floored)
    float fade_step = 0.0f;                                          // 1 / max(0.01 x rate, 1)

    // Builds every effect for the rate: all kinds enabled, identity order, nothing running.
    explicit FxChain(float sample_rate);

    // Buffers are large: never copied by accident, only moved (the plug-in replaces its chain whole).
    FxChain(const FxChain&) = delete;
    FxChain& operator=(const FxChain&) = delete;
    FxChain(FxChain&&) noexcept = default;
    FxChain& operator=(FxChain&&) noexcept = default;

    // The plug-in's reset: every kind cleared and stopped; enabled, order and newly_enabled stay.
    void reset() noexcept;
};

// Clears one kind's state back to its built values, keeping buffer lengths and rate-only coefficients.
void reset_effect(FxChain& chain, FxKind kind) noexcept;

// Once per block, before its first sample. An order that is not a permutation is sanitized.
void set_fx_state(FxChain& chain, const std::array<bool, kFxKinds>& enabled, const FxOrder& order) noexcept;

// The slot loop: one stereo sample through the eight slots in chain order.
StereoSample run_fx_slots(FxChain& chain, const FxFrame& frame, StereoSample in) noexcept;

// The slot loop over n consecutive samples: io[i] goes in with frames[i] and comes out processed,
// exactly as n calls of run_fx_slots would leave it. Slots run one after another over the whole
// run, so each effect's code and state stay hot while it works. `same_frame`: the caller
// promises that all n frames are equal, so what a slot reads from its frame is read once.
inline constexpr std::size_t kFxBlockMax = 32;  // samples; what callers keep frames for
void run_fx_block(FxChain& chain, const FxFrame* frames, StereoSample* io, std::size_t n,
                  bool same_frame = false) noexcept;

// Exactly one kind on one stereo sample, its own mix applied; advances that kind's state only.
StereoSample process_effect(FxChain& chain, FxKind kind, StereoSample in, const FxFrame& frame) noexcept;

// The Distortion's on switch as last pushed: the plug-in reports kDistortionLatency samples while it is set.
inline bool distortion_enabled(const FxChain& chain) noexcept { return chain.enabled[fx_index(FxKind::Distortion)]; }

inline constexpr std::uint32_t kDistortionLatencySamples = distortion::kDistortionLatency;

// Horn and drum angles in turns, for the rotor-phase display channel.
inline rotary::RotorPhases rotor_phases(const FxChain& chain) noexcept {
    return rotary::rotor_phases(chain.rotary_state);
}

// "Reverb Pre-delay" in seconds (0..0.25), pushed once per block; delegated to the Reverb.
void set_reverb_predelay(FxChain& chain, float predelay_s) noexcept;

}  // namespace kestrune::effects::chain
