// The keyboard split strip of the root view: the zones "Pedals", "Lower" and "Upper" over the
// on-screen keyboard's notes as the Split and Lower Split parameters divide them, with the
// channels they listen on, and a handle for each split point. Built anew on every view.
// GUI thread.
#pragma once

#include "pallidor/src/widgets/zone_bar.hpp"
#include "src/editor/editor_message.hpp"
#include "src/params/quorle_params.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {

inline constexpr std::uint8_t kStripLowNote = 24;
inline constexpr std::uint8_t kStripHighNote = 96;
inline constexpr std::uint8_t kPedalTopNote = 48;
inline constexpr std::int32_t kLowerSplitOff = 36;  // Lower Split's "Off" position

// The strip's description from the current Split, Lower Split and channel parameters.
pallidor::widgets::ZoneBar split_strip(params::QuorleParams& params);
// The strip as an element whose gestures become Param messages.
toolkit::Element<Message> split_strip_element(params::QuorleParams& params);

}  // namespace quorle::editor
