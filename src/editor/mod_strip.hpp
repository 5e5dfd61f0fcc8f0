// The FX page's modulation strip: the "Mod" title with the "Holds notes" switch, the chips of
// the sources a drag or a click starts from, and either the two slot rows, the hint of the
// selected source with its "Done" button, or a notice. Its controls edit the slot parameters
// through set-once gestures. Also the two pick-lists of a slot. GUI thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kestrune/src/params/matrix.hpp"
#include "pallidor/src/gestures/param_gesture.hpp"
#include "src/editor/editor_program.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {

// The destinations a slot offers: 1..25 (Off is reached through the clear button only).
std::vector<std::uint8_t> destination_choices();

// The pick-list of a slot's source (or destination): choosing sends a set-once gesture of the
// slot's Src (Dst) parameter at the chosen variant.
toolkit::Element<pallidor::gestures::ParamGesture> mod_source_picker(std::vector<std::uint8_t> options,
                                                                     std::uint8_t selected, float width,
                                                                     toolkit::Color accent, float extra_left,
                                                                     kestrune::params::ModSlotParams& slot);
toolkit::Element<pallidor::gestures::ParamGesture> mod_destination_picker(std::vector<std::uint8_t> options,
                                                                          std::uint8_t selected, float width,
                                                                          toolkit::Color accent,
                                                                          kestrune::params::ModSlotParams& slot);

// A tooltip's text chip (size 11 in a padded chip container).
toolkit::Element<Message> tooltip_chip(const std::string& text);

// The strip itself is `modulation_strip` (fx_page.hpp).

}  // namespace quorle::editor
