// The modulation views on the editor's side: the source chip (the strip's chips and the chip
// that follows the pointer during a drag) and the overlay that decorates the knobs of
// modulatable effect parameters with their slots' rings, the assign mode and the tooltip.
// Built anew with every view. GUI thread.
#pragma once

#include <cstdint>
#include <optional>

#include "pallidor/src/modulation/knob_modulation.hpp"
#include "pallidor/src/modulation/mod_drag_state.hpp"
#include "pallidor/src/widgets/knob.hpp"
#include "src/editor/editor_message.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {

using ModMessage = pallidor::modulation::ModulationMessage;

// The chip of a source: its colour stripe, its code and its name; it sends nothing itself.
// `edged`: the coloured border of the chip that stands for a chosen source; without it the
// chip is drawn raised (the strip's unselected chips).
toolkit::Element<ModMessage> mod_source_chip(std::uint8_t source, bool edged = true);
// A stripe `width` px wide in `colour` on a backing of the colour halfway to black.
toolkit::Element<ModMessage> mod_source_chip_body(toolkit::Color colour, float width);
// The source's two-letter code in "Geist Mono" medium, 10.5 px.
toolkit::Text mono_text(std::uint8_t source, toolkit::Color colour);

// What the FX page hands the effect panels for their knobs.
struct ModOverlayContext {
    pallidor::modulation::OverlaySources sources;
    pallidor::modulation::ModClock::time_point now;
};

// The knob of target `t` with its modulation fields filled, inside the drop target that reports
// hovering and, while a source is selected, clicks. A target outside 0..22 gives the plain knob
// whose gestures go out as parameter messages.
toolkit::Element<Message> modulation_overlay(const ModOverlayContext& context, pallidor::modulation::FxModTarget t,
                                             pallidor::widgets::Knob knob);

}  // namespace quorle::editor
