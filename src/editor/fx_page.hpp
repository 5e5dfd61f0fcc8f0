// The FX page: the modulation strip on top, the effects below. The modulation side supplies
// three things: the strip, the builder that places the knobs of modulatable parameters (the
// modulation overlay), and the live value of a modulated destination for displays without a
// knob. GUI thread.
#pragma once

#include <functional>
#include <optional>

#include "pallidor/src/modulation/mod_targets.hpp"
#include "pallidor/src/widgets/knob.hpp"
#include "src/editor/editor_program.hpp"

namespace quorle::editor {

using ModKnobBuilder = std::function<toolkit::Element<Message>(pallidor::modulation::FxModTarget, pallidor::widgets::Knob)>;
using ModLiveLookup = std::function<std::optional<float>(pallidor::modulation::FxModTarget)>;

// The strip above the effects (the modulation slots and the source chips).
toolkit::Element<Message> modulation_strip(const QuorleGui& state);
// Places the knob of a modulatable parameter with its modulation rings.
ModKnobBuilder modulation_knob_builder(const QuorleGui& state);
// The live modulated normalized value of a destination while a slot drives it.
ModLiveLookup modulation_live_lookup(const QuorleGui& state);

}  // namespace quorle::editor
