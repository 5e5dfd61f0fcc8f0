// The FX page: the modulation strip on top, the chain view (rack rows and the shown effect's
// panel) below. The modulation side supplies three things: the strip, the builder that places
// the knobs of modulatable parameters, and the live value of a modulated destination; each is
// one function here, so the page itself does not change when they grow. GUI thread.
#pragma once

#include "pallidor/src/panels/panel_controls.hpp"
#include "src/editor/editor_program.hpp"

namespace quorle::editor {

// The strip above the chain (the modulation slots and the source chips).
toolkit::Element<Message> modulation_strip(const QuorleGui& state);
// Places the knob of a modulatable parameter (with its modulation rings once they exist).
pallidor::panels::KnobBuilder<Message> modulation_knob_builder(const QuorleGui& state);
// The live modulated normalized value of a destination while a slot drives it.
pallidor::panels::LiveLookup modulation_live_lookup(const QuorleGui& state);

}  // namespace quorle::editor
