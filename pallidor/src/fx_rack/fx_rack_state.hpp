// The effects rack's state inside the editor: which row is hovered, which effect's panel is
// shown, which effect is being dragged and where the pointer is over the list; its messages
// and the update the editor program calls for them. A drag ends at any left-button release in
// the window (also one outside it or the one the window sends when it loses the pointer): the
// dragged effect moves to the hovered row's position and the eight FX Slot parameters are
// rewritten as edits. GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "kestrune/src/osc_buffer/data_channel.hpp"
#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/param_edit.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/gestures/param_gesture.hpp"
#include "toolkit/core/color.hpp"

namespace quorle::pallidor::fx_rack {

using kestrune::params::FxKind;
inline constexpr std::uint8_t kNoEffect = 255;
inline constexpr std::uint8_t kRotary = static_cast<std::uint8_t>(FxKind::Rotary);

struct FxRackState {
    std::optional<std::uint64_t> hovered_slot;
    toolkit::Color accent = displays::ACCENT;
    kestrune::osc_buffer::DataChannelHandle channel;
    float drag_y = 0.0f;
    std::uint8_t selected = kRotary;
    std::uint8_t dragged = kNoEffect;
};

namespace rack_msg {
struct EffectSelected {
    std::uint8_t kind = 0;
};
struct DragStarted {
    std::uint8_t kind = 0;
};
struct DragMoved {
    float y = 0.0f;
};
struct SlotHovered {
    std::uint64_t position = 0;
};
struct SlotUnhovered {
    std::uint64_t position = 0;
};
struct DragReleased {};
}  // namespace rack_msg

// A gesture of a row's on switch or Mix knob (tags 0..3 by its kind), then the rack's own.
using FxRackMessage =
    std::variant<gestures::ParamGesture, rack_msg::EffectSelected, rack_msg::DragStarted, rack_msg::DragMoved,
                 rack_msg::SlotHovered, rack_msg::SlotUnhovered, rack_msg::DragReleased>;

struct NothingToDo {};
using FxRackOutcome = std::variant<gestures::ParamGesture, std::vector<kestrune::params::ParamEdit>, NothingToDo>;

// The template with `channel` replaced by the given handle.
FxRackState fx_rack_state_new(FxRackState templ, kestrune::osc_buffer::DataChannelHandle channel);

// The order with the entry at `from` taken out and put back in at `to` (both 0..7).
std::array<FxKind, kestrune::params::kFxSlotCount> move_in_order(
    std::array<FxKind, kestrune::params::kFxSlotCount> order, std::size_t from, std::size_t to);

FxRackOutcome fx_rack_update(FxRackState& state, const FxRackMessage& message, kestrune::params::FxParams& params);

// The effect whose panel is shown: the selected kind, Filter for a value that names none.
FxKind shown_effect(const FxRackState& state);

}  // namespace quorle::pallidor::fx_rack
