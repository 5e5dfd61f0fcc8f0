// Once per sample, between the organ sum and the effect slots: every effect parameter's value
// for this sample (smoothed, tempo-synced, modulated) and the two-slot modulation matrix.
//
// Audio thread only. Every smoother is advanced exactly once per sample, whether or not its
// effect runs. Nothing allocates.
#pragma once

#include <array>
#include <cstdint>

#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/smoothing/exp_smoother.hpp"
#include "src/midi_state.hpp"
#include "src/params/quorle_params.hpp"

namespace quorle {

inline constexpr std::size_t kModulationSums = 64;

// The modulation values the render keeps between samples; published to the editor at block end.
struct ModulationState {
    kestrune::effects::smoothing::ExpSmoother pedal_smoother{44100.0f};  // lanes: pedal down, latch
    std::array<float, kestrune::params::kModSourceCount> mod_sources{};
    std::array<float, kModulationSums> mod_dest_sums{};
    // The entries of mod_dest_sums written by the last sample (0: none; entry 0 is never a destination).
    std::array<std::uint8_t, 2> written_sums{};
    std::uint8_t rotary_speed_shown = 1;
};

kestrune::effects::FxFrame build_fx_frame(params::QuorleParams& params, const MidiState& midi, ModulationState& mod,
                                          float tempo_bpm) noexcept;

// What one block may take as fixed: when every smoothed effect parameter has arrived at its
// value at the block's start, the smoothed, tempo-synced and enumerated part of the frame is
// the same at every sample of the block. A value written from another thread during the block
// is then picked up at the next block's start.
// The slot and switch parameters that are plain values (only a slot's amount is smoothed) are
// read once per block in any case.
struct ModSlotPlain {
    bool usable = false;  // not bypassed, destination and source in range
    bool flip = false;
    bool bipolar = false;  // polarity of the source, for the flip
    std::uint8_t destination = 0;
    std::uint8_t source = 0;
    std::int32_t via = 0;
};

struct FxFrameBlock {
    bool steady = false;
    kestrune::effects::FxFrame base{};  // valid when steady
    std::array<ModSlotPlain, 2> slots{};
    std::int32_t rotary_speed = 0;
    bool rotary_brake = false;
};

// Taken at the start of a block, after the parameter changes of the block have been applied.
FxFrameBlock fx_frame_block(params::QuorleParams& params, float tempo_bpm) noexcept;

// The same frame as above; a steady block spares re-reading the parameters it fixed.
kestrune::effects::FxFrame build_fx_frame(params::QuorleParams& params, const MidiState& midi, ModulationState& mod,
                                          float tempo_bpm, const FxFrameBlock& block) noexcept;

}  // namespace quorle
