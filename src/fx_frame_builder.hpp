// Once per sample, between the organ sum and the effect slots: every effect parameter's value
// for this sample (smoothed, tempo-synced, modulated) and the two-slot modulation matrix.
//
// Audio thread only. Every smoother is advanced exactly once per sample, whether or not its
// effect runs. Nothing allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bridge/params/param.hpp"
#include "bridge/params/range.hpp"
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

    // The last frame built in a block where nothing but the sources can move, and what it was
    // built from: a sample of the same block with the same source values gets the same frame
    // and leaves the fields above as they are.
    kestrune::effects::FxFrame last_frame{};
    std::uint64_t last_block = 0;         // serial of that block; 0: none
    std::array<float, 3> last_sources{};  // mod wheel, pedal, pedal latch
};

kestrune::effects::FxFrame build_fx_frame(params::QuorleParams& params, const MidiState& midi, ModulationState& mod,
                                          float tempo_bpm) noexcept;

// What one block may take as fixed. Parameter values are applied before a block and nothing
// in it moves them, so at the block's start it is known which smoothers have arrived at their
// value (stepping those is the identity) and which still move; the frame of every sample is
// then a copy of `base` with only the moving values stepped in. A value written from another
// thread during the block is picked up at the next block's start.
// The slot and switch parameters that are plain values (only a slot's amount is smoothed) are
// read once per block as well, together with what they resolve to (frame field, range).
struct ModSlotPlain {
    // Not bypassed, destination and source in range, and the amount not fixed at 0 or a
    // non-finite value for the block.
    bool usable = false;
    bool flip = false;
    bool bipolar = false;  // polarity of the source, for the flip
    std::uint8_t destination = 0;
    std::uint8_t source = 0;
    std::int32_t via = 0;
    // The amount: fixed for the block, or stepped every sample from its parameter while its
    // smoother moves (then also when the slot is not usable, as every smoother is stepped).
    float amount = 0.0f;
    bridge::params::FloatParam* moving_amount = nullptr;
    // A float destination's frame field and its parameter's range; null for the switches.
    float kestrune::effects::FxFrame::*field = nullptr;
    const bridge::params::FloatRange* range = nullptr;
};

// A smoothed parameter that has not arrived at its value at the block's start. A null field
// means the frame keeps its tempo-synced value while the smoother still steps.
struct MovingParam {
    bridge::params::FloatParam* param = nullptr;
    float kestrune::effects::FxFrame::*field = nullptr;
};

// The smoothed parameters a frame carries: every float field of the frame.
#define KFX_FLOAT(...) +1
#define KFX_MOD_FLOAT(...) +1
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
inline constexpr std::size_t kSmoothedFrameParams = 0 KESTRUNE_FX_STORED_ROWS;
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"

struct FxFrameBlock {
    std::uint64_t serial = 0;  // unique to each block taken
    float tempo_bpm = 0.0f;    // the tempo `base` was synced at
    // No smoother moves (the effect parameters' nor the slot amounts'): a frame depends only
    // on the source values.
    bool sources_only = false;
    // Every field at its value at the block's start: the arrived smoothed values, the tempo-synced
    // values, the enumerations and the unmodulated rotary switches.
    kestrune::effects::FxFrame base{};
    std::array<MovingParam, kSmoothedFrameParams> moving{};
    std::uint8_t moving_count = 0;
    std::array<ModSlotPlain, 2> slots{};
};

// Taken at the start of a block, after the parameter changes of the block have been applied.
FxFrameBlock fx_frame_block(params::QuorleParams& params, float tempo_bpm) noexcept;

// The same frame as above, from what the block fixed (taken at another tempo, the frame
// reads every parameter again).
kestrune::effects::FxFrame build_fx_frame(params::QuorleParams& params, const MidiState& midi, ModulationState& mod,
                                          float tempo_bpm, const FxFrameBlock& block) noexcept;

// The frames of the next n samples of a run without events, as n calls of `build_fx_frame`
// would build them. While no modulation slot takes part, the moving smoothers are stepped
// along the run, one parameter at a time, into copies of the block's frame.
void build_fx_frames(params::QuorleParams& params, const MidiState& midi, ModulationState& mod, float tempo_bpm,
                     const FxFrameBlock& block, kestrune::effects::FxFrame* frames, std::size_t n) noexcept;

// Right after a frame was built from `block`: whether every further frame built before the
// MIDI state changes would be that frame again and change nothing in `mod` (no smoother
// moves, the tempo is the block's, the pedal smoother stands still). A run without events
// then builds its frame once.
bool fx_frame_repeats(const MidiState& midi, const ModulationState& mod, const FxFrameBlock& block,
                      float tempo_bpm) noexcept;

}  // namespace quorle
