// What the modulation overlay puts on a knob of a modulatable effect parameter: the rings of
// the slots that drive it, the depth they reach, the live modulated value, the assign mode
// while a source is selected, the colour of a running drag and the drop-target highlight.
// Reads the parameters and the offsets channel once per view. GUI thread.
#pragma once

#include <optional>
#include <vector>

#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/matrix.hpp"
#include "pallidor/src/modulation/mod_targets.hpp"
#include "pallidor/src/modulation/slot_pairs.hpp"
#include "pallidor/src/widgets/knob.hpp"

namespace quorle::pallidor::modulation {

// What the overlay reads: the drag state, both slots and the effect parameters.
struct OverlaySources {
    const ModDragState* state = nullptr;
    kestrune::params::ModMatrixParams* slots = nullptr;
    const kestrune::params::FxParams* fx = nullptr;
};

struct KnobModulation {
    std::uint8_t destination = kNone;
    std::vector<SlotOnTarget> slots;  // the slots that drive this parameter, in slot order
    bool tooltip = false;             // no drag, no selection, and some slot drives it
};

// Fills the knob's modulation fields for target `t` and says what else the overlay shows.
// A target outside 0..22, or a knob without a float parameter, leaves the knob as it is and
// answers destination 255 (the plain knob).
KnobModulation fill_knob_modulation(widgets::Knob& knob, FxModTarget t, const OverlaySources& in,
                                    ModClock::time_point now);

// The live modulated normalized value of target `t` while a slot drives it, for displays that
// show it without a knob (the XY pads); none otherwise or without the offsets channel.
std::optional<float> modulation_overlay_key(FxModTarget t, const OverlaySources& in);

}  // namespace quorle::pallidor::modulation
