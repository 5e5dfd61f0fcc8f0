// What one modulation message does to the drag state, and what it asks of the host: the drop
// rule (assign_modulation) and the handling of every message (modulation_update). The slots
// change only through the edits and gestures returned; nothing here writes a parameter.
// GUI thread.
#pragma once

#include "kestrune/src/params/matrix.hpp"
#include "pallidor/src/modulation/mod_drag_state.hpp"

namespace quorle::pallidor::modulation {

// Source `source` dropped on destination `destination`: flashes a pair a slot already holds,
// fills the first free slot at amount 0.5 (clearing a notice), or posts the slots-full notice.
// A source outside 0..12 or a destination outside 1..25 changes nothing.
ModAction assign_modulation(ModDragState& state, std::uint8_t source, std::uint8_t destination,
                            kestrune::params::ModMatrixParams& slots, ModClock::time_point now);

ModAction modulation_update(ModDragState& state, const ModulationMessage& message,
                            kestrune::params::ModMatrixParams& slots, ModClock::time_point now);

}  // namespace quorle::pallidor::modulation
