// What the effects chain takes from the effect parameters once per block: the on switches, the
// slot order and the reverb pre-delay; and the rotor phases it hands back for the editor.
//
// Audio thread, at block start: no allocation, no lock, no logging.
#pragma once

#include <array>

#include "kestrune/src/params/fx.hpp"

namespace kestrune::params {

struct FxPush {
    std::array<bool, kFxKindCount> enabled{};  // the On switch of each FxKind, modulated
    std::array<FxKind, kFxSlotCount> order{};  // always a permutation of the eight kinds
    float predelay_s = 0.0f;                   // "Reverb Pre-delay" as stored; the reverb
                                               // clamps it and ignores a non-finite value
};

FxPush read_fx_push(const FxParams& fx) noexcept;

// Horn and drum rotor phases (turns) into the first two cells of `rotor_angles`.
void publish_rotor_phases(const FxParams& fx, double horn_turns, double drum_turns) noexcept;

}  // namespace kestrune::params
